// kelvcook check: what a reader makes of the menu file and what is wrong with it; with --repair a
// mended copy beside it, and with --in-place as well the mended file in its place, by the menu
// file's rewrite (the old one kept as KelvCook.Txt~). Without --in-place the menu file itself is
// never changed. What it quotes of the file goes out in its terminal-safe form (TerminalText).
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <utility>

#include "cli/Check.h"
#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/MenuRewriting.h"
#include "cli/WholeFiles.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

// How long the reading waits for another program's save to end before it takes the file's size.
constexpr int kLockWaitMs = 5000;

// How a file cut shorter during the repair's reading is said.
constexpr std::string_view kRepairReading = "read for its repair";

// A path as one word for a POSIX shell.
std::string ShellWord(const std::string& path) {
  std::string word = "'";
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The mended file made from the file's bytes as they are read, written as it is made.
class InPlaceRepair final : public RewriteMaker {
 public:
  InPlaceRepair(const CommandOutput& output, std::string path, std::string backup)
      : output_(output), path_(std::move(path)), backup_(std::move(backup)) {}
  Verdict Make(MenuFile& /*file*/, RewriteSink& sink, std::string& tail, int& status) override {
    CommittedFile file;
    std::string reason;
    MenuByteRepair mending([&](std::string_view bytes) { sink.Write(bytes); });
    if (!file.Open(path_, -1, reason) ||
        !file.ReadAll([&](std::string_view block) { mending.Add(block); }, kRepairReading, "",
                      reason)) {
      status = output_.Fail(path_ + ": " + reason);
      return Verdict::Failed;
    }
    const RepairSummary repair = mending.Finish();
    for (const Finding& mend : repair.mends) {
      sink.Say(path_ + ": " + TerminalText(mend.text) + '\n');
    }
    tail = "put the mended file in place of " + path_ + "; the file as it was is kept as " +
           backup_ + '\n';
    return Verdict::Write;
  }

 private:
  const CommandOutput& output_;
  const std::string path_;
  const std::string backup_;
};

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
    // It is made as the file's bytes are read and written as it is made, so that little of
    // either is held whatever the file's size.
    const std::string repaired = path + ".repaired";
    CommittedFile file;
    if (!file.Open(path, kLockWaitMs, reason)) return Output().Fail(path + ": " + reason);
    // An earlier copy is never written over: the user may be looking at it or mending it.
    struct stat earlier {};
    if (::lstat(repaired.c_str(), &earlier) == 0) {
      return Output().Fail(repaired,
                           ": there from an earlier repair; no mended copy written (remove it to "
                           "repair again)");
    }
    const MenuFileGuard guard(options_.file.Location());
    OutputFile copyFile(repaired, guard, OutputMode::Fresh);
    bool written = copyFile.Open(reason);
    MenuByteRepair mending(
        [&](std::string_view mended) { written = written && copyFile.Write(mended, reason); });
    if (written && !file.ReadAll([&](std::string_view block) { mending.Add(block); },
                                 kRepairReading, "", reason)) {
      return Output().Fail(path + ": " + reason + "; no mended copy written");
    }
    const RepairSummary repair = written ? mending.Finish() : RepairSummary{};
    if (!written || !copyFile.Commit(reason)) {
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
  // The mended file in place of the menu file, made from the file as the rewrite finds it under
  // its lock.
  int RepairInPlace(MenuFile& menuFile) const {
    const std::string path = menuFile.ResolvePath();
    InPlaceRepair repair(Output(), path, menuFile.BackupPath());
    const int status = RewriteMenuFile(menuFile, Output(), repair);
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
