#include "cli/Print.h"

#include "console/PrintLayout.h"
#include "console/Printer.h"
#include "core/Error.h"
#include "platform/RealPlatform.h"

namespace kc::cli {

namespace {

// The real platform's printer choice, clocks and waiting, with no screen to present to.
class CommandPlatform : public RealPlatform {
 public:
  using RealPlatform::RealPlatform;
  void Present(const ConsoleSnapshot& /*screen*/) noexcept override {}
  void Bell() noexcept override {}
};

void Send(Printer& out, const printout::PrintedLine& line) {
  out.PrinterLine(line.text, line.tabColumn);
}

}  // namespace

int PrintMenus(const std::vector<Menu>& menus, const std::string& printer,
               const std::string& menuFilePath, size_t& failedMenu, std::string& destination) {
  FrontEndOptions options;
  options.printerPath = printer;
  options.menuFilePath = [menuFilePath] { return menuFilePath; };
  CommandPlatform platform(std::move(options));
  Printer out(platform);
  for (failedMenu = 0; failedMenu < menus.size(); ++failedMenu) {
    const Menu& menu = menus[failedMenu];
    try {
      // One job for each menu on a printer that takes jobs, as for each F3.
      PrintSession print(out, menu.title);
      // The printout the menu view's F3 sends.
      for (int i = 0; i < printout::kHeadingLines; ++i) {
        Send(out, printout::HeadingLine(i, menu.title));
      }
      for (const std::string& line : menu.lines) Send(out, printout::ProcedureLine(line));
      Send(out, printout::RuleLine());
      print.Finish();
    } catch (const Error& e) {
      destination = platform.PrinterName();
      return e.number;
    }
  }
  return 0;
}

}  // namespace kc::cli
