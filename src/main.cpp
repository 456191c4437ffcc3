// kelvcook: with a command (list, show, ...) it works on the menu file from the command line and
// never starts a front end; without one it picks a front end (a window on a desktop, else the
// terminal) and runs the program in it.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/Program.h"
#include "cli/CommandOutput.h"
#include "cli/Commands.h"
#include "cli/MenuFileOption.h"
#include "core/Error.h"
#include "platform/ProgramModule.h"
#include "platform/RealPlatform.h"
#include "screens/Screens.h"

#ifndef KC_VERSION
#define KC_VERSION "0"
#endif

namespace {

constexpr const char* kScreensUsage =
    "usage: kelvcook [--window | --terminal] [--printer DEST] [--file PATH | --data-home]\n"
    "                [--graphics auto|sixel|kitty|none]\n";

enum class FrontEnd { Automatic, Window, Terminal };

// The options of the screens. Each is one line here; a new one goes into FrontEndOptions (what
// the front ends read) or beside frontEnd.
struct ScreenOptions {
  FrontEnd frontEnd = FrontEnd::Automatic;
  kc::FrontEndOptions frontEndOptions;
};

void AddScreenOptions(CLI::App& app, ScreenOptions& options) {
  CLI::Option* window = app.add_flag_callback(
      "--window", [&options] { options.frontEnd = FrontEnd::Window; },
      "run in a window (the default when a desktop is there)");
  app.add_flag_callback(
         "--terminal", [&options] { options.frontEnd = FrontEnd::Terminal; },
         "run full screen in this terminal")
      ->excludes(window);
  app.add_option("--printer", options.frontEndOptions.printerPath,
                 "where prints go: a device or file path written raw, 'cups' (the print "
                 "service's default destination) or 'cups:NAME' (a queue or network printer of "
                 "the print service). Without it: $KELVCOOK_PRINTER, else the print service's "
                 "default destination when a print server answers and has one, else "
                 "/dev/usb/lp0 when it exists, else /dev/lp0")
      ->type_name("DEST")
      ->check([](const std::string& dest) {
        return dest.empty() ? std::string("the printer destination is empty") : std::string();
      });
  app.add_option_function<std::string>(
         "--graphics",
         [&options](const std::string& text) {
           options.frontEndOptions.graphics = *kc::ParseGraphicsChoice(text);
         },
         "the terminal's oven drawing: a sixel or kitty picture where the terminal draws one "
         "(auto, the default), always one of them (sixel, kitty), or box drawing (none)")
      ->type_name("MODE")
      ->check(CLI::IsMember({"auto", "sixel", "kitty", "none"}));
}

// Runs the screens in the chosen front end on the menu file at location; the program's exit
// status.
int RunScreens(const ScreenOptions& screenOptions, const kc::MenuLocation& location) {
  const FrontEnd frontEnd = screenOptions.frontEnd;
  // Unused in a build without front-end modules.
  [[maybe_unused]] const kc::FrontEndOptions& options = screenOptions.frontEndOptions;
  std::string fatalText;
  bool broke = false;
  std::vector<std::string> printFailures;
  const kc::ProgramMain programMain = [&fatalText, &broke, &printFailures,
                                       &location](kc::Platform& platform) {
    kc::Program program(platform, kc::RunScreenStep, location.directory);
    if (!location.exactPath.empty()) program.GetMenuFile().UseExactPath(location.exactPath);
    const kc::RunResult result = program.Run();
    printFailures = result.printFailures;
    if (result.how == kc::RunResult::End::Fatal) fatalText = result.fatalText;
    broke = result.how == kc::RunResult::End::Break;
    return result.exitStatus;
  };

  int status = 255;
  bool ran = false;
#if KC_HAVE_WINDOW_MODULE
  // The window's module, and SDL with it, is loaded only when a window may be wanted.
  const auto hasEnv = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (frontEnd == FrontEnd::Window ||
      (frontEnd == FrontEnd::Automatic && (hasEnv("DISPLAY") || hasEnv("WAYLAND_DISPLAY")))) {
    std::string why;
    const kc::WindowEntryPoints* window = kc::LoadWindowModule(why);
    if (window == nullptr && frontEnd == FrontEnd::Window) {
      std::fprintf(stderr, "kelvcook: %s\n", why.c_str());
      return 255;
    }
    if (window != nullptr && (frontEnd == FrontEnd::Window || window->startDesktopVideo())) {
      status = window->runWindow(programMain, options);
      ran = true;
    }
  }
#endif
#if KC_HAVE_TERMINAL_MODULE
  // The terminal's module, and ncurses with it, is loaded only when there is a terminal.
  if (!ran && frontEnd != FrontEnd::Window) {
    if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) {
      std::string why;
      const kc::TerminalEntryPoints* terminal = kc::LoadTerminalModule(why);
      if (terminal == nullptr) {
        std::fprintf(stderr, "kelvcook: %s\n", why.c_str());
        return 255;
      }
      status = terminal->runTerminal(programMain, options);
      ran = true;
    } else if (frontEnd == FrontEnd::Terminal) {
      std::fprintf(stderr, "kelvcook: standard input and output are not a terminal\n");
      return 255;
    }
  }
#endif
#if !KC_HAVE_TERMINAL_MODULE
  // Built without the terminal front end: say so where it would have run.
  if (!ran && frontEnd != FrontEnd::Window &&
      (frontEnd == FrontEnd::Terminal ||
       (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1))) {
    std::fprintf(stderr, "kelvcook: this build has no terminal front end\n");
    return 255;
  }
#endif
  if (!ran) {
    std::fprintf(stderr, frontEnd == FrontEnd::Window
                             ? "kelvcook: this build has no window front end\n"
                             : "kelvcook: no display and no terminal to run in (set DISPLAY for a "
                               "window, or start it in a terminal)\n");
    return 255;
  }
  // A failed print leaves the screens as they are; say it here, once the terminal is back.
  for (const std::string& line : printFailures)
    std::fprintf(stderr, "kelvcook: %s\n", line.c_str());
  // The console front ends showed a fatal error on the screen; say it once more where it stays.
  if (!fatalText.empty()) std::fprintf(stderr, "kelvcook: %s\n", fatalText.c_str());
  if (broke) std::fprintf(stderr, "%s\n", std::string(kc::kBreakText).c_str());
  return status;
}

// Runs the screens on the menu file the command line's choice and the environment pick; the
// program's exit status.
int RunScreensOn(ScreenOptions& screenOptions, const kc::cli::MenuFileChoice& choice) {
  // The screens' menu file, by the commands' rule; they say nothing of where it is. The current
  // directory stays where the program was started, for the paths of the command line.
  const kc::MenuLocation location = kc::cli::LocateMenuFile(choice);
  if (const std::string why = kc::cli::PrepareMenuLocation(location); !why.empty()) {
    std::fprintf(stderr, "kelvcook: %s\n", why.c_str());
    return 255;
  }
  // A printer path that names the menu file is refused, as it is for the print command.
  screenOptions.frontEndOptions.menuFilePath = [location] {
    return kc::cli::OpenMenuFile(location)->ResolvePath();
  };
  return RunScreens(screenOptions, location);
}

// Standard input, output and error each take a descriptor: one left closed by the caller is
// opened on /dev/null the wrong way round, so that using it fails as before (EBADF, reported
// for the output), and no file a command opens later can take its number and receive its output.
void HoldStandardDescriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// Standard error tied to out while it lives: what out holds goes before each message.
class ErrorsAfter {
 public:
  explicit ErrorsAfter(std::ostream& out) { std::cerr.tie(&out); }
  ~ErrorsAfter() { std::cerr.tie(&std::cout); }
  ErrorsAfter(const ErrorsAfter&) = delete;
  ErrorsAfter& operator=(const ErrorsAfter&) = delete;
  ErrorsAfter(ErrorsAfter&&) = delete;
  ErrorsAfter& operator=(ErrorsAfter&&) = delete;
};

// Whether every argument is one of the screens' options (a value option with its value): such a
// command line names no command, so the commands' syntax need not be built to read it.
bool OnlyScreenOptions(int argc, char** argv) {
  constexpr std::string_view kFlags[] = {"--window", "--terminal", "--data-home"};
  constexpr std::string_view kValued[] = {"--printer", "--graphics", "--file"};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (std::find(std::begin(kFlags), std::end(kFlags), arg) != std::end(kFlags)) continue;
    const auto named = [arg](std::string_view name) {
      return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                             arg[name.size()] == '=');
    };
    const auto option = std::find_if(std::begin(kValued), std::end(kValued), named);
    if (option == std::end(kValued)) return false;
    // A value that looks like an option is left to the whole syntax to judge.
    if (arg == *option && (++i >= argc || argv[i][0] == '-')) return false;
  }
  return true;
}

// Reads the command line and runs what it asks. With Declared::None (a command line of the
// screens' options only) a command line it cannot read gives no status, and is then read again
// with every command declared, which says what is wrong with it and how the commands are used.
std::optional<int> ParseAndRun(int argc, char** argv, kc::cli::Commands::Declared declared) {
  CLI::App app("Kelvorath Cooking keeps cooking menus in one file, KelvCook.Txt.", "kelvcook");
  app.set_version_flag("--version", "kelvcook " KC_VERSION, "show the version and exit");
  app.set_help_flag("-h,--help", "show this help and exit");
  app.footer(
      "Without a command the program runs on the screen.\n"
      "Keys on the main screen: F1 cooking menu, F3 create menu, F8 or Q quit.\n"
      "\n"
      "The menu file, for the screens and every command: --file PATH; else --data-home (the\n"
      "data home's); else $KELVCOOK_FILE; else KelvCook.Txt here (any letter case) when it\n"
      "exists; else ${XDG_DATA_HOME:-~/.local/share}/kelvcook/KelvCook.Txt when it exists; else\n"
      "KelvCook.Txt here, created on the first save. 'kelvcook where' says which and why.");

  // What the commands, --help and --version print goes out through one buffer that keeps the
  // first failed write; each of them ends by checking it. Messages on standard error come after
  // the output before them.
  kc::cli::DescriptorBuffer standardOutput(STDOUT_FILENO);
  std::ostream out(&standardOutput);
  const ErrorsAfter errorsAfter(out);

  ScreenOptions screenOptions;
  AddScreenOptions(app, screenOptions);
  // Also declares --file and --data-home, which the screens take as the commands do.
  kc::cli::Commands commands(app, screenOptions.frontEndOptions.printerPath, out, std::cerr,
                             declared);

  // The help alone is said as the parser says it, without a jump out of the parser.
  if (const std::string_view only = argc == 2 ? argv[1] : ""; only == "--help" || only == "-h") {
    out << app.help();
    return kc::cli::FinishOutput(out, std::cerr, 0);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (declared == kc::cli::Commands::Declared::None) return std::nullopt;
    if (e.get_exit_code() == 0) {  // --help, --version
      return kc::cli::FinishOutput(out, std::cerr, app.exit(e, out, std::cerr));
    }
    std::fprintf(stderr, "kelvcook: %s\n%s%s", e.what(), kScreensUsage, commands.Usage().c_str());
    return kc::cli::FinishOutput(out, std::cerr, 2);
  }

  // A command works on the menu file alone: no front end is loaded or started for it.
  if (commands.Chosen()) return commands.Run();
  return RunScreensOn(screenOptions, commands.ProgramMenuFile());
}

int Main(int argc, char** argv) {
  // The version alone is said at once, as the whole syntax says it.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    kc::cli::DescriptorBuffer standardOutput(STDOUT_FILENO);
    std::ostream out(&standardOutput);
    const ErrorsAfter errorsAfter(out);
    out << "kelvcook " KC_VERSION << std::endl;
    return kc::cli::FinishOutput(out, std::cerr, 0);
  }
  // The usual start, the screens with at most the choice of a front end, needs no syntax built:
  // what the parse would give is plain.
  if (const std::string_view only = argc == 2 ? argv[1] : "";
      argc == 1 || only == "--terminal" || only == "--window") {
    ScreenOptions screenOptions;
    if (only == "--terminal") screenOptions.frontEnd = FrontEnd::Terminal;
    if (only == "--window") screenOptions.frontEnd = FrontEnd::Window;
    return RunScreensOn(screenOptions, kc::cli::MenuFileChoice{});
  }
  if (OnlyScreenOptions(argc, argv)) {
    if (const std::optional<int> status =
            ParseAndRun(argc, argv, kc::cli::Commands::Declared::None)) {
      return *status;
    }
  }
  return *ParseAndRun(argc, argv, kc::cli::Commands::Declared::All);
}

}  // namespace

// Every failure the program foresees ends in an exit status; anything else (no memory, a jump
// that escaped its dispatcher) is said and stops the program loudly.
int main(int argc, char** argv) {
  // A write beyond the file size limit (ulimit -f) then fails with EFBIG and is reported, where
  // the signal would end the program in the middle of a save or a printout.
  std::signal(SIGXFSZ, SIG_IGN);
  HoldStandardDescriptors();
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvcook: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "kelvcook: stopped by an unexpected jump\n");
  }
  std::abort();
}
