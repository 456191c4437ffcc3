// kelvcook check: what a reader makes of the menu file and what is wrong with it; with --repair a
// mended copy beside it. The menu file itself is never changed.
#include "cli/Check.h"
#include "cli/Command.h"
#include "cli/MenuFileOption.h"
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

class CheckCommand final : public Command {
 public:
  CheckCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "check", "what a reader makes of the file and what is wrong with it", output) {
    Declare().Flag("--repair", options_.repair,
                   "write a mended copy beside the file (the file itself is not changed)");
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    const std::string path = menuFile->ResolvePath();
    MenuList reading;
    try {
      reading = ReadMenus(*menuFile);
    } catch (const Error& e) {
      return Output().FileFailure(*menuFile, e);
    }
    std::string bytes;
    std::string reason;
    if (!ReadWholeFile(path, bytes, reason)) return Output().Fail(path + ": " + reason);

    std::ostream& out = Output().Out();
    const std::vector<Finding> findings = CheckMenuBytes(bytes, reading);
    for (const Finding& finding : findings) {
      out << path << ": byte " << finding.offset << ": " << finding.text << '\n';
    }
    out << path << ": " << MenuCount(reading.menus.size())
        << (findings.empty() ? ", nothing wrong" : "") << '\n';
    if (!options_.repair || findings.empty()) return findings.empty() ? kExitDone : kExitFailed;

    // The mended copy goes beside the file under a new name; the menu file itself stays as it is.
    const std::string repaired = path + ".repaired";
    const Repair repair = RepairMenu(bytes);
    if (!WriteFileSafely(repaired, repair.bytes, reason, true)) {
      return Output().Fail(repaired + ": " + reason + "; no mended copy written");
    }
    for (const Finding& mend : repair.mends) out << repaired << ": " << mend.text << '\n';
    MenuFile copy(".");
    copy.UseExactPath(repaired);
    size_t menus = 0;
    try {
      menus = ReadMenus(copy).menus.size();
    } catch (const Error&) {
    }
    out << "wrote " << repaired << " (" << MenuCount(menus)
        << "). Look at it with: kelvcook list --file " << ShellWord(repaired) << '\n'
        << "To use it, keep the old file and put the copy in its place:\n"
        << "  mv " << ShellWord(path) << ' ' << ShellWord(path + ".old") << " && mv "
        << ShellWord(repaired) << ' ' << ShellWord(path) << '\n';
    return kExitFailed;
  }

 private:
  struct Options {
    bool repair = false;
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddCheckCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<CheckCommand>(app, output);
}

}  // namespace kc::cli
