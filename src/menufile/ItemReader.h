// The item rules of KelvCook.Txt over an open descriptor that stays its caller's: the bytes split
// into items at commas and line ends outside quotes, a Ctrl-Z or the end of the bytes ends the
// data. Read in blocks, raw bytes, no text translation. Failures throw Error{n} (core/Error.h).
//
// The menu file's reader reads through one, each block under a shared lock; the append scans its
// own locked descriptor with another, to find where the data ends and what completes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "menufile/ItemScan.h"

namespace kc {

class ItemReader {
 public:
  static constexpr size_t kMaxItem = 32767;
  // The file is read in blocks of this many bytes.
  static constexpr size_t kBlockSize = size_t{64} * 1024;

  // How a block is kept from holding part of another program's append, which writes under an
  // exclusive lock.
  enum class Locking : uint8_t {
    SharedPerBlock,  // each block is read under a shared lock of its own
    HeldByCaller,    // the caller holds the exclusive lock all along (the append itself)
  };

  // How the last item read ended, for completing a damaged end of data.
  enum class ItemEnd : uint8_t {
    Separator,   // at a comma or a line end, which was consumed
    AfterQuote,  // a quoted item's closing quote, with no comma or line end after it
    InQuotes,    // the end of data inside a quoted item
    InUnquoted,  // the end of data inside an unquoted item
    AfterLoneLf  // the same, right after a dropped LF (a CR there would be dropped as well)
  };

  // How a block's bytes are scanned: with the widest vectors the processor has, or (tests) with
  // narrower ones or none, for the machines that lack them. A width the processor lacks is
  // scanned with the next narrower one it has.
  enum class Marking : uint8_t { Widest, Avx512, Avx2, Sse2, Plain };

  explicit ItemReader(Locking locking) : locking_(locking) { SetMarking(Marking::Widest); }
  void SetMarking(Marking marking);

  // Reads fd from its current offset on, as a file just opened. The descriptor stays the
  // caller's, who closes it after Stop.
  void Start(int fd);
  // Lets go of the descriptor: reading is at the end of data until the next Start. The buffer
  // stays for the next file.
  void Stop();
  // How long a block's shared lock waits for another program's exclusive one before the read
  // gives up with "Permission denied".
  void SetLockTimeoutMs(int timeoutMs) { lockTimeoutMs_ = timeoutMs; }
  // How those waits let time pass (posix::LockPause); empty: the system's sleep.
  void SetLockPause(std::function<long(long)> pause) { lockPause_ = std::move(pause); }
  // The opening has waited out the lock time already: the next block's lock is tried once more
  // without a second wait.
  void MarkLockWaitedOut() { lockWaitedOut_ = true; }

  std::string ReadItem();
  void ReadItemInto(std::string& value);  // ReadItem into a reused string
  // Reads the next item, copying nothing in the common case: the value points into the buffer,
  // or into the reader's own scratch text, until the next read.
  std::string_view ReadItemView();
  bool AtEndOfData();
  void SkipMenu();
  // When the rest of the menu, from the read position to the end of its terminator line, is all
  // common lines (`"TEXT"` CR LF, TEXT without a double quote, a zero byte or a Ctrl-Z) lying in
  // the block at hand: skips it as SkipMenu would and gives its bytes, which stay valid until the
  // next read. Otherwise reads nothing and returns false.
  bool SkipCommonMenu(std::string_view& bytes);

  ItemEnd LastItemEnd() const { return itemEnd_; }
  // Bytes read from the descriptor that no item has consumed yet.
  size_t BufferedBytes() const { return size_ - pos_; }
  // The offset in the file of the next byte to be read (a menu's start, read between menus).
  uint64_t Offset() const { return readTo_ - (size_ - pos_); }

 private:
  bool FillBuffer();   // reads the next block; false at the end of the file
  int PeekByte();      // next byte of data, or -1 at the end of data (end of file or Ctrl-Z)
  int PeekItemByte();  // as PeekByte, dropping zero bytes on the way
  void Advance() { ++pos_; }

  // The common item, a quoted value followed by a line end or a comma, when it lies wholly in
  // the buffer with no zero byte, no Ctrl-Z and no more than kMaxItem bytes: consumes it and
  // returns its value, which points into the buffer until the next read. Otherwise consumes
  // nothing and returns false, and the item is read the general way.
  bool TakeSimpleItem(std::string_view& value);
  // The position of the first byte from `from` on that may end a quoted value (a double quote,
  // a zero byte, a Ctrl-Z) within the next 64 bytes at least; SIZE_MAX when there is none there.
  size_t NextQuoteEnd(size_t from) const;
  // The fast way over the common lines of a menu: from `at`, a double quote that begins an item,
  // the lines `"TEXT"` CR LF (TEXT without a double quote, CR, LF, a zero byte or a Ctrl-Z) are
  // checked 64 bytes at a time on the raw bytes, up to the terminator line `"**"` CR LF. True
  // when that line was reached: `at` is the byte after it. False when something else comes
  // first (or the block ends): `at` is a verified item start at or after where it was, from
  // which the lines are read one by one (menufile/ItemScan.h).
  bool SkipCommonLines(size_t& at) const;
  // Reads the next item and tells whether it is the menu terminator, copying nothing in the
  // common case.
  bool ReadItemIsTerminator();
  void ReadQuoted(std::string& value);
  void ReadUnquoted(std::string& value);

  Locking locking_;
  itemscan::Width wanted_ = itemscan::Width::Avx512;  // the width SetMarking asked for
  itemscan::Width width_ = itemscan::Width::Plain;    // the one used, chosen at the first block
  bool widthChosen_ = false;
  int lockTimeoutMs_ = 5000;
  std::function<long(long)> lockPause_;
  bool lockWaitedOut_ = false;
  int fd_ = -1;
  // The block, then itemscan::kPadding bytes that the scans may load but never count.
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;       // read position inside buffer_
  size_t size_ = 0;      // valid bytes in buffer_
  uint64_t readTo_ = 0;  // the file offset after the bytes read into buffer_
  bool eof_ = false;
  ItemEnd itemEnd_ = ItemEnd::Separator;
  std::string scratch_;  // items read the general way before they are kept or compared
};

}  // namespace kc
