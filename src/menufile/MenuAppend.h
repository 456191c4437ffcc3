// The appending half of the menu file: one whole menu (or several) written behind the last one,
// under an exclusive lock, so that saves from several programs at once never mix. The file is
// read through first, with the item rules, to find where its data ends and what completes a
// damaged end (from a remembered reading state on, where the file still holds what it saw);
// a failed write is undone. Nothing throws: the caller decides how to report.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "menufile/ItemReader.h"
#include "menufile/MenuPath.h"
#include "menufile/PosixFile.h"
#include "menufile/ReadingState.h"

namespace kc {

enum class AppendStatus : uint8_t {
  Ok,
  Failed,  // a system call failed, and the file is as it was; the result's error number says how
  // A system call failed, and so did putting the file back: the file may hold the new menus,
  // whole or in part (a retry may save them twice). The error number is the first failure's.
  FailedMayHold,
  // Damage of the file that no append can complete, since everything written behind it would
  // stay unread:
  EndHiddenByCtrlZ,  // a Ctrl-Z more than 128 bytes before the end
  ItemTooLong,       // an item longer than ItemReader::kMaxItem stops every reader
};

// What an append did. On Failed and the refusals the file is exactly as it was before the call
// (or absent, if it was absent).
struct AppendResult {
  AppendStatus status = AppendStatus::Ok;
  int error = 0;  // the error number (core/Error.h), when Failed or FailedMayHold
  // On Ok: how many menus the file held in front of the new ones, counted under the append's
  // lock as the title list counts them, so the first new menu is number menusBefore + 1.
  size_t menusBefore = 0;

  static constexpr AppendResult Ok(size_t menusBefore = 0) {
    return {AppendStatus::Ok, 0, menusBefore};
  }
  static constexpr AppendResult Failed(int error) { return {AppendStatus::Failed, error, 0}; }
  static constexpr AppendResult FailedMayHold(int error) {
    return {AppendStatus::FailedMayHold, error, 0};
  }
  static constexpr AppendResult EndHiddenByCtrlZ() {
    return {AppendStatus::EndHiddenByCtrlZ, 0, 0};
  }
  static constexpr AppendResult ItemTooLong() { return {AppendStatus::ItemTooLong, 0, 0}; }

  constexpr bool IsOk() const { return status == AppendStatus::Ok; }
  // Whether the failed append may have left its menus in the file.
  constexpr bool MayHoldMenus() const { return status == AppendStatus::FailedMayHold; }
  // The short reason shown for a failed append: the error's text or the damage. Empty for Ok.
  std::string_view Text() const;

  // The outcome: status and error number (where the menus went is no part of it).
  constexpr bool operator==(const AppendResult& other) const {
    return status == other.status && error == other.error;
  }
};

class MenuAppender {
 public:
  MenuAppender() = default;
  ~MenuAppender() = default;
  MenuAppender(const MenuAppender&) = delete;
  MenuAppender& operator=(const MenuAppender&) = delete;

  // The bytes of one menu in the line layout: each text between double quotes and followed by
  // CR LF, the title first; the last line is the terminator "**".
  static std::string MenuBytes(std::string_view title, const std::vector<std::string>& lines);

  // Appends several whole menus (each as MenuBytes gives it) with one write to the menu file at
  // `path`: all of them or, on failure, none. Only a file that cannot be opened for reading is
  // created, and it is made whole under a temporary name and then linked into place, so that no
  // reader ever finds it empty or in part; an existing file is never replaced. When the file's
  // data does not end where a menu ends (a line without its line end, an open quote, a menu
  // without its terminator), the same write first adds the bytes that complete it, so that every
  // menu before reads as it did and the new ones read as themselves.
  AppendResult AppendMenus(const MenuPath& path, const std::vector<std::string>& menus);

  // Appends the whole menus whose bytes (each as MenuBytes gives it) fill the open file
  // `source`, from its start to its end, exactly as AppendMenus appends them: one append under
  // the lock, all of them or none, the file created the same way. The bytes are copied in blocks
  // of 1 MiB, each a Write step, so that no more than a block is held at once.
  AppendResult AppendMenusFrom(const MenuPath& path, int source);

  // What an append would find now, without writing: Ok with the menus the new ones would follow
  // (0 when there is no file), or the refusal or failure the append would give. Reads under a
  // shared lock.
  AppendResult Plan(const MenuPath& path);

  // How long an append waits for another program's lock on the file before it gives up with
  // "Permission denied".
  void SetLockTimeoutMs(int timeoutMs) { lockTimeoutMs_ = timeoutMs; }

  // Where a reading of the file stood at a menu's end (ReadingState.h): the next append or plan
  // reads only what comes after it, where the file still holds what the state saw, else the
  // whole file as without one. Every successful append keeps the state behind its menus; a
  // failed one leaves it as it was.
  void SetReadingState(const ReadingState& state) { state_ = state; }
  const ReadingState& GetReadingState() const { return state_; }

  // The steps of an append, for tests that make one fail or stop there.
  enum class Step : uint8_t {
    Opened,          // the existing file is open, not yet locked
    Write,           // the write of the new bytes
    Sync,            // its fsync
    Close,           // the close
    Truncate,        // putting back: the cut to the old length
    RestoringWrite,  // putting back: the bytes behind a Ctrl-Z
    RestoringSync,   // putting back: the fsync
    NewCreated,      // a new file: made under its temporary name, nothing written yet
    NewWritten,      // a new file: written and synced under its temporary name
    Link,            // a new file: the link of the temporary name to the path
    Rename,          // a new file: the rename in its place, where the file system has no links
    NewLinked,       // a new file: named by the path
  };
  // Called at every step, before its system call (tests only). An errno returned makes that call
  // fail with it, as the system would; 0 lets it run. At Opened, NewCreated, NewWritten and
  // NewLinked nothing fails: the hook may only act there (save from another program, stop).
  void SetStepHook(std::function<int(Step)> hook) { stepHook_ = std::move(hook); }

 private:
  struct DataEnd;
  // The new bytes: held in memory (fd < 0), or the first `size` bytes of the open file fd.
  struct Source {
    std::string_view bytes;
    int fd = -1;
    off_t size = 0;
  };
  // 0, or the errno that the hook makes the step fail with.
  int Fault(Step step) const { return stepHook_ ? stepHook_(step) : 0; }
  AppendResult Append(const MenuPath& path, const Source& bytes);
  AppendResult AppendLocked(UniqueFd& file, const Source& bytes, const std::string& path);
  AppendResult ScanDataEnd(int fd, const ReadingState& state, DataEnd& end);
  AppendResult ScanFrom(int fd, off_t length, const ReadingState& from, DataEnd& end);
  ReadingState StateBehind(int fd, const DataEnd& end);
  int WriteSource(int fd, off_t at, std::string_view before, const Source& source,
                  std::string_view after) const;
  int WriteNewFile(UniqueFd& fd, const Source& bytes) const;
  // Makes the file at path holding bytes, under a temporary name linked into place. Ok, or a
  // failure (the path then as it was); `existed` when a file of that name turned up meanwhile.
  AppendResult CreateWith(const std::string& path, const Source& bytes, bool& existed);
  // Puts the file back as it was before a failed append: true when every step succeeded.
  bool PutBack(int fd, const DataEnd& end, const std::string& saved);

  int lockTimeoutMs_ = 5000;
  std::function<int(Step)> stepHook_;
  // Where the last reading of the file stood at a menu's end, so that the next append reads
  // only what came after it.
  ReadingState state_;
  // Reads the file through the append's own locked descriptor.
  ItemReader items_{ItemReader::Locking::HeldByCaller};
  std::string item_;  // the item last read by the scan
};

}  // namespace kc
