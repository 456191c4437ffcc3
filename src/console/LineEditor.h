// One line being edited, the heart of ReadLine and ReadNumber: the keys of the line editor, the
// typed text of at most kLineLimit characters, and its cells on the display. The keyboard feeds
// it one key text at a time.
//
// The typed text is laid out cell by cell from its start position, wrapping at column 80; its
// rows follow the window as it scrolls. An input begun on row 25 below the window keeps its first
// row there (row 25 never scrolls); a line end from row 25 goes to the window bottom, so the rest
// of the text goes on inside the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/Display.h"

namespace kc {

class LineEditor {
 public:
  // The text starts at the cursor. forMenuFile: the menu file cannot keep a double quote or a
  // Ctrl-Z inside a line, so a double quote is entered as two apostrophes and Ctrl-Z is refused
  // with the bell.
  LineEditor(Display& display, bool forMenuFile);

  bool InsertMode() const { return insert_; }
  const std::string& Text() const { return text_; }

  // Acts on one key text; returns true once Enter has ended the input. Ctrl+C and Ctrl+Break
  // write "*Break*" and throw BreakJump.
  bool Key(const std::string& key);

 private:
  void ExtendedKey(uint8_t scanCode);
  // Enters one character at the cursor; false when the text is full (the bell rings).
  bool EnterCharacter(uint8_t c);
  // Enters the characters one after the other when they all fit; else rings the bell and enters
  // none.
  void EnterCharacters(std::string_view chars);
  [[noreturn]] void Break();
  // Follows the scrolls of the window made since the last look.
  void FollowScrolls();
  // Where the character at index lies, in cells from column 1 of the text's first row.
  int CellOffset(size_t index) const { return startColumn_ - 1 + static_cast<int>(index); }
  int RowOf(size_t index) const {
    const int line = CellOffset(index) / kColumns;
    return line == 0 ? startRow_ : nextRow_ + line - 1;
  }
  int ColumnOf(size_t index) const { return CellOffset(index) % kColumns + 1; }
  // Scrolls the window until the cell of the index lies on or above its bottom row (or is the
  // first row of an input begun on row 25, below the window).
  void Reveal(size_t index);
  // Redraws the text from index on and blanks the cells up to oldLength that it no longer covers.
  void Redraw(size_t from, size_t oldLength);
  // The cursor goes to its place in the text. At the end of a text that has just filled
  // column 80 that is column 1 of the next row, scrolling the window there if need be.
  void PlaceCursor();

  Display& display_;
  const bool forMenuFile_;
  std::string text_;
  size_t pos_ = 0;
  bool insert_ = false;
  const bool belowWindow_;  // begun on row 25 below the text window
  int startRow_;            // the row of the text's first row
  int startColumn_;         // 81 when the prompt left a pending wrap
  int nextRow_;             // the row of the text's second row
  uint64_t scrollsSeen_;
};

}  // namespace kc
