// Opening a module of the program at run time: where it is looked for, and the check that it was
// built for the entry points the program expects before anything of it is called. Knows no
// particular module (see ProgramModule.h for the program's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kc {

// Every module exports its version of the entry points under this name, as a const uint32_t.
// A module without it comes from a build before modules carried one.
#define KC_MODULE_VERSION_SYMBOL kelvcook_module_version
constexpr const char* kModuleVersionSymbol = "kelvcook_module_version";

// Exports the module's version; written once in each module's entry file.
#define KC_EXPORT_MODULE_VERSION(version)                                                          \
  extern "C" __attribute__((visibility("default"))) const std::uint32_t KC_MODULE_VERSION_SYMBOL = \
      (version)

struct ModuleRequest {
  const char* what;         // names the module in messages: "the window module"
  const char* file;         // its file name: "kelvcook-window.so"
  const char* entrySymbol;  // the exported function that returns its entry points
  uint32_t version;         // the version of the entry points the program was built with
};

// Where modules are looked for, in this order: beside the running program (a build tree), the
// installed library directory relative to it, the installed path itself.
std::vector<std::string> ModuleDirectories();

// Opens the module from the first of `directories` that holds a module of its version and
// returns the address of its entry symbol. Opening a module already open is cheap (the loader
// counts it); modules are never closed. A module of another version, or of none, is stale: it
// is closed again untouched and the search goes on, as if it were missing. nullptr, with why,
// when there is none (why says so, or that the one found is stale), it cannot be loaded or it
// has no entry point.
void* OpenModule(const ModuleRequest& request, const std::vector<std::string>& directories,
                 std::string& why);

}  // namespace kc
