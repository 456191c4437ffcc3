/*
 * Chooses the data directory from two candidate base paths, then creates it; an empty choice
 * passes into the second step and comes back as its error text.
 */
#include "platform/DataHome.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kc {

namespace {

bool Absolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

// mkdir -p with mode 0700 for what it creates.
int MakeDirectories(const std::string& path) {
  // The search starts at 1 to skip the root slash: "/a/b" makes "/a", then, at npos, the whole
  // "/a/b".
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0700) != 0 &&
        errno != EEXIST) {
      return errno;
    }
    if (slash == std::string::npos) return 0;
  }
}

}  // namespace

std::string DataHomePath(const char* xdgDataHome, const char* home) {
  if (Absolute(xdgDataHome)) return std::string(xdgDataHome) + "/kelvcook";
  if (Absolute(home)) return std::string(home) + "/.local/share/kelvcook";
  return {};
}

std::string CreateDataHome(const std::string& path) {
  if (path.empty()) return "neither XDG_DATA_HOME nor HOME names a directory";
  if (const int error = MakeDirectories(path); error != 0) {
    return "cannot create " + path + ": " + std::strerror(error);
  }
  // EEXIST from mkdir also covers a plain file, so the type is checked here; stat follows links,
  // so a link to a directory passes.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "cannot use " + path + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "cannot use " + path + ": " + std::strerror(ENOTDIR);
  return {};
}

}  // namespace kc
