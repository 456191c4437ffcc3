// The reading half of the menu file: opens it, reads it item by item, and runs the two reading
// patterns, the loading of the title index and the search for a menu. Failures throw Error{n}
// (core/Error.h).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "menufile/ItemReader.h"
#include "menufile/MenuPath.h"
#include "menufile/PosixFile.h"
#include "menufile/ReadingState.h"
#include "menufile/TitleIndex.h"

namespace kc {

class MenuReader {
 public:
  // path: where the file is, asked at every opening; it outlives the reader. pollPoint: called
  // once per pass of the reading loops of LoadTitleIndex and FindMenu. attention: when given
  // (it outlives the reader), the passes call pollPoint only while that flag is up, since then
  // alone it has something to take; a pass with the flag down costs one load.
  MenuReader(const MenuPath& path, std::function<void()> pollPoint,
             const std::atomic<bool>* attention = nullptr);
  ~MenuReader() = default;
  MenuReader(const MenuReader&) = delete;
  MenuReader& operator=(const MenuReader&) = delete;

  void CloseAll();
  void OpenForReading();
  std::string ReadItem() { return items_.ReadItem(); }
  void ReadItemInto(std::string& value) { items_.ReadItemInto(value); }
  bool AtEndOfData() { return items_.AtEndOfData(); }
  void SkipMenu() { items_.SkipMenu(); }
  bool SkipCommonMenu(std::string_view& bytes) { return items_.SkipCommonMenu(bytes); }
  bool IsOpen() const { return static_cast<bool>(fd_); }
  uint64_t ReadOffset() const { return items_.Offset(); }  // where the next item begins
  void SetLockTimeoutMs(int timeoutMs) {
    lockTimeoutMs_ = timeoutMs;
    items_.SetLockTimeoutMs(timeoutMs);
  }
  // How the lock waits let time pass (posix::LockPause); empty: the system's sleep.
  void SetLockPause(posix::LockPause pause) {
    lockPause_ = pause;
    items_.SetLockPause(std::move(pause));
  }

  // Pattern 1: fills titles 1..count. Errors end the loading with the count reached and are
  // rethrown to the caller (the start-up handler takes them). A menu is counted only once the
  // reading can go on: the count waits for another program's lock, and is not raised for a
  // title that the lock kept from being read.
  void LoadTitleIndex(TitleIndex& titles, double& menuCount);
  // Where the last LoadTitleIndex stood at the end of the data, when it ended there after a
  // menu's terminator and its separator (ReadingState.h); not taken otherwise.
  const ReadingState& EndState() const { return endState_; }
  // Pattern 2: true when positioned in front of menu `reference`'s title (file left open);
  // false, file closed, when the data ends right after a skipped menu's title.
  bool FindMenu(double reference);

 private:
  void Poll() const {
    if (attention_->load(std::memory_order_acquire)) pollPoint_();
  }
  void TakeEndState(size_t menus);

  const MenuPath& path_;
  std::function<void()> pollPoint_;
  // The flag Poll looks at: the caller's, or one always up (a poll point without a flag) or
  // always down (none).
  const std::atomic<bool>* attention_;
  UniqueFd fd_;
  int lockTimeoutMs_ = 5000;
  posix::LockPause lockPause_;
  ItemReader items_{ItemReader::Locking::SharedPerBlock};
  ReadingState endState_;
};

}  // namespace kc
