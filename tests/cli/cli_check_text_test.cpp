// What check prints of a menu file's own bytes reaches the terminal in a safe form: no control
// character from the file (ESC, the C1 CSI as UTF-8 C2 9B, BEL) gets out as itself, in the
// findings, in the mends of --repair or in the report of --repair --in-place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CommandRun.h"
#include "support/TestSupport.h"

namespace kc::test {
namespace {

// Where text holds a character that acts on a terminal instead of showing: a C0 control other
// than the line end, DEL, or a C1 control in UTF-8 (C2 80 to C2 9F). npos when none.
size_t FirstControl(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return i;
    if (byte == 0xC2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      return i;
    }
  }
  return std::string::npos;
}

TEST(CheckTextTest, NoControlCharacterOfTheFileReachesTheOutput) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string wantInOut;  // a line check prints
  };
  const std::vector<Case> cases = {
      {"a file that starts with the C1 CSI in UTF-8",
       MenuBytes("\xC2\x9B"
                 "2JRice",
                 {"Boil"}),
       "byte 1: UTF-8 text (\"<U+009B>\"), not code page 437"},
      {"ESC and BEL in a title and a line", MenuBytes("\x1B[2JRice", {"Boil\x1B]0;title\x07"}),
       "1 menu, nothing wrong"},
      {"ESC in a title, the C1 CSI behind it, no end line",
       "\"\x1B[2JRice\xC2\x9B\"\r\n\"Boil\"\r\n", "byte 9: UTF-8 text (\"<U+009B>\")"},
      {"a direction override in UTF-8", MenuBytes("Rice \xE2\x80\xAE", {"Boil"}),
       "UTF-8 text (\"<U+202E>\")"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("menus.txt");
    WriteFileBytes(path, c.bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check"}, std::vector<std::string>{"check", "--repair"},
          std::vector<std::string>{"check", "--repair", "--in-place"}}) {
      std::vector<std::string> run = args;
      run.insert(run.end(), {"--file", path});
      const CommandOutcome o = RunCommand(run);
      EXPECT_EQ(FirstControl(o.out), std::string::npos) << c.name << ", " << args.back() << ":\n"
                                                        << o.out;
      EXPECT_EQ(FirstControl(o.err), std::string::npos) << c.name << ", " << args.back();
      if (args.size() == 1) {
        EXPECT_NE(o.out.find(c.wantInOut), std::string::npos) << c.name << ":\n" << o.out;
      }
    }
  }
}

}  // namespace
}  // namespace kc::test
