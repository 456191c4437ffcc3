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
    TitleList titles;
    try {
      titles = ReadTitles(*menuFile);
    } catch (const Error& e) {
      return Output().FileFailure(*menuFile, e);
    }
    const size_t width = std::to_string(titles.count).size();
    for (size_t i = 1; i <= titles.count; ++i) {
      Output().PrintTitle(i, titles.titles.Get(i), width);
    }
    if (titles.error != 0) Output().WarnReading(titles.count, titles.error);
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
