#include "menufile/MenuPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace kc {

namespace {

std::string JoinPath(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string MenuPath::Resolve() const {
  if (!exactPath_.empty()) return exactPath_;
  std::string exact = JoinPath(directory_, kFileName);
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0 || errno != ENOENT) return exact;

  // No file of the exact name: take one whose name differs only in letter case. When there are
  // several, the smallest name wins, so the choice does not depend on the directory's order.
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::unique_ptr<DIR, DirCloser> dir(
      ::opendir(directory_.empty() ? "." : directory_.c_str()));
  if (!dir) return exact;
  std::string found;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (EqualsIgnoringCase(name, kFileName) && (found.empty() || name < found)) {
      found = std::string(name);
    }
  }
  return found.empty() ? exact : JoinPath(directory_, found);
}

std::string MenuPath::ForCreating() const {
  return exactPath_.empty() ? JoinPath(directory_, kFileName) : exactPath_;
}

}  // namespace kc
