// Replacing the whole menu file: under the same exclusive lock as a save, the new bytes go into a
// file beside the old one, are synced, and are renamed over the path; the old file stays as
// KelvCook.Txt~. At every moment the path names either the old file or the new one, whole. A
// program that waits for the lock meanwhile finds that the path names another file once it has
// the lock, and opens the path again. Nothing throws: the caller decides how to report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "menufile/MenuPath.h"

namespace kc {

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

class MenuRewriter {
 public:
  // The points between the steps of a rewrite, for tests that stop a rewrite there.
  enum class Step : uint8_t {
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

  // How long a rewrite waits for another program's lock before it gives up with "Permission
  // denied".
  void SetLockTimeoutMs(int timeoutMs) { lockTimeoutMs_ = timeoutMs; }
  // Called at every step (tests only).
  void SetStepHook(std::function<void(Step)> hook) { stepHook_ = std::move(hook); }

 private:
  RewriteResult RewriteLocked(int fd, const std::string& path, std::string_view expected,
                              std::string_view bytes);
  void Reached(Step step) const {
    if (stepHook_) stepHook_(step);
  }

  int lockTimeoutMs_ = 5000;
  std::function<void(Step)> stepHook_;
};

}  // namespace kc
