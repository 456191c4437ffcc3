// What kelvcook-fetch.so exports: the version of its entry points and the one function that
// gives them.
#include "platform/ModuleLoader.h"
#include "platform/WebFetch.h"
#include "platform/fetch/CurlFetch.h"

KC_EXPORT_MODULE_VERSION(kc::kFetchModuleVersion);

extern "C" __attribute__((visibility("default"))) const kc::FetchEntryPoints*
kelvcook_fetch_entry_points() {
  static const kc::FetchEntryPoints entryPoints{&kc::CurlFetch};
  return &entryPoints;
}
