// Replacing the whole menu file: under the same exclusive lock as a save, the new bytes go into a
// file beside the old one, are synced, and are renamed over the path; the old file stays as
// KelvCook.Txt~. At every moment the path names either the old file or the new one, whole. A
// program that waits for the lock meanwhile finds that the path names another file once it has
// the lock, and opens the path again. Nothing throws: the caller decides how to report.
//
// The new bytes come either whole (Rewrite) or written as they are made into a RewriteTarget
// (Commit), which compares the file under the lock with what they were made from by its identity,
// size and digest, so that neither file is held in memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "menufile/MenuPath.h"

namespace kc {

struct FreshFile;  // a new file being made beside the menu file (MenuRewrite.cpp)

enum class RewriteStatus : uint8_t {
  Ok,
  Failed,   // a system call failed; the result's error number says how
  Changed,  // the file under the lock is not the one the new bytes were made from
};

// What a rewrite did. On anything but Ok the file under the path is exactly as it was.
struct RewriteResult {
  RewriteStatus status = RewriteStatus::Ok;
  int error = 0;  // the error number (core/Error.h), when Failed

  static constexpr RewriteResult Ok() { return {}; }
  static constexpr RewriteResult Failed(int error) { return {RewriteStatus::Failed, error}; }
  static constexpr RewriteResult Changed() { return {RewriteStatus::Changed, 0}; }

  constexpr bool IsOk() const { return status == RewriteStatus::Ok; }
  // The short reason shown for a failed rewrite. Empty for Ok.
  std::string_view Text() const;

  bool operator==(const RewriteResult&) const = default;
};

// A digest of bytes (XXH3, 128 bits), made piece by piece.
struct Digest {
  uint64_t low = 0;
  uint64_t high = 0;
  bool operator==(const Digest&) const = default;
};
class Digester {
 public:
  Digester();
  ~Digester();
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;
  void Add(std::string_view bytes);
  Digest Result() const;

 private:
  void* state_;  // XXH3_state_t
};

// What new bytes were made from: the file's identity, its size and the digest of its bytes.
struct RewriteSource {
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t size = 0;
  Digest digest;
  bool operator==(const RewriteSource&) const = default;
};
// The source as the open file is now, read to its end. 0 or an error number.
int ReadSource(int fd, RewriteSource& source);
// The digest of the first size bytes of an open file. 0, or an error number (a file shorter
// than size is a read error).
int DigestOf(int fd, uint64_t size, Digest& digest);

// The new file, written as it is made beside the file the path leads to: unnamed until a Commit
// puts it in place (a hidden temporary name where the file system has no unnamed files), so that
// nothing is left of it when it is dropped or the program is killed.
class RewriteTarget {
 public:
  RewriteTarget() = default;
  ~RewriteTarget();
  RewriteTarget(const RewriteTarget&) = delete;
  RewriteTarget& operator=(const RewriteTarget&) = delete;

  // Makes the new file beside the file that path (links followed) names. 0 or an error number.
  int Open(const std::string& path);
  // Makes a scratch file in directory instead, which is never put in place.
  int OpenIn(const std::string& directory);
  // Adds bytes at the end (buffered). 0 or an error number; after one, every call fails so.
  int Add(std::string_view bytes);
  // The bytes [offset, offset + size) written so far, into bytes. 0 or an error number.
  int Read(uint64_t offset, size_t size, std::string& bytes);
  uint64_t Size() const { return size_; }

 private:
  friend class MenuRewriter;
  int Flush();

  std::string real_;  // the file the path leads to
  std::string name_;  // the new file's name, empty once it is put in place or removed
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string buffer_;
  int error_ = 0;
};

class MenuRewriter {
 public:
  // The points between the steps of a rewrite, for tests that stop a rewrite there.
  enum class Step : uint8_t {
    Streamed,    // the new bytes are made from the old ones, before the lock
    Locked,      // the old file is locked and read
    NewWritten,  // the new file is written beside it and synced
    BackupKept,  // the old file is also named KelvCook.Txt~
    Renamed,     // the new file is named by the path
    Done,        // the directory is synced
  };

  // The name the old file is kept under: the path with "~" behind it.
  static std::string BackupPath(const std::string& path) { return path + "~"; }

  // Puts bytes in place of the menu file at path, when the file under the lock still holds
  // exactly `expected` (the bytes the new ones were made from); else Changed, and nothing is
  // done. The new file has the old one's permissions. The file must exist.
  RewriteResult Rewrite(const MenuPath& path, std::string_view expected, std::string_view bytes);

  // Takes on, under the lock, the bytes [from, to) that saves added to the file behind those the
  // new ones were made from: the menus in them onto the target, read from fd (the locked file).
  // False when they cannot be so taken (the rewrite is then Changed).
  using Grown = std::function<bool(int fd, uint64_t from, uint64_t to, RewriteTarget& target)>;

  // Puts the target in place of the menu file at path, when the file under the lock is still
  // the source (the same file, size and digest); when it is the source with bytes added behind,
  // grown takes them on first (when given). Else Changed, and nothing is done. The new file has
  // the old one's permissions.
  RewriteResult Commit(const MenuPath& path, RewriteTarget& target, const RewriteSource& source,
                       const Grown& grown = {});

  // How long a rewrite waits for another program's lock before it gives up with "Permission
  // denied".
  void SetLockTimeoutMs(int timeoutMs) { lockTimeoutMs_ = timeoutMs; }
  // Called at every step (tests only).
  void SetStepHook(std::function<void(Step)> hook) { stepHook_ = std::move(hook); }

 private:
  RewriteResult RewriteLocked(int fd, const std::string& path, std::string_view expected,
                              std::string_view bytes);
  RewriteResult CommitLocked(int fd, RewriteTarget& target, const RewriteSource& source,
                             const Grown& grown);
  // The old file kept as the backup, the fresh one renamed over the path, the directory synced.
  RewriteResult PutInPlace(int fd, const std::string& path, FreshFile& fresh, mode_t mode);
  void Reached(Step step) const {
    if (stepHook_) stepHook_(step);
  }

  int lockTimeoutMs_ = 5000;
  std::function<void(Step)> stepHook_;
};

}  // namespace kc
