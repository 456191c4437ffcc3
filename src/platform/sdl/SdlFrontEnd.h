// The window front end: the program in a real SDL2 window.
#pragma once

#include "platform/RealPlatform.h"

namespace kc {

// Starts SDL's video when a desktop is there (DISPLAY or WAYLAND_DISPLAY set and a driver that
// shows windows); true when it did. The video stays started for RunWindow, which ends it.
bool StartDesktopVideo();
// Opens the window, runs programMain on a program thread of its own and pumps window input on
// the calling thread until the program ends. Returns the program's exit status, or 255 after
// writing a message to standard error when the window or the font cannot be had.
int RunWindow(const ProgramMain& programMain, const FrontEndOptions& options);

}  // namespace kc
