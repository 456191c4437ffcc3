// The one function that kelvcook-window.so exports: the window front end's entry points.
#include "platform/ProgramModule.h"
#include "platform/sdl/SdlFrontEnd.h"

extern "C" __attribute__((visibility("default"))) const kc::WindowEntryPoints*
kelvcook_window_entry_points() {
  static const kc::WindowEntryPoints entryPoints{&kc::StartDesktopVideo, &kc::RunWindow};
  return &entryPoints;
}
