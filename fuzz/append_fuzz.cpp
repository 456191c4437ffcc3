// Any bytes as the menu file, then a save: every title and line read before reads the same
// afterwards and the new menu reads whole behind them, or the save refuses and leaves the file
// as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzCheck.h"
#include "menufile/MenuFile.h"
#include "support/AppendCheck.h"

namespace {

const std::string& Dir() {
  return kc::fuzz::ScratchDir("kelvcook-append-fuzz");
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Dir() + "/" + std::string(kc::MenuFile::kFileName);
  const std::string before(reinterpret_cast<const char*>(data), size);
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  } else {
    std::abort();
  }
  kc::MenuFile file(Dir());
  kc::AppendResult result;
  const std::string broken =
      kc::test::CheckAppend(file, path, before, "Fuzz", {"a, b", "", "**"}, result, ReadBytes);
  if (!broken.empty()) {
    std::fprintf(stderr, "append_fuzz: %s\nbefore: %s\nafter: %s\n", broken.c_str(),
                 kc::test::Readable(before).c_str(), kc::test::Readable(ReadBytes(path)).c_str());
    std::abort();
  }
  return 0;
}
