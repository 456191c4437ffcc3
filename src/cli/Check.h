// What a reader makes of a menu file and what is wrong with it, with byte offsets, and a mended
// copy for the faults a hand edit leaves behind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/MenuReading.h"

namespace kc::cli {

struct Finding {
  size_t offset = 0;  // the byte the finding is about
  std::string text;   // UTF-8
};

// The faults of the file's bytes: LF-only and CR-only line ends, UTF-8 text, a Ctrl-Z with data
// behind it, lines with a stray double quote; and, from reading (the menus as the program reads
// them, and the error that ended that reading), a last menu without its terminator.
std::vector<Finding> CheckMenuBytes(std::string_view bytes, const MenuList& reading);

// A mended copy: before the first Ctrl-Z every line end becomes CR LF, lines of UTF-8 text are
// turned back into code page 437, blank lines at the end are left off and a terminator is added
// when the last menu has none. From the Ctrl-Z on the bytes stay as they are.
std::string RepairMenuBytes(std::string_view bytes);

}  // namespace kc::cli
