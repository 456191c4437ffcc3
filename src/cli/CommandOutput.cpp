#include "cli/CommandOutput.h"

#include "core/CodePage.h"
#include "core/Error.h"

namespace kc::cli {

int CommandOutput::FileFailure(const MenuFile& menuFile, const Error& e) const {
  return Fail(menuFile.ResolvePath() + ": " + std::string(ErrorText(e.number)));
}

void CommandOutput::WarnReading(size_t menu, int error) const {
  Err() << "kelvcook: warning: the file reads only into menu " << menu << " (" << ErrorText(error)
        << "); 'kelvcook check' tells why\n";
}

void CommandOutput::PrintTitle(size_t number, std::string_view title, size_t width) const {
  const std::string digits = std::to_string(number);
  Out() << std::string(width > digits.size() ? width - digits.size() : 0, ' ') << digits << "  "
        << Cp437ToUtf8(title) << '\n';
}

void CommandOutput::PrintMenu(const Menu& menu) const {
  Out() << Cp437ToUtf8(menu.title) << '\n';
  for (const std::string& line : menu.lines) Out() << Cp437ToUtf8(line) << '\n';
}

std::string MenuCount(size_t count) {
  return std::to_string(count) + (count == 1 ? " menu" : " menus");
}

}  // namespace kc::cli
