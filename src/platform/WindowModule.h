// The window front end is a module of its own, kelvcook-window.so, opened at run time only when
// the window is used: the terminal, --help, --version and the commands never load SDL and the
// libraries it brings along.
#pragma once

#include <string>

#include "platform/RealPlatform.h"

namespace kc {

// What the module offers, the same functions as platform/sdl/SdlFrontEnd.h.
struct WindowEntryPoints {
  // Starts SDL's video when a desktop is there to open a window on; true when it did.
  bool (*startDesktopVideo)();
  // Runs the program in a window until it ends; its exit status (255 when there is no window).
  int (*runWindow)(const ProgramMain& programMain, const FrontEndOptions& options);
};

constexpr const char* kWindowModuleFile = "kelvcook-window.so";
// The module's one exported function, returning its entry points.
constexpr const char* kWindowEntrySymbol = "kelvcook_window_entry_points";
using WindowEntryFunction = const WindowEntryPoints* (*)();

// Opens the module, looking next to the running program (a build tree), then in the installed
// library directory relative to it, then at its installed path. Never closed again. nullptr,
// with why, when there is none or it cannot be loaded.
const WindowEntryPoints* LoadWindowModule(std::string& why);

}  // namespace kc
