// kelvcook list: the numbered titles, as the title list numbers them.
#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

class ListCommand final : public Command {
 public:
  ListCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "list", "numbered titles, as the title list numbers them", output) {
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    // The count first, for the width of the numbers; then the titles as they are read.
    CountedMenus counted;
    try {
      counted = CountMenus(*menuFile);
      const size_t width = std::to_string(counted.count).size();
      MenuStream stream(*menuFile);
      while (stream.Count() < counted.count && stream.NextTitle()) {
        Output().PrintTitle(stream.Count(), stream.Title(), width);
      }
    } catch (const Error& e) {
      return Output().FileFailure(*menuFile, e);
    }
    if (counted.error != 0) Output().WarnReading(counted.count, counted.error);
    return kExitDone;
  }

 private:
  struct Options {
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddListCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<ListCommand>(app, output);
}

}  // namespace kc::cli
