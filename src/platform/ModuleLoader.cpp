/*
 * Searches a list of directories for a shared library, checks its version and yields the address
 * of one exported symbol. The directories come from the location of the running executable plus a
 * fixed path. A missing file or a version mismatch moves the search on; any other failure ends it.
 */
#include "platform/ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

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
  // readlink does not terminate the path it writes, so the string is built from the returned
  // length.
  std::string exe(path.data(), static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  // For /opt/kc/bin/prog this gives /opt/kc/bin. A program directly in the root gives an empty
  // string, and ModuleDirectories then lists the fixed path alone.
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string StaleModule(const ModuleRequest& request, const std::string& path,
                        const uint32_t* version) {
  const std::string has = version != nullptr ? "entry points of version " + std::to_string(*version)
                                             : "no version of its entry points";
  return std::string(request.what) + " " + path + " is stale: it has " + has +
         ", this program needs version " + std::to_string(request.version) +
         "; install the module of this program's build";
}

}  // namespace

std::vector<std::string> ModuleDirectories() {
  std::vector<std::string> directories;
  if (const std::string dir = ProgramDirectory(); !dir.empty()) {
    directories.push_back(dir);
    directories.push_back(dir + "/" KC_MODULE_RELDIR);
  }
  directories.emplace_back(KC_MODULE_DIR);
  return directories;
}

void* OpenModule(const ModuleRequest& request, const std::vector<std::string>& directories,
                 std::string& why) {
  // This text stands if no directory holds the file; later outcomes overwrite it. It is also left
  // in place on success, so callers judge by the returned pointer, not by why.
  why = std::string(request.what) + " " + request.file + " is not installed";
  bool staleFound = false;
  for (const std::string& directory : directories) {
    const std::string path = directory + "/" + request.file;
    if (::access(path.c_str(), F_OK) != 0) continue;
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, rather than at a
    // later call.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* error = ::dlerror();
      why = "cannot load " + std::string(request.what) + ": " +
            std::string(error != nullptr ? error : path);
      return nullptr;
    }
    const auto* version = static_cast<const uint32_t*>(::dlsym(module, kModuleVersionSymbol));
    // The version is compared before the entry symbol is looked up, because the caller casts and
    // calls that address on the strength of this match.
    if (version == nullptr || *version != request.version) {
      // The first stale one is what the message names.
      if (!staleFound) why = StaleModule(request, path, version);
      staleFound = true;
      ::dlclose(module);
      continue;
    }
    void* entry = ::dlsym(module, request.entrySymbol);
    if (entry == nullptr) why = std::string(request.what) + " " + path + " has no entry point";
    return entry;
  }
  return nullptr;
}

}  // namespace kc
