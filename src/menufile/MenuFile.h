// MenuFile: the bytes of KelvCook.Txt. Reading splits the file into items at commas and line
// ends outside quotes; a Ctrl-Z or the end of the bytes ends the data. Writing appends one whole
// menu (or several) behind the last one, under an exclusive lock, so that saves from several
// programs at once never mix. Raw bytes, no text translation. Failures throw Error{n}
// (core/Error.h), except the appends, whose caller decides how to report them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "menufile/UniqueFd.h"

namespace kc {

// A 1-based array of texts that grows as entries are written, so no count of menus or lines can
// run past its end. Entries never written read as empty.
class TextArray {
 public:
  std::string& At(size_t index);               // index >= 1; grows as needed
  const std::string& Get(size_t index) const;  // empty beyond the written entries
  size_t Size() const { return items_.size(); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::string> items_;  // items_[0] is entry 1
};

// The title index: a 1-based array of titles kept in one arena of bytes, with one packed entry
// (offset and length) per title, so a large index costs little more than the titles' own bytes.
// Setting an entry that exists already appends the new text and leaves the old bytes unused.
class TitleIndex {
 public:
  TitleIndex() = default;
  ~TitleIndex() = default;
  TitleIndex(const TitleIndex& other);
  TitleIndex& operator=(const TitleIndex& other);
  TitleIndex(TitleIndex&&) noexcept = default;
  TitleIndex& operator=(TitleIndex&&) noexcept = default;

  void Set(size_t index, std::string_view text);  // index >= 1; grows as needed
  std::string_view Get(size_t index) const;       // empty beyond the written entries
  size_t Size() const { return count_; }
  void Clear();
  // Gives back the room that growing left unused.
  void ShrinkToFit() noexcept;
  // The bytes the index holds, entries and arena.
  size_t MemoryBytes() const;

 private:
  // Bytes that grow by doubling. A large block is mapped memory of its own (huge pages where the
  // system gives them), grown by remapping its pages instead of copying them.
  class Bytes {
   public:
    Bytes() = default;
    ~Bytes() { Release(); }
    Bytes(Bytes&& other) noexcept;
    Bytes& operator=(Bytes&& other) noexcept;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    char* Data() const { return data_; }
    size_t Capacity() const { return capacity_; }
    void Reserve(size_t wanted);        // room for at least wanted bytes; keeps the contents
    void Shrink(size_t keep) noexcept;  // room for exactly keep bytes (a page more when mapped)

   private:
    void Release() noexcept;
    char* data_ = nullptr;
    size_t capacity_ = 0;
    bool mapped_ = false;
  };
  // An entry: the offset in the arena shifted left by 16 bits, or-ed with the length. Titles are
  // at most 32,767 bytes, so the length fits the low 16 bits.
  static constexpr int kLengthBits = 16;
  uint64_t* Entries() const { return reinterpret_cast<uint64_t*>(entries_.Data()); }
  Bytes entries_;  // uint64_t values, the first for entry 1
  Bytes arena_;
  size_t count_ = 0;      // entries in use
  size_t arenaUsed_ = 0;  // bytes of the arena in use
};

class MenuFile {
 public:
  static constexpr std::string_view kFileName = "KelvCook.Txt";
  static constexpr size_t kMaxItem = 32767;
  // The file is read in blocks of this many bytes.
  static constexpr size_t kBlockSize = size_t{64} * 1024;

  // What an append returns besides 0 and the error numbers: damage of the file that no append
  // can complete, since everything written behind it would stay unread.
  static constexpr int kEndHiddenByCtrlZ = -1;  // a Ctrl-Z more than 128 bytes before the end
  static constexpr int kItemTooLong = -2;       // an item longer than kMaxItem stops every reader
  // The short reason shown for a failed append: the error's text or the damage.
  static std::string_view AppendFailureText(int result);

  // directory: where the menu file lives ("." for the current directory; tests pass a temporary
  // one). pollPoint: called once per pass of the reading loops of LoadTitleIndex and FindMenu.
  explicit MenuFile(std::string directory = ".", std::function<void()> pollPoint = {});
  ~MenuFile();
  MenuFile(const MenuFile&) = delete;
  MenuFile& operator=(const MenuFile&) = delete;

  void CloseAll();
  void OpenForReading();
  std::string ReadItem();
  bool AtEndOfData();
  void SkipMenu();
  bool IsOpen() const { return fd_ >= 0; }

  // The bytes of one menu in the line layout: each text between double quotes and followed by
  // CR LF, the title first; the last line is the terminator "**".
  static std::string MenuBytes(std::string_view title, const std::vector<std::string>& lines);

  // Appends the title and lines (the last of them "**") in the line layout, creating the file
  // when the existence probe fails. Returns 0 on success, an error number, or one of the damage
  // results above; on failure the file is exactly as it was before the call (or absent, if it
  // was absent).
  int AppendMenu(std::string_view title, const std::vector<std::string>& lines);
  // Appends several whole menus (each as MenuBytes gives it) with one write: all of them or, on
  // failure, none. When the file's data does not end where a menu ends (a line without its line
  // end, an open quote, a menu without its terminator), the same write first adds the bytes that
  // complete it, so that every menu before reads as it did and the new ones read as themselves.
  int AppendMenus(const std::vector<std::string>& menus);

  // How long an append or a read waits for another program's lock on the file before it gives
  // up with "Permission denied".
  void SetLockTimeoutMs(int timeoutMs) { lockTimeoutMs_ = timeoutMs; }

  // Pattern 1: fills titles 1..count. Errors end the loading with the count reached and are
  // rethrown to the caller (the start-up handler takes them).
  void LoadTitleIndex(TitleIndex& titles, double& menuCount);
  // Pattern 2: true when positioned in front of menu `reference`'s title (file left open);
  // false, file closed, when the data ends right after a skipped menu's title.
  bool FindMenu(double reference);

  // The path of the file that OpenForReading would open: the exact name when it exists, else a
  // name that differs only in letter case, else the exact name.
  std::string ResolvePath() const;
  // Uses this path as it stands for the menu file from now on (no search by letter case): for
  // a file the user names.
  void UseExactPath(std::string path) { exactPath_ = std::move(path); }

 private:
  bool FillBuffer();   // reads the next block; false at the end of the file
  int PeekByte();      // next byte of data, or -1 at the end of data (end of file or Ctrl-Z)
  int PeekItemByte();  // as PeekByte, dropping zero bytes on the way
  void Advance() { ++pos_; }
  void Poll() const {
    if (pollPoint_) pollPoint_();
  }

  void OpenPath(const std::string& path);  // OpenForReading without the CloseAll and the lookup
  void ReadItemInto(std::string& value);   // ReadItem into a reused string
  // The common item, a quoted value followed by a line end or a comma, when it lies wholly in
  // the buffer with no zero byte, no Ctrl-Z and no more than kMaxItem bytes: consumes it and
  // returns its value, which points into the buffer until the next read. Otherwise consumes
  // nothing and returns false, and the item is read the general way.
  bool TakeSimpleItem(std::string_view& value);
  // The position of the first byte from `from` on that may end a quoted value (a double quote,
  // a zero byte, a Ctrl-Z) within the next 64 bytes at least; SIZE_MAX when there is none there.
  size_t NextQuoteEnd(size_t from) const;
  // Reads the next item and tells whether it is the menu terminator, copying nothing in the
  // common case.
  bool ReadItemIsTerminator();
  void ReadQuoted(std::string& value);
  void ReadUnquoted(std::string& value);

  // How the last item read ended, for completing a damaged end of data.
  enum class ItemEnd : uint8_t {
    Separator,   // at a comma or a line end, which was consumed
    AfterQuote,  // a quoted item's closing quote, with no comma or line end after it
    InQuotes,    // the end of data inside a quoted item
    InUnquoted,  // the end of data inside an unquoted item
    AfterLoneLf  // the same, right after a dropped LF (a CR there would be dropped as well)
  };
  struct DataEnd;
  int AppendLocked(UniqueFd& fd, const std::string& bytes, bool created, const std::string& path);
  int ScanDataEnd(int fd, DataEnd& end);

  std::string directory_;
  std::string exactPath_;  // when set, the menu file's path
  std::function<void()> pollPoint_;
  int fd_ = -1;
  std::string openPath_;  // the path the file was last opened for reading from
  std::vector<uint8_t> buffer_;
  std::vector<uint64_t> quoteEnds_;  // a bit for each byte of buffer_ where a quoted value ends
  size_t pos_ = 0;                   // read position inside buffer_
  size_t size_ = 0;                  // valid bytes in buffer_
  bool eof_ = false;
  ItemEnd itemEnd_ = ItemEnd::Separator;
  bool holdsWriteLock_ = false;  // reading through the append's own locked descriptor
  int lockTimeoutMs_ = 5000;
  std::string scratch_;  // items read the general way before they are kept or compared
};

}  // namespace kc
