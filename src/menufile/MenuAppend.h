// The appending half of the menu file: one whole menu (or several) written behind the last one,
// under an exclusive lock, so that saves from several programs at once never mix. The file is
// read through first, with the item rules, to find where its data ends and what completes a
// damaged end; a failed write is undone. Nothing throws: the caller decides how to report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "menufile/ItemReader.h"
#include "menufile/MenuPath.h"
#include "menufile/PosixFile.h"

namespace kc {

enum class AppendStatus : uint8_t {
  Ok,
  Failed,  // a system call failed; the result's error number says how
  // Damage of the file that no append can complete, since everything written behind it would
  // stay unread:
  EndHiddenByCtrlZ,  // a Ctrl-Z more than 128 bytes before the end
  ItemTooLong,       // an item longer than ItemReader::kMaxItem stops every reader
};

// What an append did. On anything but Ok the file is exactly as it was before the call (or
// absent, if it was absent).
struct AppendResult {
  AppendStatus status = AppendStatus::Ok;
  int error = 0;  // the error number (core/Error.h), when Failed

  static constexpr AppendResult Ok() { return {}; }
  static constexpr AppendResult Failed(int error) { return {AppendStatus::Failed, error}; }
  static constexpr AppendResult EndHiddenByCtrlZ() { return {AppendStatus::EndHiddenByCtrlZ, 0}; }
  static constexpr AppendResult ItemTooLong() { return {AppendStatus::ItemTooLong, 0}; }

  constexpr bool IsOk() const { return status == AppendStatus::Ok; }
  // The short reason shown for a failed append: the error's text or the damage. Empty for Ok.
  std::string_view Text() const;

  bool operator==(const AppendResult&) const = default;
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
  // created. When the file's data does not end where a menu ends (a line without its line end,
  // an open quote, a menu without its terminator), the same write first adds the bytes that
  // complete it, so that every menu before reads as it did and the new ones read as themselves.
  AppendResult AppendMenus(const MenuPath& path, const std::vector<std::string>& menus);

  // How long an append waits for another program's lock on the file before it gives up with
  // "Permission denied".
  void SetLockTimeoutMs(int timeoutMs) { lockTimeoutMs_ = timeoutMs; }

 private:
  struct DataEnd;
  AppendResult AppendLocked(UniqueFd& file, const std::string& bytes, bool created,
                            const std::string& path);
  AppendResult ScanDataEnd(int fd, DataEnd& end);

  int lockTimeoutMs_ = 5000;
  // Reads the file through the append's own locked descriptor.
  ItemReader items_{ItemReader::Locking::HeldByCaller};
  std::string item_;  // the item last read by the scan
};

}  // namespace kc
