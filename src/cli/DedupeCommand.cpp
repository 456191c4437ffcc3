// kelvcook dedupe: takes out the exact duplicates of menus (the same title and the same lines),
// the first of each kept, with the menu file's rewrite (the old file kept as KelvCook.Txt~);
// --dry-run says what would go.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/MenuRewriting.h"
#include "core/CodePage.h"

namespace kc::cli {

namespace {

class DedupeCommand final : public Command {
 public:
  DedupeCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "dedupe",
                "take out exact duplicates of menus, the first kept (later numbers shift)",
                output) {
    Declare().Flag("--dry-run", options_.dryRun, "say what would go; change nothing");
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    const std::string backup = menuFile->BackupPath();
    return RewriteMenuFile(*menuFile, Output(), [&](const FileSnapshot& snapshot) {
      RewritePlan plan;
      if (const std::string refusal = RewriteRefusal(snapshot); !refusal.empty()) {
        plan.kind = RewritePlan::Kind::Failed;
        plan.status = Output().Fail(menuFile->ResolvePath(), ": ", refusal);
        return plan;
      }
      const std::vector<Menu>& menus = snapshot.reading.menus;
      std::map<std::pair<std::string, std::vector<std::string>>, size_t> firsts;
      std::vector<Menu> kept;
      const std::string verb = options_.dryRun ? "would delete " : "deleted ";
      for (size_t number = 1; number <= menus.size(); ++number) {
        const Menu& menu = menus[number - 1];
        const auto [first, isNew] = firsts.try_emplace({menu.title, menu.lines}, number);
        if (isNew) {
          kept.push_back(menu);
        } else {
          plan.report += verb + std::to_string(number) + ": " + Cp437ToUtf8(menu.title) +
                         " (the same as " + std::to_string(first->second) + ")\n";
        }
      }
      if (kept.size() == menus.size()) {
        plan.report = "No duplicates among the " + MenuCount(menus.size()) + "; nothing changed.\n";
        return plan;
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
    bool dryRun = false;
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddDedupeCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<DedupeCommand>(app, output);
}

}  // namespace kc::cli
