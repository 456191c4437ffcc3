// Any bytes as a damaged menu file: the mended copy reads to its end without an error, check
// finds nothing in it (unless it holds no menu at all), and mending it again changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "cli/Check.h"
#include "cli/MenuReading.h"
#include "menufile/MenuFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kc::cli::Repair repair = kc::cli::RepairMenu(bytes);

  const std::string path = kc::fuzz::ScratchDir("kelvcook-repair-fuzz") + "/KelvCook.Txt";
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    if (!repair.bytes.empty()) std::fwrite(repair.bytes.data(), 1, repair.bytes.size(), out);
    std::fclose(out);
  } else {
    std::abort();
  }
  kc::MenuFile file(".");
  file.UseExactPath(path);
  const kc::cli::MenuList reading = kc::cli::ReadMenus(file);
  if (repair.menus > 0) {
    kc::fuzz::Check(reading.error == 0, "the mended copy does not read to its end");
    kc::fuzz::Check(reading.menus.size() == repair.menus, "the copy holds another number of menus");
    kc::fuzz::Check(kc::cli::CheckMenuBytes(repair.bytes, reading).empty(),
                    "check finds something in the mended copy");
  }
  kc::fuzz::Check(kc::cli::RepairMenuBytes(repair.bytes) == repair.bytes,
                  "mending the copy again changes it");
  return 0;
}
