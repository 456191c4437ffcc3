/*
 * Finds the window front end on disk, opens it and returns the table its entry point gives. The
 * first candidate that exists decides: if it cannot be loaded or has no entry point, the search
 * ends with that reason and later candidates are not tried.
 */
#include "platform/WindowModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

#ifndef KC_WINDOW_MODULE_RELDIR
#define KC_WINDOW_MODULE_RELDIR "../lib/kelvcook"
#endif
#ifndef KC_WINDOW_MODULE_DIR
#define KC_WINDOW_MODULE_DIR "/usr/lib/kelvcook"
#endif

namespace kc {

namespace {

// The directory of the running program, from the kernel (not from argv or the environment).
std::string ProgramDirectory() {
  std::vector<char> path(PATH_MAX + 1);
  // readlink writes no terminating zero, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), PATH_MAX);
  if (n <= 0) return {};
  std::string exe(path.data(), static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

const WindowEntryPoints* LoadWindowModule(std::string& why) {
  std::vector<std::string> candidates;
  if (const std::string dir = ProgramDirectory(); !dir.empty()) {
    candidates.push_back(dir + "/" + kWindowModuleFile);
    candidates.push_back(dir + "/" KC_WINDOW_MODULE_RELDIR "/" + kWindowModuleFile);
  }
  candidates.push_back(std::string(KC_WINDOW_MODULE_DIR "/") + kWindowModuleFile);
  // Set before the search, this stays the answer when no candidate exists. It is also left in
  // place on success, so only the returned pointer tells the outcome.
  why = "the window module " + std::string(kWindowModuleFile) + " is not installed";
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* error = ::dlerror();
      why = "cannot load the window module: " + std::string(error != nullptr ? error : path);
      return nullptr;
    }
    const auto entry = reinterpret_cast<WindowEntryFunction>(::dlsym(module, kWindowEntrySymbol));
    if (entry == nullptr) {
      why = "the window module " + path + " has no entry point";
      return nullptr;
    }
    return entry();
  }
  return nullptr;
}

}  // namespace kc
