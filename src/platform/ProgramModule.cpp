#include "platform/ProgramModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

#ifndef KC_MODULE_RELDIR
#define KC_MODULE_RELDIR "../lib/kelvcook"
#endif
#ifndef KC_MODULE_DIR
#define KC_MODULE_DIR "/usr/lib/kelvcook"
#endif

namespace kc {

namespace {

// The directory of the running program, from the kernel (not from argv or the environment).
std::string ProgramDirectory() {
  std::vector<char> path(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), PATH_MAX);
  if (n <= 0) return {};
  std::string exe(path.data(), static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

void* OpenProgramModule(const char* what, const char* file, const char* entrySymbol,
                        std::string& why) {
  std::vector<std::string> candidates;
  if (const std::string dir = ProgramDirectory(); !dir.empty()) {
    candidates.push_back(dir + "/" + file);
    candidates.push_back(dir + "/" KC_MODULE_RELDIR "/" + file);
  }
  candidates.push_back(std::string(KC_MODULE_DIR "/") + file);
  why = std::string(what) + " " + file + " is not installed";
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* error = ::dlerror();
      why =
          "cannot load " + std::string(what) + ": " + std::string(error != nullptr ? error : path);
      return nullptr;
    }
    void* entry = ::dlsym(module, entrySymbol);
    if (entry == nullptr) why = std::string(what) + " " + path + " has no entry point";
    return entry;
  }
  return nullptr;
}

const WindowEntryPoints* LoadWindowModule(std::string& why) {
  void* entry = OpenProgramModule("the window module", kWindowModuleFile, kWindowEntrySymbol, why);
  if (entry == nullptr) return nullptr;
  return reinterpret_cast<WindowEntryFunction>(entry)();
}

const TerminalEntryPoints* LoadTerminalModule(std::string& why) {
  void* entry =
      OpenProgramModule("the terminal module", kTerminalModuleFile, kTerminalEntrySymbol, why);
  if (entry == nullptr) return nullptr;
  return reinterpret_cast<TerminalEntryFunction>(entry)();
}

const PrintServiceEntryPoints* LoadPrintServiceModule(std::string& why) {
  void* entry = OpenProgramModule("the print service module", kPrintServiceModuleFile,
                                  kPrintServiceEntrySymbol, why);
  if (entry == nullptr) return nullptr;
  return reinterpret_cast<PrintServiceEntryFunction>(entry)();
}

}  // namespace kc
