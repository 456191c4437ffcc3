#include "menufile/MenuRewrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The digest functions are compiled in here: no library to load at every start.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "core/Error.h"
#include "menufile/PosixFile.h"

namespace kc {

namespace {

constexpr int kRewriteAttempts = 8;         // openings when the file is replaced meanwhile
constexpr size_t kChunk = size_t{1} << 20;  // bytes read or written at a time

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

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of the hidden temporary names beside path, after the file's own name.
std::string TemporaryPrefix(const std::string& path) {
  return DirectoryOf(path) + "/." + NameOf(path) + ".";
}

// Makes an empty file under a fresh name beside path (hidden, after the file's own name). The
// descriptor, or -1 with errno.
int MakeFresh(const std::string& path, std::string& made) {
  std::string templ = TemporaryPrefix(path) + "XXXXXX";
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd >= 0) made = templ;
  return fd;
}

}  // namespace

// A new file beside another: unnamed until it is put in place, so that a program killed
// meanwhile leaves nothing; named (a hidden temporary) where the file system has no unnamed
// files. Its descriptor is open while it is unnamed.
struct FreshFile {
  UniqueFd fd;
  std::string name;  // empty while unnamed

  bool Unnamed() const { return name.empty(); }
  // Takes the file away again: a name given unlinked, the descriptor closed.
  void Remove() {
    if (!name.empty()) ::unlink(name.c_str());
    name.clear();
    fd.Reset();
  }
};

namespace {

// Makes an empty new file beside path into fresh. 0 or errno.
int MakeNew(const std::string& path, FreshFile& fresh) {
  fresh.fd.Reset(posix::OpenUnnamed(DirectoryOf(path), 0600));
  if (fresh.fd) return 0;
  if (!posix::NoUnnamedFiles(errno)) return errno;
  fresh.fd.Reset(MakeFresh(path, fresh.name));
  return fresh.fd ? 0 : errno;
}

// Makes a new file beside path with the mode given, its bytes written by fill (0 or an error
// number), and syncs it; a named one is closed. 0 and the file made, or an error number.
int WriteFresh(const std::string& path, mode_t mode, FreshFile& made,
               const std::function<int(int)>& fill) {
  if (const int error = MakeNew(path, made); error != 0) return posix::WriteErrorNumber(error);
  int error = 0;
  if (::fchmod(made.fd.Get(), mode & 07777) != 0) error = posix::WriteErrorNumber(errno);
  if (error == 0) error = fill(made.fd.Get());
  if (error == 0) error = posix::SyncFile(made.fd.Get());
  if (!made.Unnamed()) {
    if (const int closeErrno = made.fd.Close(); error == 0 && closeErrno != 0) {
      error = posix::WriteErrorNumber(closeErrno);
    }
  }
  if (error != 0) made.Remove();
  return error;
}

int WriteFresh(const std::string& path, std::string_view bytes, mode_t mode, FreshFile& made) {
  return WriteFresh(path, mode, made,
                    [&](int fd) { return posix::WriteAt(fd, bytes.data(), bytes.size(), 0); });
}

// Puts the fresh file in place of the one at path: an unnamed one linked under a fresh hidden
// name first, then renamed over path, so that path names the old file or the new one, whole.
// On a failure the fresh file is taken away. 0 or errno.
int RenameOver(FreshFile& fresh, const std::string& path) {
  if (fresh.Unnamed()) {
    if (const int error =
            posix::NameUnnamedFresh(fresh.fd.Get(), TemporaryPrefix(path), fresh.name);
        error != 0) {
      fresh.Remove();
      return error;
    }
  }
  // The rename right behind the link, so that a kill finds the temporary name for as short a
  // time as can be; the file was synced before it was named, so its descriptor has nothing more
  // to give.
  if (::rename(fresh.name.c_str(), path.c_str()) != 0) {
    const int error = errno;
    fresh.Remove();
    return error;
  }
  fresh.fd.Reset();
  fresh.name.clear();
  return 0;
}

// The first size bytes of the open file from into the open file to, a stretch at a time.
int CopyBytes(int from, int to, uint64_t size) {
  std::string chunk(kChunk, '\0');
  for (uint64_t at = 0; at < size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size - at));
    const ssize_t n = posix::ReadAt(from, chunk.data(), want, static_cast<off_t>(at));
    if (n <= 0) return err::kDeviceIoError;
    if (const int error =
            posix::WriteAt(to, chunk.data(), static_cast<size_t>(n), static_cast<off_t>(at));
        error != 0) {
      return error;
    }
    at += static_cast<uint64_t>(n);
  }
  return 0;
}

// The real path a path leads to (links followed), or empty with errno.
std::string RealPath(const std::string& named) {
  std::string path(PATH_MAX, '\0');
  if (::realpath(named.c_str(), path.data()) == nullptr) return {};
  path.resize(path.find('\0'));
  return path;
}

int SyncDirectory(const std::string& directory) {
  UniqueFd fd(posix::OpenRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return posix::WriteErrorNumber(errno);
  return posix::SyncFile(fd.Get());
}

// Opens the file the menu path names and locks, exclusively, the file its links lead to (the
// one a rewrite replaces, so that the links stay as they are), once more when another rewrite
// replaced it before the lock was had. before(path) may refuse that file first with its result;
// locked(fd, path) runs under the lock.
template <typename Before, typename Locked>
RewriteResult UnderLockOfNamedFile(const MenuPath& menuPath, int lockTimeoutMs, Before&& before,
                                   Locked&& locked) {
  for (int attempt = 0; attempt < kRewriteAttempts; ++attempt) {
    const std::string named = menuPath.Resolve();
    UniqueFd fd;
    if (const int error = posix::OpenOwnFile(named, fd); error != 0) {
      struct stat st {};
      const bool missing = ::lstat(named.c_str(), &st) != 0 && errno == ENOENT;
      return RewriteResult::Failed(missing ? err::kFileNotFound : error);
    }
    const std::string path = RealPath(named);
    if (path.empty()) return FailedWithErrno(errno);
    if (const std::optional<RewriteResult> refused = before(path)) return *refused;
    if (!posix::LockWithin(fd.Get(), LOCK_EX, lockTimeoutMs)) {
      return RewriteResult::Failed(err::kPermissionDenied);
    }
    // Another rewrite may have replaced the file before the lock was had; start again.
    if (!posix::StillNamed(fd.Get(), path)) continue;
    return locked(fd.Get(), path);
  }
  return RewriteResult::Failed(err::kPermissionDenied);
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

Digester::Digester() : state_(XXH3_createState()) {
  XXH3_128bits_reset(static_cast<XXH3_state_t*>(state_));
}

Digester::~Digester() {
  XXH3_freeState(static_cast<XXH3_state_t*>(state_));
}

void Digester::Add(std::string_view bytes) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(state_), bytes.data(), bytes.size());
}

Digest Digester::Result() const {
  const XXH128_hash_t hash = XXH3_128bits_digest(static_cast<const XXH3_state_t*>(state_));
  return {hash.low64, hash.high64};
}

int DigestOf(int fd, uint64_t size, Digest& digest) {
  Digester digester;
  std::string chunk(kChunk, '\0');
  for (uint64_t at = 0; at < size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size - at));
    const ssize_t n = posix::ReadAt(fd, chunk.data(), want, static_cast<off_t>(at));
    if (n <= 0) return err::kDeviceIoError;
    digester.Add({chunk.data(), static_cast<size_t>(n)});
    at += static_cast<uint64_t>(n);
  }
  digest = digester.Result();
  return 0;
}

int ReadSource(int fd, RewriteSource& source) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return posix::ReadErrorNumber(errno);
  source.device = st.st_dev;
  source.inode = st.st_ino;
  source.size = static_cast<uint64_t>(st.st_size);
  if (const int error = DigestOf(fd, source.size, source.digest); error != 0) return error;
  // Bytes added while it was read: a source no file matches, so that it is read again.
  char more = 0;
  if (posix::ReadAt(fd, &more, 1, st.st_size) != 0) source.size = UINT64_MAX;
  return 0;
}

RewriteTarget::~RewriteTarget() {
  if (fd_ >= 0) ::close(fd_);
  if (!name_.empty()) ::unlink(name_.c_str());
}

int RewriteTarget::Open(const std::string& path) {
  real_ = RealPath(path);
  if (real_.empty()) return error_ = posix::WriteErrorNumber(errno);
  FreshFile fresh;
  if (const int error = MakeNew(real_, fresh); error != 0) {
    return error_ = posix::WriteErrorNumber(error);
  }
  fd_ = fresh.fd.Release();
  name_ = std::move(fresh.name);
  buffer_.reserve(kChunk);
  return 0;
}

int RewriteTarget::OpenIn(const std::string& directory) {
  FreshFile fresh;
  if (const int error = MakeNew(directory + "/kelvcook", fresh); error != 0) {
    return error_ = posix::WriteErrorNumber(error);
  }
  fd_ = fresh.fd.Release();
  name_ = std::move(fresh.name);
  buffer_.reserve(kChunk);
  return 0;
}

int RewriteTarget::Add(std::string_view bytes) {
  if (error_ != 0) return error_;
  if (fd_ < 0) return error_ = err::kDeviceIoError;
  buffer_ += bytes;
  size_ += bytes.size();
  return buffer_.size() >= kChunk ? Flush() : 0;
}

int RewriteTarget::Flush() {
  if (error_ != 0 || buffer_.empty()) return error_;
  const uint64_t at = size_ - buffer_.size();
  const posix::HoldFileSizeSignal holdFileSizeSignal;
  error_ = posix::WriteAt(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(at));
  buffer_.clear();
  return error_;
}

int RewriteTarget::Read(uint64_t offset, size_t size, std::string& bytes) {
  if (offset + size > size_) return err::kDeviceIoError;
  if (const int error = Flush(); error != 0) return error;
  bytes.resize(size);
  if (posix::ReadAt(fd_, bytes.data(), size, static_cast<off_t>(offset)) !=
      static_cast<ssize_t>(size)) {
    return err::kDeviceIoError;
  }
  return 0;
}

RewriteResult MenuRewriter::Rewrite(const MenuPath& menuPath, std::string_view expected,
                                    std::string_view bytes) {
  Reached(Step::Streamed);
  return UnderLockOfNamedFile(
      menuPath, lockTimeoutMs_, [](const std::string&) { return std::optional<RewriteResult>(); },
      [&](int fd, const std::string& path) { return RewriteLocked(fd, path, expected, bytes); });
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

  FreshFile fresh;
  if (const int error = WriteFresh(path, bytes, st.st_mode, fresh); error != 0) {
    return RewriteResult::Failed(error);
  }
  Reached(Step::NewWritten);
  return PutInPlace(fd, path, fresh, st.st_mode);
}

RewriteResult MenuRewriter::Commit(const MenuPath& menuPath, RewriteTarget& target,
                                   const RewriteSource& source, const Grown& grown) {
  Reached(Step::Streamed);
  if (const int error = target.Flush(); error != 0) return RewriteResult::Failed(error);
  // Synced before the lock, so that the saves of running programs wait only for the check of
  // the old file and the renames (the sync under the lock then has only what was taken on).
  if (const int error = posix::SyncFile(target.fd_); error != 0) {
    return RewriteResult::Failed(error);
  }
  return UnderLockOfNamedFile(
      menuPath, lockTimeoutMs_,
      [&](const std::string& path) {
        // The new file was made beside another file: the links lead elsewhere now.
        return path != target.real_ ? std::optional(RewriteResult::Changed()) : std::nullopt;
      },
      [&](int fd, const std::string&) { return CommitLocked(fd, target, source, grown); });
}

RewriteResult MenuRewriter::CommitLocked(int fd, RewriteTarget& target, const RewriteSource& source,
                                         const Grown& grown) {
  const posix::HoldFileSizeSignal holdFileSizeSignal;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FailedWithErrno(errno);
  const auto size = static_cast<uint64_t>(st.st_size);
  if (st.st_dev != source.device || st.st_ino != source.inode || size < source.size) {
    return RewriteResult::Changed();
  }
  if (size > source.size && !grown) return RewriteResult::Changed();
  // The bytes the new ones were made from, read again under the lock.
  Digest digest;
  if (const int error = DigestOf(fd, source.size, digest); error != 0) {
    return RewriteResult::Failed(error);
  }
  if (digest != source.digest) return RewriteResult::Changed();
  Reached(Step::Locked);
  if (size > source.size) {
    if (!grown(fd, source.size, size, target)) return RewriteResult::Changed();
    if (const int error = target.Flush(); error != 0) return RewriteResult::Failed(error);
  }

  int error = 0;
  if (::fchmod(target.fd_, st.st_mode & 07777) != 0) error = posix::WriteErrorNumber(errno);
  if (error == 0) error = posix::SyncFile(target.fd_);
  FreshFile fresh;
  fresh.fd.Reset(std::exchange(target.fd_, -1));
  fresh.name = std::exchange(target.name_, std::string());
  // A named one is closed now, as WriteFresh closes it; an unnamed one stays open to be named.
  if (error == 0 && !fresh.Unnamed()) {
    if (const int closeErrno = fresh.fd.Close(); closeErrno != 0) {
      error = posix::WriteErrorNumber(closeErrno);
    }
  }
  if (error != 0) {
    fresh.Remove();
    return RewriteResult::Failed(error);
  }
  Reached(Step::NewWritten);
  return PutInPlace(fd, target.real_, fresh, st.st_mode);
}

RewriteResult MenuRewriter::PutInPlace(int fd, const std::string& path, FreshFile& fresh,
                                       mode_t mode) {
  // The old file under its second name: a link made under a fresh name and renamed over the
  // last one, so that the backup is always whole; a copy where the file system has no links.
  const std::string backup = BackupPath(path);
  std::string keep = backup + ".new";
  ::unlink(keep.c_str());
  int error = 0;
  if (::link(path.c_str(), keep.c_str()) != 0) {
    struct stat st {};
    FreshFile copy;
    if (::fstat(fd, &st) != 0) {
      error = posix::WriteErrorNumber(errno);
    } else {
      error = WriteFresh(path, mode, copy, [&](int to) {
        return CopyBytes(fd, to, static_cast<uint64_t>(st.st_size));
      });
    }
    if (error == 0) {
      if (const int renameErrno = RenameOver(copy, backup); renameErrno != 0) {
        error = posix::WriteErrorNumber(renameErrno);
      }
    }
  } else if (::rename(keep.c_str(), backup.c_str()) != 0) {
    error = posix::WriteErrorNumber(errno);
    ::unlink(keep.c_str());
  }
  if (error != 0) {
    fresh.Remove();
    return RewriteResult::Failed(error);
  }
  Reached(Step::BackupKept);

  if (const int renameErrno = RenameOver(fresh, path); renameErrno != 0) {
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
