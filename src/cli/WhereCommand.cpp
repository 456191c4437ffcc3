// kelvcook where: the menu file the program and the commands work on, and why that one.
#include "cli/Command.h"
#include "cli/MenuFileOption.h"

namespace kc::cli {

namespace {

// Run gets one location from the file option and draws both the path and the reason from it, so
// the two agree.
class WhereCommand final : public Command {
 public:
  WhereCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "where", "the path of the menu file used, and why that one (see --help)",
                output) {
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const MenuLocation location = options_.file.Location();
    Output().Out() << AbsoluteMenuPath(location.path) << " (" << Why(location) << ")\n";
    // A menu file that is not there yet is no failure: the exit code is the same.
    return kExitDone;
  }

  bool NamesItsMenuFile() const override { return true; }

 private:
  static std::string Why(const MenuLocation& location) {
    constexpr const char* kNew = "not there yet: created on the first save";
    // For NewHere the note is the whole reason, without the source's text.
    if (location.source == MenuSource::NewHere) return kNew;
    std::string why(MenuSourceText(location.source));
    // Other sources can point at a missing file too: their text comes first, the note after a
    // semicolon.
    if (!location.exists) why += std::string("; ") + kNew;
    return why;
  }

  struct Options {
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddWhereCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<WhereCommand>(app, output);
}

}  // namespace kc::cli
