// kelvcook print N...: the menus printed one after the other, as F3 in the menu view prints the
// shown menu, to the same destinations.

#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/NumberedMenus.h"
#include "cli/Print.h"
#include "cli/ScaleOption.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

class PrintCommand final : public Command {
 public:
  PrintCommand(CLI::App& app, const CommandOutput& output, std::string& printerPath)
      : Command(app, "print", "print menus N... as F3 in the menu view does", output),
        printerPath_(printerPath) {
    Declare().Operands("N", options_.numbers, "reference numbers", CommandSyntax::Count::OneOrMore);
    Declare().Value("--printer", printerPath_,
                    "where prints go: a device or file path, 'cups' or 'cups:NAME' "
                    "(as for the screens)",
                    "DEST");
    options_.scale.Declare(Declare());
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    std::vector<FoundMenu> found;
    if (const int status = ReadNumbered(*menuFile, options_.numbers, found, Output())) {
      return status;
    }
    // A menu that does not read to its terminator cannot be shown, and so is not printed either.
    std::vector<Menu> menus;
    for (size_t i = 0; i < found.size(); ++i) {
      if (found[i].error != 0) {
        return Output().Fail("menu ", options_.numbers[i], " does not read to its end (",
                             ErrorText(found[i].error), "); nothing printed");
      }
      std::string problem;
      std::optional<Menu> menu =
          options_.scale.Scaled(found[i].menu, static_cast<size_t>(options_.numbers[i]), problem);
      if (!menu) return Output().Fail(problem, "; nothing printed");
      menus.push_back(std::move(*menu));
    }
    const PrintResult result =
        PrintMenus(menus, printerPath_, MenuFileGuard(options_.file.Location()));
    if (!result.failure.empty()) return Output().Fail(result.failure, "; nothing printed");
    if (result.error != 0) {
      return Output().Fail("menu ", options_.numbers[result.failedMenu], " not printed on ",
                           DestinationWords(result.destination), ": ", ErrorText(result.error));
    }
    return kExitDone;
  }

 private:
  struct Options {
    std::vector<long long> numbers;
    ScaleOption scale;
    MenuFileOption file;
  };
  Options options_;
  // The program's --printer value, which this command's --printer sets too.
  std::string& printerPath_;
};

}  // namespace

std::unique_ptr<Command> AddPrintCommand(CLI::App& app, const CommandOutput& output,
                                         std::string& printerPath) {
  return std::make_unique<PrintCommand>(app, output, printerPath);
}

}  // namespace kc::cli
