// kelvcook check: what a reader makes of the menu file and what is wrong with it; with --repair a
// mended copy beside it, and with --in-place as well the mended file in its place, by the menu
// file's rewrite (the old one kept as KelvCook.Txt~). Without --in-place the menu file itself is
// never changed. What it quotes of the file goes out in its terminal-safe form (TerminalText).
#include <sys/stat.h>

#include <utility>

#include "cli/Check.h"
#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/MenuRewriting.h"
#include "cli/WholeFiles.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

// A path as one word for a POSIX shell.
std::string ShellWord(const std::string& path) {
  std::string word = "'";
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// How the reading of the file ends, read menu by menu.
ReadingEnd StreamedEnd(MenuFile& menuFile) {
  ReadingEnd end;
  MenuStream stream(menuFile);
  Menu first;
  if (stream.Next(first)) {
    end.firstEmpty = first.lines.empty();
    end.lastTitle = first.title;
  }
  while (stream.NextTitle()) end.lastTitle = stream.Title();
  end.menus = stream.Count();
  end.error = stream.ErrorNumber();
  return end;
}

class CheckCommand final : public Command {
 public:
  CheckCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "check", "what a reader makes of the file and what is wrong with it", output) {
    CLI::Option* repair =
        Declare().Flag("--repair", options_.repair,
                       "write a mended copy beside the file (the file itself is not changed)");
    Declare()
        .Flag("--in-place", options_.inPlace,
              "with --repair: put the mended file in place of the file, keeping the old as FILE~")
        ->needs(repair);
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    const std::string path = menuFile->ResolvePath();
    ReadingEnd reading;
    try {
      reading = StreamedEnd(*menuFile);
    } catch (const Error& e) {
      return Output().FileFailure(*menuFile, e);
    }
    // The bytes are read a block at a time, so that a check of a file of any size holds little
    // of it.
    std::vector<Finding> findings;
    std::string reason;
    if (!CheckMenuFile(path, reading, findings, reason)) {
      return Output().Fail(path + ": " + reason);
    }

    std::ostream& out = Output().Out();
    for (const Finding& finding : findings) {
      out << path << ": byte " << finding.offset << ": " << TerminalText(finding.text) << '\n';
    }
    out << path << ": " << MenuCount(reading.menus) << (findings.empty() ? ", nothing wrong" : "")
        << '\n';
    if (!options_.repair || findings.empty()) return findings.empty() ? kExitDone : kExitFailed;
    if (options_.inPlace) return RepairInPlace(*menuFile);

    // The mended copy goes beside the file under a new name; the menu file itself stays as it is.
    const std::string repaired = path + ".repaired";
    std::string bytes;
    if (!ReadWholeFile(path, bytes, reason)) return Output().Fail(path + ": " + reason);
    const Repair repair = RepairMenu(bytes);
    // An earlier copy is never written over: the user may be looking at it or mending it.
    struct stat earlier {};
    if (::lstat(repaired.c_str(), &earlier) == 0) {
      return Output().Fail(repaired,
                           ": there from an earlier repair; no mended copy written (remove it to "
                           "repair again)");
    }
    if (!WriteOutputFile(repaired, repair.bytes, MenuFileGuard(options_.file.Location()), reason,
                         OutputMode::Fresh)) {
      return Output().Fail(repaired + ": " + reason + "; no mended copy written");
    }
    for (const Finding& mend : repair.mends) {
      out << repaired << ": " << TerminalText(mend.text) << '\n';
    }
    MenuFile copy(".");
    copy.UseExactPath(repaired);
    size_t menus = 0;
    try {
      menus = CountMenus(copy).count;
    } catch (const Error&) {
    }
    out << "wrote " << repaired << " (" << MenuCount(menus)
        << "). Look at it with: kelvcook list --file " << ShellWord(repaired) << '\n'
        << "To put it in place of the file, the old one kept as " << menuFile->BackupPath()
        << ", with the lock that running programs' saves take:\n"
        << "  kelvcook check --repair --in-place --file " << ShellWord(path) << '\n';
    return kExitFailed;
  }

 private:
  // The mended file in place of the menu file, made from the file as it is under the rewrite's
  // lock.
  int RepairInPlace(MenuFile& menuFile) const {
    const std::string path = menuFile.ResolvePath();
    const std::string backup = menuFile.BackupPath();
    const int status = RewriteMenuFile(menuFile, Output(), [&](const FileSnapshot& snapshot) {
      RewritePlan plan;
      plan.kind = RewritePlan::Kind::Write;
      Repair repair = RepairMenu(snapshot.bytes);
      plan.bytes = std::move(repair.bytes);
      for (const Finding& mend : repair.mends) {
        plan.report += path + ": " + TerminalText(mend.text) + '\n';
      }
      plan.report += "put the mended file in place of " + path +
                     "; the file as it was is kept as " + backup + '\n';
      return plan;
    });
    if (status != kExitDone) return status;
    size_t menus = 0;
    try {
      menus = CountMenus(menuFile).count;
    } catch (const Error& e) {
      return Output().FileFailure(menuFile, e);
    }
    Output().Out() << path << ": " << MenuCount(menus) << " now\n";
    return kExitDone;
  }

  struct Options {
    bool repair = false;
    bool inPlace = false;
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddCheckCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<CheckCommand>(app, output);
}

}  // namespace kc::cli
