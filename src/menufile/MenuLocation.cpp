#include "menufile/MenuLocation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "menufile/MenuPath.h"

namespace kc {

namespace {

// As an open would see it: anything but "no such file" counts as there (a file that cannot be
// read is still the one the user has).
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

MenuLocation Exact(MenuSource source, const std::string& path) {
  MenuLocation location;
  location.source = source;
  location.exactPath = path;
  location.path = path;
  location.exists = Exists(path);
  return location;
}

MenuLocation InDirectory(MenuSource source, const std::string& directory) {
  MenuLocation location;
  location.source = source;
  location.directory = directory;
  location.path = MenuPath(directory).Resolve();
  location.exists = Exists(location.path);
  return location;
}

}  // namespace

MenuLocation LocateMenuFile(const MenuSources& sources) {
  if (!sources.fileOption.empty()) return Exact(MenuSource::FileOption, sources.fileOption);
  // Without a data directory (no HOME) the caller refuses --data-home; the rule does not go on
  // to another file.
  if (sources.dataHomeOption) return InDirectory(MenuSource::DataHomeOption, sources.dataHome);
  if (!sources.environmentFile.empty()) {
    return Exact(MenuSource::Environment, sources.environmentFile);
  }
  if (MenuLocation here = InDirectory(MenuSource::CurrentDirectory, "."); here.exists) return here;
  if (!sources.dataHome.empty()) {
    if (MenuLocation home = InDirectory(MenuSource::DataHome, sources.dataHome); home.exists) {
      return home;
    }
  }
  return InDirectory(MenuSource::NewHere, ".");
}

std::string_view MenuSourceText(MenuSource source) {
  switch (source) {
    case MenuSource::FileOption:
      return "--file";
    case MenuSource::DataHomeOption:
      return "--data-home";
    case MenuSource::Environment:
      return "KELVCOOK_FILE";
    case MenuSource::CurrentDirectory:
      return "the current directory";
    case MenuSource::DataHome:
      return "the data home";
    case MenuSource::NewHere:
      return "the current directory";
  }
  return "?";
}

std::string AbsoluteMenuPath(const std::string& path) {
  std::string whole = path;
  if (whole.empty() || whole.front() != '/') {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return path;
    whole = std::string(buffer) + "/" + path;
  }
  // Drops the "." parts and doubled slashes; ".." stays, as a symbolic link may stand before it.
  std::string out;
  size_t start = 0;
  while (start <= whole.size()) {
    size_t slash = whole.find('/', start);
    if (slash == std::string::npos) slash = whole.size();
    const std::string_view part = std::string_view(whole).substr(start, slash - start);
    if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    start = slash + 1;
  }
  return out.empty() ? "/" : out;
}

}  // namespace kc
