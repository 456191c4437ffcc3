// kelvcook merge OTHER: the menus of another copy of the collection that this menu file lacks,
// appended in OTHER's order in one append. A menu is known by its title and lines, compared as
// the file holds them (code page 437 bytes, no folding of case or spaces), and copies are
// counted: a menu OTHER holds twice and this file once is taken once more. So two copies that
// grew apart from one file hold the same menus after a merge each way, and a second merge takes
// nothing.
#include <sys/stat.h>

#include <map>
#include <utility>

#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

// Whether both paths name one file (the same device and inode, through any links); false when
// either is not there.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The key under which a menu is known: its title and its lines.
using MenuKey = std::pair<std::string, std::vector<std::string>>;

// "number 41", "numbers 41 to 43".
std::string Numbers(size_t first, size_t count) {
  if (count == 1) return "number " + std::to_string(first);
  return "numbers " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

class MergeCommand final : public Command {
 public:
  MergeCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "merge",
                "append the menus of the menu file OTHER that this file lacks (by title and "
                "lines, copies counted), in OTHER's order, in one append",
                output) {
    Declare().Flag("--dry-run", options_.dryRun, "list what would be taken, change nothing");
    Declare().Operands("OTHER", options_.other,
                       "another menu file, such as the copy of another computer",
                       CommandSyntax::Count::One);
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::string& otherPath = options_.other.front();
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    if (SameFile(otherPath, menuFile->ResolvePath())) {
      return Output().Fail(otherPath, ": that is the menu file itself; nothing merged");
    }

    // OTHER read as every command reads a menu file, under its shared lock; the menu a damage
    // stops the reading in is not taken, as it cannot be known whole.
    MenuFile other(".");
    other.UseExactPath(otherPath);
    MenuList theirs;
    try {
      theirs = ReadMenus(other);
    } catch (const Error& e) {
      return Output().Fail(otherPath, ": ", ErrorText(e.number), "; nothing merged");
    }
    if (theirs.error != 0) {
      const size_t damaged = theirs.menus.size();
      theirs.menus.pop_back();
      Output().Err() << "kelvcook: warning: " << otherPath << " reads only into menu " << damaged
                     << " (" << ErrorText(theirs.error) << "); menu " << damaged
                     << " is not taken; 'kelvcook check --file " << otherPath << "' tells why\n";
    }

    // The menus here, each key with the number of its copies. A file not there yet is created
    // by the append; an end the append cannot complete makes it fail below.
    std::vector<Menu> ours;
    try {
      ours = ReadMenus(*menuFile).menus;
    } catch (const Error& e) {
      if (e.number != err::kFileNotFound) return Output().FileFailure(*menuFile, e);
    }
    std::map<MenuKey, size_t> copies;
    for (Menu& menu : ours) ++copies[MenuKey{std::move(menu.title), std::move(menu.lines)}];

    std::vector<const Menu*> taken;
    size_t skipped = 0;
    for (const Menu& menu : theirs.menus) {
      const auto found = copies.find(MenuKey{menu.title, menu.lines});
      if (found != copies.end() && found->second > 0) {
        --found->second;
        ++skipped;
      } else {
        taken.push_back(&menu);
      }
    }

    const std::string skippedText = "skipped " + std::to_string(skipped) + " already here";
    if (taken.empty()) {
      Output().Out() << "took no menus of " << otherPath << "; " << skippedText
                     << "; nothing was changed\n";
      return kExitDone;
    }
    const std::string tookText = MenuCount(taken.size()) + " of " + otherPath;
    if (options_.dryRun) {
      // The numbers as an append would give them now, read as the append reads the file.
      const AppendResult plan = menuFile->PlanAppend();
      const size_t first = plan.IsOk() ? plan.menusBefore + 1 : ours.size() + 1;
      const size_t width = std::to_string(first + taken.size() - 1).size();
      for (size_t i = 0; i < taken.size(); ++i) {
        Output().PrintTitle(first + i, taken[i]->title, width);
      }
      Output().Err() << "kelvcook: would take " << tookText;
      if (plan.IsOk()) {
        Output().Err() << " as " << Numbers(first, taken.size());
      } else {
        Output().Err() << " (an append now would fail: " << plan.Text() << ")";
      }
      Output().Err() << "; " << skippedText << "; nothing was changed\n";
      return kExitDone;
    }

    // Every menu in one append: either all of them are in the file or none.
    std::vector<std::string> bytes;
    bytes.reserve(taken.size());
    for (const Menu* menu : taken) {
      std::vector<std::string> lines = menu->lines;
      lines.emplace_back("**");
      bytes.push_back(MenuFile::MenuBytes(menu->title, lines));
    }
    const AppendResult result = menuFile->AppendMenus(bytes);
    if (!result.IsOk()) {
      return Output().Fail(menuFile->ResolvePath(), ": ", result.Text(),
                           result.MayHoldMenus()
                               ? "; putting the file back failed too: it may hold some or all "
                                 "of the menus ('kelvcook list' shows what it holds)"
                               : "; nothing merged, the file is as it was");
    }
    // Numbered as the title list numbers them, counted under the append's lock.
    Output().Out() << "took " << tookText << " as " << Numbers(result.menusBefore + 1, taken.size())
                   << "; " << skippedText << '\n';
    return kExitDone;
  }

 private:
  struct Options {
    bool dryRun = false;
    std::vector<std::string> other;  // OTHER, exactly one
    MenuFileOption file;             // the menu file the menus go into
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddMergeCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<MergeCommand>(app, output);
}

}  // namespace kc::cli
