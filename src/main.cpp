// kelvcook: picks a front end (a window on a desktop, else the terminal) and runs the program in
// it.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/Program.h"
#include "menufile/MenuFile.h"
#include "platform/RealPlatform.h"
#include "screens/Screens.h"
#if KC_HAVE_SDL
#include "platform/sdl/SdlFrontEnd.h"
#endif
#if KC_HAVE_TERMINAL
#include "platform/terminal/TerminalFrontEnd.h"
#endif

#ifndef KC_VERSION
#define KC_VERSION "0"
#endif

namespace {

constexpr const char* kUsage = "usage: kelvcook [--window | --terminal] [--printer PATH]\n";

void PrintHelp() {
  std::printf(
      "%s\n"
      "Kelvorath Cooking keeps cooking menus in KelvCook.Txt in the current directory.\n\n"
      "  --window         run in a window (the default when a desktop is there)\n"
      "  --terminal       run full screen in this terminal\n"
      "  --printer PATH   the printer device or file (default: $KELVCOOK_PRINTER,\n"
      "                   else /dev/usb/lp0 when it exists, else /dev/lp0)\n"
      "  --help           show this help and exit\n"
      "  --version        show the version and exit\n\n"
      "Keys on the main screen: F1 cooking menu, F3 create menu, F8 or Q quit.\n",
      kUsage);
}

enum class FrontEnd { Automatic, Window, Terminal };

}  // namespace

int main(int argc, char** argv) {
  FrontEnd frontEnd = FrontEnd::Automatic;
  kc::FrontEndOptions options;
  options.menuFilePath = [] { return kc::MenuFile(".").ResolvePath(); };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return 0;
    }
    if (arg == "--version") {
      std::printf("kelvcook %s\n", KC_VERSION);
      return 0;
    }
    if (arg == "--window") {
      frontEnd = FrontEnd::Window;
    } else if (arg == "--terminal") {
      frontEnd = FrontEnd::Terminal;
    } else if (arg == "--printer" && i + 1 < argc) {
      options.printerPath = argv[++i];
    } else if (arg.rfind("--printer=", 0) == 0 && arg.size() > 10) {
      options.printerPath = std::string(arg.substr(10));
    } else {
      std::fprintf(stderr, "kelvcook: unknown argument '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }

  std::string fatalText;
  bool broke = false;
  const kc::ProgramMain programMain = [&fatalText, &broke](kc::Platform& platform) {
    kc::Program program(platform, kc::RunScreenStep, ".");
    const kc::RunResult result = program.Run();
    if (result.how == kc::RunResult::End::Fatal) fatalText = result.fatalText;
    broke = result.how == kc::RunResult::End::Break;
    return result.exitStatus;
  };

  int status = 255;
  bool ran = false;
#if KC_HAVE_SDL
  if (frontEnd == FrontEnd::Window || (frontEnd == FrontEnd::Automatic && kc::DesktopAvailable())) {
    status = kc::RunWindow(programMain, options);
    ran = true;
  }
#endif
#if KC_HAVE_TERMINAL
  if (!ran && frontEnd != FrontEnd::Window) {
    if (kc::TerminalAvailable()) {
      status = kc::RunTerminal(programMain, options);
      ran = true;
    } else if (frontEnd == FrontEnd::Terminal) {
      std::fprintf(stderr, "kelvcook: standard input and output are not a terminal\n");
      return 255;
    }
  }
#endif
  if (!ran) {
    std::fprintf(stderr, frontEnd == FrontEnd::Window
                             ? "kelvcook: this build has no window front end\n"
                             : "kelvcook: no display and no terminal to run in (set DISPLAY for a "
                               "window, or start it in a terminal)\n");
    return 255;
  }
  // The console front ends showed a fatal error on the screen; say it once more where it stays.
  if (!fatalText.empty()) std::fprintf(stderr, "kelvcook: %s\n", fatalText.c_str());
  if (broke) std::fprintf(stderr, "*Break*\n");
  return status;
}
