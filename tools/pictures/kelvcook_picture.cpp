// kelvcook-picture: pictures of the program's screens from a scripted run on the headless
// platform, drawn by the window's own composer and font (or as the terminal shows them), and the
// program's icons from the oven drawing of the main screen.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "tools/pictures/KeyScript.h"
#include "tools/pictures/OvenIcon.h"
#include "tools/pictures/Picture.h"

namespace {

namespace fs = std::filesystem;
using namespace kc::pictures;

constexpr const char* kUsage =
    "usage: kelvcook-picture --script KEYS [--menu FILE] [--terminal] --out PICTURE.png\n"
    "       kelvcook-picture --icons DIR [--menu FILE]\n";

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The main screen a second after the start, for the icons.
constexpr std::string_view kMainScreenScript = "date 2026-12-22 12:00:00\n1000 shot\n";

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A fresh directory for one run, holding a copy of the menu file; removed when done.
class RunDirectory {
 public:
  // mkdtemp replaces the six X's in place, so it needs a writable string. When it fails path_
  // stays empty, which main checks before using the directory.
  RunDirectory() {
    std::string pattern = (fs::temp_directory_path() / "kelvcook-picture.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~RunDirectory() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // A copy would remove the same directory when it is destroyed, even while the other object still
  // uses it.
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

int Fail(const std::string& why) {
  std::fprintf(stderr, "kelvcook-picture: %s\n", why.c_str());
  return 1;
}

}  // namespace

// Runs one straight line of steps: options, script, font, menu copy, scripted run, then either the
// icon set or a single picture. Both modes share everything up to the snapshot. A wrong command
// line ends with status 2, a later failure with 1.
int main(int argc, char** argv) {
  std::string scriptPath, menuPath, outPath, iconDir;
  bool terminal = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--script" && hasValue) {
      scriptPath = argv[++i];
    } else if (arg == "--menu" && hasValue) {
      menuPath = argv[++i];
    } else if (arg == "--out" && hasValue) {
      outPath = argv[++i];
    } else if (arg == "--icons" && hasValue) {
      iconDir = argv[++i];
    } else if (arg == "--terminal") {
      terminal = true;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  // True when neither mode is complete or when both are: --icons excludes a full --script and
  // --out pair. With --icons and --script alone it passes, and that script replaces the built-in
  // one for the icons.
  if (iconDir.empty() == (scriptPath.empty() || outPath.empty())) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }

  std::string scriptText(kMainScreenScript);
  if (!scriptPath.empty() && !ReadWhole(scriptPath, scriptText)) {
    return Fail("cannot read " + scriptPath);
  }
  KeyScript script;
  if (const std::string why = ParseKeyScript(scriptText, script); !why.empty()) {
    return Fail(scriptPath + ": " + why);
  }
  kc::Cp437Font font;
  if (const std::string why = kc::LoadCp437Font(kc::kConsoleFontDir, font); !why.empty()) {
    return Fail(why);
  }

  // Its destructor clears the directory on every later return from main, failed ones included.
  RunDirectory run;
  if (run.Path().empty()) return Fail("cannot make a temporary directory");
  // The copy has to be in place before the run starts; without --menu the directory is handed over
  // empty.
  if (!menuPath.empty()) {
    std::error_code ec;
    fs::copy_file(menuPath, fs::path(run.Path()) / "KelvCook.Txt", ec);
    if (ec) return Fail("cannot copy " + menuPath + ": " + ec.message());
  }
  kc::ConsoleSnapshot shot;
  if (const std::string why = RunKeyScript(script, run.Path(), shot); !why.empty()) {
    return Fail(why);
  }

  if (!iconDir.empty()) {
    const Image frame = ComposeWindow(shot, font);
    // The bounds come from the line drawing's plane alone, so text on the screen does not widen
    // them; the colours come from the composed frame.
    const Box bounds = DrawingBounds(*shot.pixels);
    // OvenSvg makes no check for an empty box and would give a view of side 0, so the run stops
    // here.
    if (bounds.Empty()) return Fail("the main screen shows no drawing");
    std::error_code ec;
    for (int size : kIconSizes) {
      const fs::path dir = fs::path(iconDir) / "hicolor" /
                           (std::to_string(size) + "x" + std::to_string(size)) / "apps";
      // ec is not examined here: if the directory is missing, WritePng fails and its text is
      // reported.
      fs::create_directories(dir, ec);
      if (const std::string why =
              WritePng((dir / "kelvcook.png").string(), OvenIcon(frame, bounds, size));
          !why.empty()) {
        return Fail(why);
      }
    }
    const fs::path scalable = fs::path(iconDir) / "hicolor" / "scalable" / "apps";
    fs::create_directories(scalable, ec);
    std::ofstream svg(scalable / "kelvcook.svg", std::ios::binary);
    svg << OvenSvg(frame, bounds);
    // A failed open ends here too, since the stream then stays in its failed state.
    if (!svg.flush()) return Fail("cannot write " + (scalable / "kelvcook.svg").string());
    return 0;
  }

  // The terminal picture keeps its proportions, 640x350 becoming 1280x700, while the window
  // picture is stretched to 1280x960.
  const Image picture = terminal ? ScaleNearest(ComposeTerminal(shot, font), 2)
                                 : StretchToMonitor(ComposeWindow(shot, font));
  if (const std::string why = WritePng(outPath, picture); !why.empty()) return Fail(why);
  return 0;
}
