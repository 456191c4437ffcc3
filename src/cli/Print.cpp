#include "cli/Print.h"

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

}  // namespace

int PrintMenus(const std::vector<Menu>& menus, const std::string& printer,
               const std::string& menuFilePath, size_t& failedMenu) {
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
      // The print handler's lines: a space, the title at column 25, a space, the lines at
      // column 5, the rule of dashes at column 7.
      out.PrinterLine(" ");
      out.PrinterLine(menu.title, 25);
      out.PrinterLine(" ");
      for (const std::string& line : menu.lines) out.PrinterLine(line, 5);
      out.PrinterLine(std::string(45, '-'), 7);
      print.Finish();
    } catch (const Error& e) {
      return e.number;
    }
  }
  return 0;
}

}  // namespace kc::cli
