// The printout of a menu, laid out once for the menu view's F3 and for kelvcook print: a line of
// one space, the title at column 25, a line of one space (the heading), each procedure line at
// column 5, then a rule of 45 dashes at column 7; and the page eject of F6. The layout only
// names the lines; each caller sends them through its own printer calls, one at a time, so the
// menu view keeps the poll point before every printer line and the one after the heading.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/ControlCodes.h"

namespace kc::printout {

// One printer line: its text (code page 437) and the tab column it starts at (0: none).
struct PrintedLine {
  std::string_view text;
  int tabColumn = 0;
};

inline constexpr int kTitleColumn = 25;
inline constexpr int kProcedureColumn = 5;
inline constexpr int kRuleColumn = 7;
inline constexpr size_t kRuleLength = 45;

// The heading's lines, 0 to kHeadingLines - 1; the title line refers to title.
inline constexpr int kHeadingLines = 3;
constexpr PrintedLine HeadingLine(int index, std::string_view title) {
  return index == 1 ? PrintedLine{title, kTitleColumn} : PrintedLine{" ", 0};
}

// A procedure line of the menu; refers to line.
constexpr PrintedLine ProcedureLine(std::string_view line) {
  return {line, kProcedureColumn};
}

// The rule under the procedure lines.
inline constexpr std::array<char, kRuleLength> kRuleText = [] {
  std::array<char, kRuleLength> dashes{};
  dashes.fill('-');
  return dashes;
}();
constexpr PrintedLine RuleLine() {
  return {std::string_view(kRuleText.data(), kRuleText.size()), kRuleColumn};
}

// The text that ejects the page: the form feed alone.
inline constexpr char kPageEjectByte = static_cast<char>(ctl::kFormFeed);
inline constexpr std::string_view kPageEject{&kPageEjectByte, 1};

}  // namespace kc::printout
