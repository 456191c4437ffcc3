#include "menufile/MenuRewrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/Error.h"
#include "menufile/PosixFile.h"

namespace kc {

namespace {

constexpr int kRewriteAttempts = 8;  // openings when the file is replaced meanwhile

RewriteResult FailedWithErrno(int error) {
  return RewriteResult::Failed(posix::WriteErrorNumber(error));
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The whole of an open file, read from its start.
bool ReadAll(int fd, std::string& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  bytes.assign(static_cast<size_t>(st.st_size), '\0');
  if (posix::ReadAt(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return false;
  }
  // A file that grew meanwhile could only have grown without the lock; read on to be sure.
  char more = 0;
  return posix::ReadAt(fd, &more, 1, st.st_size) == 0;
}

// Makes a new file of bytes under a fresh name beside path (hidden, after the file's own name),
// with the mode given, and syncs it.
// 0 and the name made, or an error number.
int WriteFresh(const std::string& path, std::string_view bytes, mode_t mode, std::string& made) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string templ = DirectoryOf(path) + "/." + name + ".XXXXXX";
  UniqueFd fd(::mkostemp(templ.data(), O_CLOEXEC));
  if (!fd) return posix::WriteErrorNumber(errno);
  made = templ;
  int error = 0;
  if (::fchmod(fd.Get(), mode & 07777) != 0) error = posix::WriteErrorNumber(errno);
  if (error == 0) error = posix::WriteAt(fd.Get(), bytes.data(), bytes.size(), 0);
  if (error == 0) error = posix::SyncFile(fd.Get());
  if (const int closeErrno = fd.Close(); error == 0 && closeErrno != 0) {
    error = posix::WriteErrorNumber(closeErrno);
  }
  if (error != 0) {
    ::unlink(made.c_str());
    made.clear();
  }
  return error;
}

int SyncDirectory(const std::string& directory) {
  UniqueFd fd(posix::OpenRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return posix::WriteErrorNumber(errno);
  return posix::SyncFile(fd.Get());
}

}  // namespace

std::string_view RewriteResult::Text() const {
  switch (status) {
    case RewriteStatus::Ok:
      return {};
    case RewriteStatus::Failed:
      return ErrorText(error);
    case RewriteStatus::Changed:
      return "the file changed meanwhile";
  }
  return {};
}

RewriteResult MenuRewriter::Rewrite(const MenuPath& menuPath, std::string_view expected,
                                    std::string_view bytes) {
  for (int attempt = 0; attempt < kRewriteAttempts; ++attempt) {
    const std::string named = menuPath.Resolve();
    UniqueFd fd;
    if (const int error = posix::OpenOwnFile(named, fd); error != 0) {
      struct stat st {};
      const bool missing = ::lstat(named.c_str(), &st) != 0 && errno == ENOENT;
      return RewriteResult::Failed(missing ? err::kFileNotFound : error);
    }
    // The file the links lead to is the one replaced, so that the links stay as they are.
    std::string path(PATH_MAX, '\0');
    if (::realpath(named.c_str(), path.data()) == nullptr) return FailedWithErrno(errno);
    path.resize(path.find('\0'));
    if (!posix::LockWithin(fd.Get(), LOCK_EX, lockTimeoutMs_)) {
      return RewriteResult::Failed(err::kPermissionDenied);
    }
    // Another rewrite may have replaced the file before the lock was had; start again.
    if (!posix::StillNamed(fd.Get(), path)) continue;
    return RewriteLocked(fd.Get(), path, expected, bytes);
  }
  return RewriteResult::Failed(err::kPermissionDenied);
}

RewriteResult MenuRewriter::RewriteLocked(int fd, const std::string& path,
                                          std::string_view expected, std::string_view bytes) {
  const posix::HoldFileSizeSignal holdFileSizeSignal;
  std::string old;
  if (!ReadAll(fd, old)) return RewriteResult::Failed(err::kDeviceIoError);
  if (old != expected) return RewriteResult::Changed();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FailedWithErrno(errno);
  Reached(Step::Locked);

  std::string fresh;
  if (const int error = WriteFresh(path, bytes, st.st_mode, fresh); error != 0) {
    return RewriteResult::Failed(error);
  }
  Reached(Step::NewWritten);

  // The old file under its second name: a link made under a fresh name and renamed over the
  // last one, so that the backup is always whole; a copy where the file system has no links.
  const std::string backup = BackupPath(path);
  std::string keep = backup + ".new";
  ::unlink(keep.c_str());
  int error = 0;
  if (::link(path.c_str(), keep.c_str()) != 0) {
    keep.clear();
    error = WriteFresh(path, old, st.st_mode, keep);
  }
  if (error == 0 && ::rename(keep.c_str(), backup.c_str()) != 0) {
    error = posix::WriteErrorNumber(errno);
    ::unlink(keep.c_str());
  }
  if (error != 0) {
    ::unlink(fresh.c_str());
    return RewriteResult::Failed(error);
  }
  Reached(Step::BackupKept);

  if (::rename(fresh.c_str(), path.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(fresh.c_str());
    return FailedWithErrno(renameErrno);
  }
  Reached(Step::Renamed);
  // The new name is on the disk only once the directory is; the file under the path is the new
  // one already, so a failure here is said but not undone.
  if (const int syncError = SyncDirectory(DirectoryOf(path)); syncError != 0) {
    return RewriteResult::Failed(syncError);
  }
  Reached(Step::Done);
  return RewriteResult::Ok();
}

}  // namespace kc
