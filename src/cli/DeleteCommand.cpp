// kelvcook delete N...: takes menus out of the file by their reference numbers, with the menu
// file's rewrite (the old file kept as KelvCook.Txt~); --dry-run says what would go.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/MenuRewriting.h"
#include "cli/NumberedMenus.h"
#include "core/CodePage.h"

namespace kc::cli {

namespace {

// The menus in file order, those named left out and said.
class Deletion final : public MenuByMenu {
 public:
  // Numbers is kept by reference and must outlive this object; DeleteCommand passes its own
  // options. The set serves the lookup for each menu and folds repeats, so 3 3 deletes and reports
  // menu 3 once, while the list as typed goes to CheckNumbers.
  Deletion(const CommandOutput& output, const std::vector<long long>& numbers, bool dryRun,
           std::string backup)
      : MenuByMenu(output),
        gone_(numbers.begin(), numbers.end()),
        numbers_(numbers),
        dryRun_(dryRun),
        backup_(std::move(backup)) {}
  bool DryRun() const override { return dryRun_; }

 protected:
  bool Begin(MenuFile& file, const ReadingEnd& end, const std::string& refusal,
             int& status) override {
    // The numbers are checked against the count of menus before the refusal is looked at, so when
    // both are wrong the message is about the numbers. Either way status is set before false is
    // returned.
    status = CheckNumbers(numbers_, end.menus, Output());
    if (status != kExitDone) return false;
    if (!refusal.empty()) {
      status = Output().Fail(file.ResolvePath(), ": ", refusal);
      return false;
    }
    return true;
  }
  bool Take(size_t number, const Menu& menu, std::string_view bytes, RewriteSink& sink,
            int& /*status*/) override {
    // Compared with the menu's number in the old file, which does not move as others go. Deleting
    // 2 and 4 of five menus writes 1, 3 and 5, which then stand as 1, 2 and 3. The cast matches
    // the set's element type.
    if (gone_.count(static_cast<long long>(number)) == 0) {
      sink.Write(bytes);
    } else {
      sink.Say((dryRun_ ? "would delete " : "deleted ") + std::to_string(number) + ": " +
               Cp437ToUtf8(menu.title) + '\n');
    }
    return true;
  }
  // Needs no case for nothing deleted, unlike a search for duplicates: at least one number is
  // required and Begin has checked them all. A dry run gives Nothing, so the menus already passed
  // to the sink do not replace the file.
  Verdict End(size_t /*menus*/, RewriteSink& /*sink*/, std::string& tail,
              int& /*status*/) override {
    tail = NumbersShiftNote(dryRun_, backup_);
    return dryRun_ ? Verdict::Nothing : Verdict::Write;
  }

 private:
  const std::set<long long> gone_;
  const std::vector<long long>& numbers_;
  const bool dryRun_;
  const std::string backup_;
};

class DeleteCommand final : public Command {
 public:
  DeleteCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "delete", "take menus N... out of the file (later numbers shift)", output) {
    // The options are bound to fields of options_ here and filled when the command line is parsed,
    // so Run is the first place to read them.
    Declare().Operands("N", options_.numbers, "reference numbers", CommandSyntax::Count::OneOrMore);
    Declare().Flag("--dry-run", options_.dryRun, "say what would go; change nothing");
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    Deletion deletion(Output(), options_.numbers, options_.dryRun, menuFile->BackupPath());
    return RewriteMenuFile(*menuFile, Output(), deletion);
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
