// Completes the manual's scdoc source with the command lines of its synopsis, made from the
// options the commands declare: the source's line holding @COMMAND@ stands for every command,
// and is written once for each, as a paragraph of its own, with the command's synopsis in the
// marker's place. Run at build time, before scdoc.
// Usage: kelvcook-synopsis SOURCE.scd OUTPUT.scd
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"

namespace {

constexpr std::string_view kMarker = "@COMMAND@";

// The source with the marker's line written once for each synopsis line; false when no line
// holds the marker.
bool Expand(const std::string& source, const std::vector<std::string>& synopsis, std::string& out) {
  std::istringstream in(source);
  bool expanded = false;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(kMarker);
    if (at == std::string::npos) {
      out += line + '\n';
      continue;
    }
    for (size_t i = 0; i < synopsis.size(); ++i) {
      if (i > 0) out += '\n';
      out += line.substr(0, at) + synopsis[i] + line.substr(at + kMarker.size()) + '\n';
    }
    expanded = true;
  }
  return expanded;
}

int Main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelvcook-synopsis SOURCE.scd OUTPUT.scd\n");
    return 2;
  }
  std::ifstream sourceFile(argv[1], std::ios::binary);
  std::ostringstream source;
  source << sourceFile.rdbuf();
  if (!sourceFile) {
    std::fprintf(stderr, "kelvcook-synopsis: %s cannot be read\n", argv[1]);
    return 1;
  }

  CLI::App app("", "kelvcook");
  std::string printerPath;
  const kc::cli::Commands commands(app, printerPath);
  std::string out;
  if (!Expand(source.str(), commands.SynopsisLines(), out)) {
    std::fprintf(stderr, "kelvcook-synopsis: %s has no line with %s\n", argv[1], kMarker.data());
    return 1;
  }
  std::ofstream outFile(argv[2], std::ios::binary | std::ios::trunc);
  outFile << out;
  outFile.close();
  if (!outFile) {
    std::fprintf(stderr, "kelvcook-synopsis: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvcook-synopsis: %s\n", e.what());
  }
  return 1;
}
