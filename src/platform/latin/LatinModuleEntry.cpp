// What kelvcook-latin.so exports: the version of its entry points and the one function that
// gives them.
#include "platform/LatinLetters.h"
#include "platform/ModuleLoader.h"
#include "platform/latin/IcuLatin.h"

KC_EXPORT_MODULE_VERSION(kc::kLatinModuleVersion);

extern "C" __attribute__((visibility("default"))) const kc::LatinEntryPoints*
kelvcook_latin_entry_points() {
  static const kc::LatinEntryPoints entryPoints{&kc::IcuToLatin};
  return &entryPoints;
}
