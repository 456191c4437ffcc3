// What kelvcook-window.so exports: the version of its entry points and the one function that
// gives the window front end's entry points.
#include "platform/ProgramModule.h"
#include "platform/sdl/SdlFrontEnd.h"

KC_EXPORT_MODULE_VERSION(kc::kModuleVersion);

extern "C" __attribute__((visibility("default"))) const kc::WindowEntryPoints*
kelvcook_window_entry_points() {
  static const kc::WindowEntryPoints entryPoints{&kc::StartDesktopVideo, &kc::RunWindow};
  return &entryPoints;
}
