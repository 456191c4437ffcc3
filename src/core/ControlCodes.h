// The control codes of the PC character set that the program gives a meaning to, named once:
// what the display acts on when one is written, what the printer and the print service lay out,
// what the keyboard and the line editor take, and the menu file's end of data.
#pragma once

#include <cstdint>

namespace kc::ctl {

constexpr uint8_t kCtrlC = 3;  // ends a line input and the program
constexpr uint8_t kBell = 7;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;  // also Ctrl+Enter in a line input
constexpr uint8_t kHome = 11;      // the display: the cursor to the window's top left
constexpr uint8_t kFormFeed = 12;  // the printer: a new page; the display: clears the window
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kCtrlT = 20;
constexpr uint8_t kCtrlZ = 26;  // ends the data of the menu file
constexpr uint8_t kEscape = 27;
constexpr uint8_t kCursorRight = 28;  // the display's cursor moves
constexpr uint8_t kCursorLeft = 29;
constexpr uint8_t kCursorUp = 30;
constexpr uint8_t kCursorDown = 31;
constexpr uint8_t kQuote = 34;  // the double quote that delimits a text in the menu file

}  // namespace kc::ctl
