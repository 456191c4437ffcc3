#include "console/LineEditor.h"

#include <algorithm>

#include "core/CodePage.h"
#include "core/ControlCodes.h"
#include "core/Error.h"
#include "core/Limits.h"
#include "platform/KeyEvent.h"

namespace kc {

namespace {

// Enter and Ctrl+Enter give the carriage return and the line feed.
constexpr uint8_t kEnter = ctl::kCarriageReturn;
constexpr uint8_t kCtrlEnter = ctl::kLineFeed;

// Characters the line editor takes into the typed text: the printable ones and a few control
// codes that the keyboard gives for Ctrl+letter combinations. The list is fixed, not a range:
// it holds the Ctrl+letter codes that the PC's line input has always entered as characters. The
// others are its editing keys (Ctrl+B, Ctrl+F, Ctrl+N, Ctrl+R and the like) or codes that act
// when written (the bell, tab, line feed, home, form feed, carriage return, the cursor moves), so
// they ring the bell rather than land in a line that would show differently when written again.
bool IsEnterable(uint8_t c) {
  if (c >= 32) return true;
  switch (c) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      return true;
    default:
      return false;
  }
}

}  // namespace

LineEditor::LineEditor(Display& display, bool forMenuFile)
    : display_(display),
      forMenuFile_(forMenuFile),
      belowWindow_(display.Row() > display.WindowBottom()),
      startRow_(display.Row()),
      startColumn_(display.Column()),
      // Below the window the second row of the text is not there yet: the window bottom
      // after the scroll that the first wrap makes.
      nextRow_(belowWindow_ ? display.WindowBottom() + 1 : display.Row() + 1),
      scrollsSeen_(display.ScrollCount()) {
  PlaceCursor();
}

bool LineEditor::Key(const std::string& key) {
  if (key.size() == 2 && key[0] == '\0') {
    if (key[1] == '\0') Break();
    ExtendedKey(static_cast<uint8_t>(key[1]));
    return false;
  }
  if (key.size() != 1) return false;
  const auto code = static_cast<uint8_t>(key[0]);
  switch (code) {
    case kEnter:
      insert_ = false;
      PlaceCursor();
      display_.LineEnd();
      return true;
    case ctl::kCtrlC:
      Break();
    case ctl::kBackspace:
      if (pos_ > 0) {
        const size_t oldLength = text_.size();
        text_.erase(pos_ - 1, 1);
        --pos_;
        Redraw(pos_, oldLength);
      }
      break;
    case ctl::kTab:
      // Spaces as if typed, up to the next multiple of 8 from the start of the text.
      for (size_t n = 8 - pos_ % 8; n > 0; --n) {
        if (!EnterCharacter(' ')) break;
      }
      break;
    case ctl::kEscape: {
      insert_ = false;
      const size_t oldLength = text_.size();
      text_.clear();
      pos_ = 0;
      Redraw(0, oldLength);
      break;
    }
    case kCtrlEnter:
    case ctl::kCtrlT:
      break;
    default:
      // The menu file cannot hold a double quote or a Ctrl-Z inside a line: the quote goes in as
      // the two apostrophes that stand for it there, the Ctrl-Z is refused.
      if (forMenuFile_ && code == ctl::kQuote) {
        EnterCharacters(kQuoteInMenuLine);
      } else if (!(forMenuFile_ && code == ctl::kCtrlZ) && IsEnterable(code)) {
        EnterCharacter(code);
      } else {
        display_.Bell();
      }
      break;
  }
  PlaceCursor();
  return false;
}

void LineEditor::ExtendedKey(uint8_t scanCode) {
  const size_t length = text_.size();
  switch (scanCode) {
    case scan::kInsert:
      insert_ = !insert_;
      break;
    case scan::kDelete:
      if (pos_ < length) {
        text_.erase(pos_, 1);
        Redraw(pos_, length);
      }
      break;
    case scan::kLeft:
      insert_ = false;
      if (pos_ > 0) --pos_;
      break;
    case scan::kRight:
      insert_ = false;
      if (pos_ < length) {
        ++pos_;
      } else {
        EnterCharacter(' ');
      }
      break;
    case scan::kHome:
      insert_ = false;
      pos_ = 0;
      break;
    case scan::kEnd:
      insert_ = false;
      pos_ = length;
      break;
    case scan::kCtrlLeft:
      insert_ = false;
      while (pos_ > 0 && text_[pos_ - 1] == ' ') --pos_;
      while (pos_ > 0 && text_[pos_ - 1] != ' ') --pos_;
      break;
    case scan::kCtrlRight:
      insert_ = false;
      while (pos_ < length && text_[pos_] != ' ') ++pos_;
      while (pos_ < length && text_[pos_] == ' ') ++pos_;
      break;
    case scan::kCtrlEnd:
      insert_ = false;
      text_.resize(pos_);
      Redraw(pos_, length);
      break;
    default:
      // Function keys that are not armed reach the editor and are ignored; every other
      // extended key only rings.
      if (FunctionKeyOf(scanCode) == 0) display_.Bell();
      break;
  }
  PlaceCursor();
}

bool LineEditor::EnterCharacter(uint8_t c) {
  const size_t oldLength = text_.size();
  if (!insert_ && pos_ < oldLength) {
    text_[pos_] = static_cast<char>(c);
  } else if (oldLength >= kLineLimit) {
    display_.Bell();
    return false;
  } else {
    text_.insert(pos_, 1, static_cast<char>(c));
  }
  Redraw(pos_, oldLength);
  ++pos_;
  return true;
}

void LineEditor::EnterCharacters(std::string_view chars) {
  // As if typed one after the other, but all or nothing: what would not fit is refused whole.
  const size_t overwritten = insert_ ? 0 : std::min(chars.size(), text_.size() - pos_);
  if (text_.size() + chars.size() - overwritten > kLineLimit) {
    display_.Bell();
    return;
  }
  for (const char c : chars) EnterCharacter(static_cast<uint8_t>(c));
}

void LineEditor::Break() {
  PlaceCursor();
  display_.WriteWithoutFit(kBreakText);
  throw BreakJump{};
}

void LineEditor::FollowScrolls() {
  const auto scrolled = static_cast<int>(display_.ScrollCount() - scrollsSeen_);
  scrollsSeen_ = display_.ScrollCount();
  if (!belowWindow_) startRow_ -= scrolled;
  nextRow_ -= scrolled;
}

void LineEditor::Reveal(size_t index) {
  FollowScrolls();
  // Each line end on the bottom row scrolls once; no text needs more scrolls than rows.
  for (int scrolls = 0; scrolls < kRows && RowOf(index) > display_.WindowBottom() &&
                        !(belowWindow_ && CellOffset(index) < kColumns);
       ++scrolls) {
    display_.PlaceCursor(display_.WindowBottom(), 1);
    display_.LineEnd();
    FollowScrolls();
  }
}

void LineEditor::Redraw(size_t from, size_t oldLength) {
  if (!text_.empty()) Reveal(text_.size() - 1);
  const size_t to = std::max(text_.size(), oldLength);
  for (size_t i = from; i < to; ++i) {
    const int row = RowOf(i);
    if (row < display_.WindowTop() || row > kRows) continue;  // scrolled out of the window
    const uint8_t c = i < text_.size() ? static_cast<uint8_t>(text_[i]) : ' ';
    display_.PokeCell(row, ColumnOf(i), c);
  }
}

void LineEditor::PlaceCursor() {
  Reveal(pos_);
  display_.PlaceCursor(std::max(RowOf(pos_), display_.WindowTop()), ColumnOf(pos_));
}

}  // namespace kc
