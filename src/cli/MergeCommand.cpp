// kelvcook merge OTHER: the menus of another copy of the collection that this menu file lacks,
// appended in OTHER's order in one append. A menu is known by its title and lines, compared as
// the file holds them (code page 437 bytes, no folding of case or spaces), and copies are
// counted: a menu OTHER holds twice and this file once is taken once more. So two copies that
// grew apart from one file hold the same menus after a merge each way, and a second merge takes
// nothing.
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/Import.h"
#include "cli/MenuFileOption.h"
#include "core/Error.h"
#include "menufile/PosixFile.h"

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

    // OTHER read as every command reads a menu file, under its shared lock, one menu at a time;
    // the menu a damage stops the reading in is not taken, as it cannot be known whole.
    MenuFile other(".");
    other.UseExactPath(otherPath);
    std::optional<MenuStream> theirs;
    try {
      theirs.emplace(other);
    } catch (const Error& e) {
      return Output().Fail(otherPath, ": ", ErrorText(e.number), "; nothing merged");
    }
    const auto warnDamage = [&] {
      const size_t damaged = theirs->Count();
      Output().Err() << "kelvcook: warning: " << otherPath << " reads only into menu " << damaged
                     << " (" << ErrorText(theirs->ErrorNumber()) << "); menu " << damaged
                     << " is not taken; 'kelvcook check --file " << otherPath << "' tells why\n";
    };

    // The menus here, each known again by its title and lines; a copy met in OTHER is matched
    // with one here not matched yet. A file not there yet is created by the append; an end the
    // append cannot complete makes it fail below.
    SpoolFile spool;
    KnownMenus copies(spool);
    size_t oursCount = 0;
    try {
      MenuStream ours(*menuFile);
      copies.OpenMenuFile(menuFile->ResolvePath());
      for (Menu menu;;) {
        const uint64_t at = ours.Offset();
        if (!ours.Next(menu)) break;
        copies.AddFromFile(menu, at);
      }
      oursCount = ours.Count();
    } catch (const Error& e) {
      if (e.number != err::kFileNotFound) {
        while (theirs->NextTitle()) {
        }
        if (theirs->ErrorNumber() != 0) warnDamage();
        return Output().FileFailure(*menuFile, e);
      }
    }

    // The menus taken wait in a file of their own (their titles on a dry run, else their
    // bytes), so that the merge holds one menu at a time.
    if (const int error = spool.Open(menuFile->ResolvePath()); error != 0) {
      return SpoolFailure(*menuFile, error);
    }
    std::vector<bool> matched(copies.Size(), false);  // each menu here met in OTHER
    size_t taken = 0;
    size_t skipped = 0;
    for (Menu menu; theirs->Next(menu);) {
      if (theirs->ErrorNumber() != 0) {
        warnDamage();
        break;
      }
      const uint32_t found = copies.Find(menu, [&](uint32_t entry) { return matched[entry]; });
      if (found != KnownMenus::kNone) {
        matched[found] = true;
        ++skipped;
        continue;
      }
      ++taken;
      if (options_.dryRun) {
        // The title after its length: a title may hold any byte.
        const uint64_t size = menu.title.size();
        spool.Write(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
        spool.Write(menu.title);
      } else {
        // The terminator goes again before the next menu is read into the same strings.
        menu.lines.emplace_back("**");
        spool.Write(MenuFile::MenuBytes(menu.title, menu.lines));
        menu.lines.pop_back();
      }
    }
    theirs.reset();

    const std::string skippedText = "skipped " + std::to_string(skipped) + " already here";
    if (taken == 0) {
      Output().Out() << "took no menus of " << otherPath << "; " << skippedText
                     << "; nothing was changed\n";
      return kExitDone;
    }
    if (const int error = spool.Finish(); error != 0) return SpoolFailure(*menuFile, error);
    const std::string tookText = MenuCount(taken) + " of " + otherPath;
    if (options_.dryRun) {
      // The numbers as an append would give them now, read as the append reads the file.
      const AppendResult plan = menuFile->PlanAppend();
      const size_t first = plan.IsOk() ? plan.menusBefore + 1 : oursCount + 1;
      const size_t width = std::to_string(first + taken - 1).size();
      if (const int error = PrintTitles(spool, first, width); error != 0) {
        return SpoolFailure(*menuFile, error);
      }
      Output().Err() << "kelvcook: would take " << tookText;
      if (plan.IsOk()) {
        Output().Err() << " as " << Numbers(first, taken);
      } else {
        Output().Err() << " (an append now would fail: " << plan.Text() << ")";
      }
      Output().Err() << "; " << skippedText << "; nothing was changed\n";
      return kExitDone;
    }

    // Every menu in one append: either all of them are in the file or none.
    const AppendResult result = menuFile->AppendMenusFrom(spool.Descriptor());
    if (!result.IsOk()) {
      return Output().Fail(menuFile->ResolvePath(), ": ", result.Text(),
                           result.MayHoldMenus()
                               ? "; putting the file back failed too: it may hold some or all "
                                 "of the menus ('kelvcook list' shows what it holds)"
                               : "; nothing merged, the file is as it was");
    }
    // Numbered as the title list numbers them, counted under the append's lock.
    Output().Out() << "took " << tookText << " as " << Numbers(result.menusBefore + 1, taken)
                   << "; " << skippedText << '\n';
    return kExitDone;
  }

 private:
  // Prints the titles a dry run kept (each after its length), numbered from first.
  int PrintTitles(const SpoolFile& spool, size_t first, size_t width) const {
    std::string pending;
    size_t number = first;
    return spool.ReadBack([&](std::string_view block) {
      pending.append(block);
      size_t at = 0;
      uint64_t size = 0;
      while (pending.size() - at >= sizeof size) {
        std::memcpy(&size, pending.data() + at, sizeof size);
        if (pending.size() - at - sizeof size < size) break;
        Output().PrintTitle(number++, std::string_view(pending).substr(at + sizeof size, size),
                            width);
        at += sizeof size + size;
      }
      pending.erase(0, at);
    });
  }

  // The menus taken could not be kept for the append (they wait beside the menu file): said as
  // a failed append is said.
  int SpoolFailure(const MenuFile& menuFile, int error) const {
    return Output().Fail(menuFile.ResolvePath(), ": ", ErrorText(posix::WriteErrorNumber(error)),
                         "; nothing merged, the file is as it was");
  }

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
