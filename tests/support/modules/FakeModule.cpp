// A stand-in for a module of the program, for the module loader's test: its entry function says
// which build of it this is (KC_FAKE_MODULE_BUILD), and it exports the version
// KC_FAKE_MODULE_VERSION of its entry points when that is defined.
#include "platform/ModuleLoader.h"

#ifdef KC_FAKE_MODULE_VERSION
KC_EXPORT_MODULE_VERSION(KC_FAKE_MODULE_VERSION);
#endif

extern "C" __attribute__((visibility("default"))) int kelvcook_fake_module_build() {
  return KC_FAKE_MODULE_BUILD;
}
