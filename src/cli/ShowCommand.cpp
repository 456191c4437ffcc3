// kelvcook show N...: menus as text, the title, then its lines.
#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/NumberedMenus.h"
#include "cli/ScaleOption.h"

namespace kc::cli {

namespace {

class ShowCommand final : public Command {
 public:
  ShowCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "show", "menus N... as text: the title, then its lines", output) {
    Declare().Operands("N", options_.numbers, "reference numbers", CommandSyntax::Count::OneOrMore);
    options_.scale.Declare(Declare());
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    std::vector<FoundMenu> found;
    // All the menus are read before the first is printed, so a nonzero status here ends the
    // command with no menu shown.
    if (const int status = ReadNumbered(*menuFile, options_.numbers, found, Output())) {
      return status;
    }
    for (size_t i = 0; i < found.size(); ++i) {
      std::string problem;
      const std::optional<Menu> menu =
          options_.scale.Scaled(found[i].menu, static_cast<size_t>(options_.numbers[i]), problem);
      // Scaling happens just before each menu is printed, so when the third of three fails, the
      // first two are already out.
      if (!menu) return Output().Fail(problem);
      // The blank line goes between menus only: three menus get two.
      if (i > 0) Output().Out() << '\n';
      Output().PrintMenu(*menu);
      // What could be read of a damaged menu is still shown, then warned about; the loop goes on
      // and the exit code stays kExitDone.
      if (found[i].error != 0) {
        Output().WarnReading(static_cast<size_t>(options_.numbers[i]), found[i].error);
      }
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
};

}  // namespace

std::unique_ptr<Command> AddShowCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<ShowCommand>(app, output);
}

}  // namespace kc::cli
