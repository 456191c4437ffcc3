// What kelvcook-serve.so exports: the version of its entry points and the one function that
// gives them.
#include "platform/ModuleLoader.h"
#include "platform/WebServe.h"
#include "platform/serve/HttplibServe.h"

KC_EXPORT_MODULE_VERSION(kc::kServeModuleVersion);

extern "C" __attribute__((visibility("default"))) const kc::ServeEntryPoints*
kelvcook_serve_entry_points() {
  static const kc::ServeEntryPoints entryPoints{&kc::HttplibServe};
  return &entryPoints;
}
