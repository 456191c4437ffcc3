// What a reader makes of a menu file and what is wrong with it, with byte offsets, and a mended
// copy for the faults a hand edit leaves behind.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/MenuReading.h"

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
// The same from the end of the reading alone; scanned is told, as the scan goes, the offset up
// to which the bytes have been looked at (those before it are looked at again only for the
// first finding of a kind), so that the caller can let go of them.
std::vector<Finding> CheckMenuBytes(std::string_view bytes, const ReadingEnd& reading,
                                    const std::function<void(size_t)>& scanned = {});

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

// The same, the mended bytes handed to write as they are made; scanned is told, as the repair
// goes, the offset up to which the bytes have been looked at (as for CheckMenuBytes).
struct RepairSummary {
  std::vector<Finding> mends;
  size_t menus = 0;
};
RepairSummary RepairMenuInto(std::string_view bytes,
                             const std::function<void(std::string_view)>& write,
                             const std::function<void(size_t)>& scanned = {});

// The mended bytes alone.
std::string RepairMenuBytes(std::string_view bytes);

}  // namespace kc::cli
