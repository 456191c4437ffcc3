// kelvcook delete N...: takes menus out of the file by their reference numbers, with the menu
// file's rewrite (the old file kept as KelvCook.Txt~); --dry-run says what would go.
#include <set>

#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/MenuRewriting.h"
#include "cli/NumberedMenus.h"
#include "core/CodePage.h"

namespace kc::cli {

namespace {

class DeleteCommand final : public Command {
 public:
  DeleteCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "delete", "take menus N... out of the file (later numbers shift)", output) {
    Declare().Operands("N", options_.numbers, "reference numbers", CommandSyntax::Count::OneOrMore);
    Declare().Flag("--dry-run", options_.dryRun, "say what would go; change nothing");
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    const std::string backup = menuFile->BackupPath();
    return RewriteMenuFile(*menuFile, Output(), [&](const FileSnapshot& snapshot) {
      RewritePlan plan;
      const std::vector<Menu>& menus = snapshot.reading.menus;
      plan.status = CheckNumbers(options_.numbers, menus.size(), Output());
      if (plan.status != kExitDone) {
        plan.kind = RewritePlan::Kind::Failed;
        return plan;
      }
      if (const std::string refusal = RewriteRefusal(snapshot); !refusal.empty()) {
        plan.kind = RewritePlan::Kind::Failed;
        plan.status = Output().Fail(menuFile->ResolvePath(), ": ", refusal);
        return plan;
      }
      const std::set<size_t> gone(options_.numbers.begin(), options_.numbers.end());
      std::vector<Menu> kept;
      const std::string verb = options_.dryRun ? "would delete " : "deleted ";
      for (size_t number = 1; number <= menus.size(); ++number) {
        if (gone.count(number) == 0) {
          kept.push_back(menus[number - 1]);
        } else {
          plan.report +=
              verb + std::to_string(number) + ": " + Cp437ToUtf8(menus[number - 1].title) + '\n';
        }
      }
      plan.report += NumbersShiftNote(options_.dryRun, backup);
      if (options_.dryRun) return plan;
      plan.kind = RewritePlan::Kind::Write;
      plan.bytes = MenusBytes(kept);
      return plan;
    });
  }

 private:
  struct Options {
    std::vector<long long> numbers;
    bool dryRun = false;
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddDeleteCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<DeleteCommand>(app, output);
}

}  // namespace kc::cli
