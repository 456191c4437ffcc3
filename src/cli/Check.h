// What a reader makes of a menu file and what is wrong with it, with byte offsets, and a mended
// copy for the faults a hand edit leaves behind.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/MenuReading.h"
#include "menufile/PosixFile.h"

namespace kc::cli {

struct Finding {
  size_t offset = 0;  // the byte the finding is about
  std::string text;   // UTF-8
};

// The faults of the file's bytes: a UTF-8 byte order mark at its start, LF-only and CR-only line
// ends (a line end inside a quoted text is part of the text, as the program reads it), UTF-8 and
// Windows-1252 (Latin-1) text, a Ctrl-Z with data behind it, lines with a stray double quote, items
// over 32,767 bytes; and, from reading (the menus as the program reads them, and the error that
// ended that reading), a last menu without its terminator.
std::vector<Finding> CheckMenuBytes(std::string_view bytes, const MenuList& reading);

// What CheckMenuBytes needs of the reading: how it ended, not its menus.
struct ReadingEnd {
  size_t menus = 0;        // the menus read, the one an error stopped in included
  int error = 0;           // the error that ended the reading, 0 when there was none
  std::string lastTitle;   // the last menu's title
  bool firstEmpty = true;  // whether the first menu has no lines
};
ReadingEnd EndOfReading(const MenuList& reading);
// The same from the end of the reading alone.
std::vector<Finding> CheckMenuBytes(std::string_view bytes, const ReadingEnd& reading);

// CheckMenuBytes of bytes handed over a block at a time, in their order and in blocks of any
// size, so that a file of any size is checked holding little of it: Finish says what
// CheckMenuBytes says of all of them together.
class MenuByteCheck {
 public:
  explicit MenuByteCheck(ReadingEnd reading);
  void Add(std::string_view block);
  std::vector<Finding> Finish();

 private:
  void ScanPart(bool last);

  ReadingEnd reading_;
  std::vector<Finding> findings_;
  std::string part_;                       // the bytes not scanned yet, from the start of an item
  size_t partOffset_ = 0;                  // the offset of part_'s first byte in the file
  size_t nextScan_ = 0;                    // part_ is scanned again once it holds this many bytes
  size_t total_ = 0;                       // the bytes handed over
  size_t ctrlZ_ = std::string_view::npos;  // the first Ctrl-Z: the end of the data
  bool behindCtrlZ_ = false;               // a byte other than Ctrl-Z after it
  bool started_ = false;                   // the byte order mark looked for
  // The scan's counts, and what the findings quote of the first of a kind.
  size_t lfOnly_ = 0, crOnly_ = 0, firstLf_ = std::string_view::npos,
         firstCr_ = std::string_view::npos;
  size_t utf8Count_ = 0, firstUtf8_ = 0, latinCount_ = 0, firstLatin_ = 0;
  size_t strayCount_ = 0, firstStray_ = 0, longCount_ = 0, firstLong_ = 0, longMenu_ = 0;
  std::string utf8Char_;  // the first UTF-8 character's bytes
  char latinByte_ = 0;    // the first Windows-1252 byte
  size_t menu_ = 0;
  bool open_ = false;
};

// The menu file at path checked as CheckMenuBytes checks its bytes, read a block at a time
// (read(2), nothing mapped): only as many bytes as it held when it was opened are read, so that
// what another program appends meanwhile is left for the next check. false with the reason when
// it cannot be read, or when it became shorter while it was read (another program cut it).
bool CheckMenuFile(const std::string& path, const ReadingEnd& reading,
                   std::vector<Finding>& findings, std::string& reason);
// The bytes of a file as they stood when it was opened, read a block at a time (read(2),
// nothing mapped), so that a file cut shorter meanwhile by another program is said, never a
// crash. A file that is not a plain file is read whole, or refused, as ReadWholeFile does.
class CommittedFile {
 public:
  // Opens path; with lockWaitMs >= 0 its size is taken under a shared lock waited for that long
  // (a save's append then is either all there or not begun). False with the reason, as
  // ReadWholeFile says it, when the file cannot be read.
  bool Open(const std::string& path, int lockWaitMs, std::string& reason);
  // Hands the bytes to add, in their order. False with the reason when a read fails, or when the
  // file became shorter while it was read (said as "while it was " + doing, again after it).
  bool ReadAll(const std::function<void(std::string_view)>& add, std::string_view doing,
               std::string_view again, std::string& reason);

 private:
  UniqueFd fd_;
  size_t size_ = 0;
  bool whole_ = false;
  std::string bytes_;  // a file read whole
};

// For tests: called between the blocks of a CommittedFile's reading with the offset read up to.
void SetCheckBlockSeam(std::function<void(size_t)> seam);

struct Repair {
  std::string bytes;           // the mended file
  std::vector<Finding> mends;  // what was done, one entry per kind of fault
  size_t menus = 0;            // menus in the mended file
};

// Mends every fault CheckMenuBytes finds, except a file without any menu. Every item is written
// as its text between double quotes and CR LF, as the program reads it; a menu without its
// terminator gets one. Further: a UTF-8 byte order mark at the start is left out; line ends
// outside quotes become CR LF (inside a quoted text they stay the text's own bytes); a line with a
// stray double quote becomes one text, each double quote inside it two apostrophes; the data behind
// a Ctrl-Z is read again as menus of its own; an item over 32,767 bytes is wrapped at spaces into
// lines of the layout's width; UTF-8 and Windows-1252 text becomes code page 437 (StoredText);
// blank lines at the end are left off.
Repair RepairMenu(std::string_view bytes);

// The same, the mended bytes handed to write as they are made.
struct RepairSummary {
  std::vector<Finding> mends;
  size_t menus = 0;
};
RepairSummary RepairMenuInto(std::string_view bytes,
                             const std::function<void(std::string_view)>& write);

// RepairMenuInto of bytes handed over a block at a time, in their order and in blocks of any
// size, so that a file of any size is mended holding little of it (the menu being mended and an
// item cut by a block's end): the mended bytes go to write as they are made, and Finish says
// what RepairMenuInto says of all the bytes together.
class MenuByteRepair {
 public:
  explicit MenuByteRepair(std::function<void(std::string_view)> write);
  void Add(std::string_view block);
  RepairSummary Finish();

 private:
  void ScanPart(bool last);
  void StartSegment(size_t offset);
  void EndSegment();
  void Emit(const Menu& menu);

  std::function<void(std::string_view)> write_;
  RepairSummary repair_;
  std::string out_;                        // the mended bytes of the menu just ended
  std::string part_;                       // the bytes not scanned yet, from the start of an item
  size_t partOffset_ = 0;                  // the offset of part_'s first byte in the file
  size_t nextScan_ = 0;                    // part_ is scanned again once it holds this many bytes
  size_t total_ = 0;                       // the bytes handed over
  bool started_ = false;                   // the byte order mark looked for
  bool inSegment_ = true;                  // in data, not in a run of Ctrl-Z bytes
  size_t bom_ = 0;                         // the byte order mark's bytes
  size_t ctrlZ_ = std::string_view::npos;  // the first Ctrl-Z
  size_t segments_ = 1;                    // the stretches of data between Ctrl-Z runs begun
  // The stretch being read: its menus (the open one included), the open menu, its line ends.
  size_t segmentMenus_ = 0;
  Menu current_;
  bool open_ = false;
  size_t segLfOnly_ = 0, segCrOnly_ = 0, segFirstLf_ = std::string_view::npos,
         segFirstCr_ = std::string_view::npos;
  // What was mended, over all the stretches, and where the first of each kind was.
  size_t lfOnly_ = 0, crOnly_ = 0, firstEnd_ = std::string_view::npos;
  size_t strayCount_ = 0, firstStray_ = std::string_view::npos;
  size_t openCount_ = 0, firstOpen_ = std::string_view::npos;
  size_t wrapped_ = 0, wrappedLines_ = 0, firstWrapped_ = std::string_view::npos;
  size_t converted_[3] = {0, 0, 0};
  size_t firstConverted_[3] = {std::string_view::npos, std::string_view::npos,
                               std::string_view::npos};
  size_t dropped_ = 0, blankTail_ = 0, broughtBack_ = 0;
  std::vector<std::string> terminated_;  // the menus given an end line: number and title
};

// The mended bytes alone.
std::string RepairMenuBytes(std::string_view bytes);

}  // namespace kc::cli
