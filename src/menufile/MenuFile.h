// MenuFile: the bytes of KelvCook.Txt. Reading splits the file into items at commas and line
// ends outside quotes; a Ctrl-Z or the end of the bytes ends the data. Writing appends one whole
// menu (or several) behind the last one, under an exclusive lock, so that saves from several
// programs at once never mix. Raw bytes, no text translation. Failures throw Error{n}
// (core/Error.h), except the appends, whose caller decides how to report them.
//
// The menu file as the screens and the commands use it, over its two halves: the reader
// (MenuReader.h, on the item rules of ItemReader.h) and the append (MenuAppend.h), which share
// only where the file is (MenuPath.h) and the POSIX work (PosixFile.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "menufile/ItemReader.h"
#include "menufile/MenuAppend.h"
#include "menufile/MenuPath.h"
#include "menufile/MenuReader.h"
#include "menufile/MenuRewrite.h"
#include "menufile/TitleIndex.h"

namespace kc {

class MenuFile {
 public:
  static constexpr std::string_view kFileName = MenuPath::kFileName;
  static constexpr size_t kMaxItem = ItemReader::kMaxItem;
  // The file is read in blocks of this many bytes.
  static constexpr size_t kBlockSize = ItemReader::kBlockSize;

  // directory: where the menu file lives ("." for the current directory; tests pass a temporary
  // one). pollPoint: called once per pass of the reading loops of LoadTitleIndex and FindMenu;
  // with an attention flag, only at the passes that find it up (MenuReader.h).
  explicit MenuFile(std::string directory = ".", std::function<void()> pollPoint = {},
                    const std::atomic<bool>* attention = nullptr);
  ~MenuFile() = default;
  MenuFile(const MenuFile&) = delete;
  MenuFile& operator=(const MenuFile&) = delete;

  void CloseAll() { reader_.CloseAll(); }
  void OpenForReading() { reader_.OpenForReading(); }
  std::string ReadItem() { return reader_.ReadItem(); }
  void ReadItemInto(std::string& value) { reader_.ReadItemInto(value); }  // into a reused string
  bool AtEndOfData() { return reader_.AtEndOfData(); }
  void SkipMenu() { reader_.SkipMenu(); }
  // The rest of a menu of common lines, skipped, and its bytes (ItemReader::SkipCommonMenu).
  bool SkipCommonMenu(std::string_view& bytes) { return reader_.SkipCommonMenu(bytes); }
  bool IsOpen() const { return reader_.IsOpen(); }
  uint64_t ReadOffset() const { return reader_.ReadOffset(); }  // where the next item begins

  // The bytes of one menu in the line layout: each text between double quotes and followed by
  // CR LF, the title first; the last line is the terminator "**".
  static std::string MenuBytes(std::string_view title, const std::vector<std::string>& lines) {
    return MenuAppender::MenuBytes(title, lines);
  }

  // Appends the title and lines (the last of them "**") in the line layout, creating the file
  // when the existence probe fails. Closes the file for reading first. On anything but Ok (and
  // FailedMayHold, when putting the file back failed too) the file is exactly as it was before
  // the call (or absent, if it was absent).
  AppendResult AppendMenu(std::string_view title, const std::vector<std::string>& lines);
  // Appends several whole menus (each as MenuBytes gives it) with one write: all of them or, on
  // failure, none. When the file's data does not end where a menu ends (a line without its line
  // end, an open quote, a menu without its terminator), the same write first adds the bytes that
  // complete it, so that every menu before reads as it did and the new ones read as themselves.
  AppendResult AppendMenus(const std::vector<std::string>& menus);
  // Appends the whole menus whose bytes fill the open file `source` (each as MenuBytes gives
  // it), as AppendMenus appends them, copying them in blocks so that they need not fit in memory.
  AppendResult AppendMenusFrom(int source) {
    CloseAll();
    return appender_.AppendMenusFrom(path_, source);
  }
  // What an append would find now, without writing: Ok with the number of menus the new ones
  // would follow, or the refusal or failure the append would give (MenuAppend.h).
  AppendResult PlanAppend() {
    CloseAll();
    return appender_.Plan(path_);
  }

  // Puts bytes in place of the whole file, when it still holds exactly `expected` (else
  // Changed), keeping the old file as KelvCook.Txt~ (MenuRewrite.h). Closes the file for
  // reading first. On anything but Ok the file under the path is as it was.
  RewriteResult Rewrite(std::string_view expected, std::string_view bytes);
  // Puts a new file written as it was made in place of the file (MenuRewriter::Commit).
  RewriteResult Commit(RewriteTarget& target, const RewriteSource& source,
                       const MenuRewriter::Grown& grown = {}) {
    CloseAll();
    return rewriter_.Commit(path_, target, source, grown);
  }
  // Where the rewrite keeps the old file.
  std::string BackupPath() const { return MenuRewriter::BackupPath(path_.Resolve()); }

  // How long an append or a read waits for another program's lock on the file before it gives
  // up with "Permission denied".
  void SetLockTimeoutMs(int timeoutMs) {
    reader_.SetLockTimeoutMs(timeoutMs);
    appender_.SetLockTimeoutMs(timeoutMs);
    rewriter_.SetLockTimeoutMs(timeoutMs);
  }
  // Where the next append begins its reading (ReadingState.h; for tests and benchmarks).
  const ReadingState& AppendReadingState() const { return appender_.GetReadingState(); }
  void SetAppendReadingState(const ReadingState& state) { appender_.SetReadingState(state); }
  // Called at every step of an append, and may make it fail there (tests only; MenuAppend.h).
  void SetAppendStepHook(std::function<int(MenuAppender::Step)> hook) {
    appender_.SetStepHook(std::move(hook));
  }
  // How the reading's lock waits let time pass (PosixFile.h): the program's clock instead of
  // the system's, so that a wait takes its poll points and runs on virtual time in tests.
  void SetLockPause(posix::LockPause pause) { reader_.SetLockPause(std::move(pause)); }
  // Called at every step of a rewrite (tests only).
  void SetRewriteStepHook(std::function<void(MenuRewriter::Step)> hook) {
    rewriter_.SetStepHook(std::move(hook));
  }

  // Pattern 1: fills titles 1..count. Errors end the loading with the count reached and are
  // rethrown to the caller (the start-up handler takes them).
  // Where the loading ended at a menu's end, the next append begins its reading.
  void LoadTitleIndex(TitleIndex& titles, double& menuCount) {
    reader_.LoadTitleIndex(titles, menuCount);
    if (reader_.EndState().taken) appender_.SetReadingState(reader_.EndState());
  }
  // Pattern 2: true when positioned in front of menu `reference`'s title (file left open);
  // false, file closed, when the data ends right after a skipped menu's title.
  bool FindMenu(double reference) { return reader_.FindMenu(reference); }

  // The path of the file that OpenForReading would open: the exact name when it exists, else a
  // name that differs only in letter case, else the exact name.
  std::string ResolvePath() const { return path_.Resolve(); }
  // Uses this path as it stands for the menu file from now on (no search by letter case): for
  // a file the user names.
  void UseExactPath(std::string path) { path_.UseExact(std::move(path)); }

 private:
  MenuPath path_;  // before reader_, which keeps a reference to it
  MenuReader reader_;
  MenuAppender appender_;
  MenuRewriter rewriter_;
};

}  // namespace kc
