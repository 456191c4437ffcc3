// What the terminal must offer for the program, and what it says when it falls short: the checks
// behind the refusal at start and the message shown while the terminal is too small. Pure
// functions of what the terminal description and the terminal report, tested from tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kc {

// What is known of the terminal before curses takes it over.
struct TerminalFacts {
  bool described = true;         // its TERM has a terminal description
  bool hardcopy = false;         // prints on paper (hc)
  bool generic = false;          // a generic type such as dumb (gn)
  bool cursorAddressing = true;  // can move the cursor to a cell (cup)
  int height = 25;               // its size in rows and columns; 0 when unknown
  int width = 80;
  // The size came from the terminal (a window that can be made larger), not from the description.
  bool sizeReported = true;
};

// Reads the terminal description of TERM and the window size of standard output, sending
// nothing to the terminal. Call before curses starts.
TerminalFacts ReadTerminalFacts();

// The one line that says what the terminal lacks, or the empty text when it will do.
std::string TerminalShortcoming(const TerminalFacts& facts, std::string_view term);

// The message shown while a terminal of width x height is smaller than 80 x 25, broken into
// lines that fit the width (words longer than the width are cut) and no more lines than its height.
std::vector<std::string> TooSmallMessage(int width, int height);

}  // namespace kc
