#include "console/Keyboard.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "console/Numbers.h"
#include "core/Error.h"

namespace kc {

namespace {

constexpr int kFunctionKeys = 12;
constexpr size_t kMaxLineLength = 255;

// The PC timer runs at 1193182 / 65536 ticks a second.
constexpr int64_t kTimerHz = 1193182;
constexpr int64_t kTimerDivisor = 65536;
constexpr int64_t kNsPerSecond = 1'000'000'000;

// Key codes the line editor acts on.
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kCtrlEnter = 10;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kCtrlT = 20;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kQuote = 34;
constexpr uint8_t kCtrlZ = 26;  // ends the data of the menu file

// 128-bit integers (a GCC and Clang extension) keep the tick arithmetic exact for every int64_t.
__extension__ typedef __int128 Int128;

// The timer tick that has begun by monotonic time ns (floor division, exact).
int64_t TickAt(int64_t ns) {
  const Int128 scaled = static_cast<Int128>(ns) * kTimerHz;
  const Int128 divisor = static_cast<Int128>(kTimerDivisor) * kNsPerSecond;
  Int128 tick = scaled / divisor;
  if (scaled % divisor != 0 && scaled < 0) --tick;
  return static_cast<int64_t>(tick);
}

// The first monotonic time at which the given tick has begun.
int64_t TickStartNs(int64_t tick) {
  const Int128 scaled = static_cast<Int128>(tick) * kTimerDivisor * kNsPerSecond;
  Int128 ns = scaled / kTimerHz;
  if (scaled % kTimerHz != 0 && scaled > 0) ++ns;
  return static_cast<int64_t>(ns);
}

// Characters the line editor takes into the typed text: the printable ones and a few control
// codes that the keyboard gives for Ctrl+letter combinations.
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

bool IsNumberBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// One line being edited. The typed text is laid out cell by cell from its start position,
// wrapping at column 80; its rows follow the window as it scrolls. An input begun on row 25
// below the window keeps its first row there (row 25 never scrolls); a line end from row 25 goes
// to the window bottom, so the rest of the text goes on inside the window.
class LineEditor {
 public:
  LineEditor(Display& display, bool forMenuFile)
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

  bool InsertMode() const { return insert_; }
  const std::string& Text() const { return text_; }

  // Acts on one key text; returns true once Enter has ended the input. Ctrl+C and Ctrl+Break
  // write "*Break*" and throw BreakJump.
  bool Key(const std::string& key) {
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
      case kCtrlC:
        Break();
      case kBackspace:
        if (pos_ > 0) {
          const size_t oldLength = text_.size();
          text_.erase(pos_ - 1, 1);
          --pos_;
          Redraw(pos_, oldLength);
        }
        break;
      case kTab:
        // Spaces as if typed, up to the next multiple of 8 from the start of the text.
        for (size_t n = 8 - pos_ % 8; n > 0; --n) {
          if (!Enter(' ')) break;
        }
        break;
      case kEscape: {
        insert_ = false;
        const size_t oldLength = text_.size();
        text_.clear();
        pos_ = 0;
        Redraw(0, oldLength);
        break;
      }
      case kCtrlEnter:
      case kCtrlT:
        break;
      default:
        // The menu file cannot hold a double quote or a Ctrl-Z inside a line.
        const bool refused = (code == kQuote || code == kCtrlZ) && forMenuFile_;
        if (!refused && IsEnterable(code)) {
          Enter(code);
        } else {
          display_.Bell();
        }
        break;
    }
    PlaceCursor();
    return false;
  }

 private:
  void ExtendedKey(uint8_t scanCode) {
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
          Enter(' ');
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

  // Enters one character at the cursor; false when the text is full (the bell rings).
  bool Enter(uint8_t c) {
    const size_t oldLength = text_.size();
    if (!insert_ && pos_ < oldLength) {
      text_[pos_] = static_cast<char>(c);
    } else if (oldLength >= kMaxLineLength) {
      display_.Bell();
      return false;
    } else {
      text_.insert(pos_, 1, static_cast<char>(c));
    }
    Redraw(pos_, oldLength);
    ++pos_;
    return true;
  }

  [[noreturn]] void Break() {
    PlaceCursor();
    display_.WriteWithoutFit(kBreakText);
    throw BreakJump{};
  }

  // Follows the scrolls of the window made since the last look.
  void Sync() {
    const auto scrolled = static_cast<int>(display_.ScrollCount() - scrollsSeen_);
    scrollsSeen_ = display_.ScrollCount();
    if (!belowWindow_) startRow_ -= scrolled;
    nextRow_ -= scrolled;
  }

  int Offset(size_t index) const { return startColumn_ - 1 + static_cast<int>(index); }
  int RowOf(size_t index) const {
    const int line = Offset(index) / kColumns;
    return line == 0 ? startRow_ : nextRow_ + line - 1;
  }
  int ColumnOf(size_t index) const { return Offset(index) % kColumns + 1; }

  // Scrolls the window until the cell of the index lies on or above its bottom row (or is the
  // first row of an input begun on row 25, below the window).
  void Reveal(size_t index) {
    Sync();
    // Each line end on the bottom row scrolls once; no text needs more scrolls than rows.
    for (int scrolls = 0; scrolls < kRows && RowOf(index) > display_.WindowBottom() &&
                          !(belowWindow_ && Offset(index) < kColumns);
         ++scrolls) {
      display_.PlaceCursor(display_.WindowBottom(), 1);
      display_.LineEnd();
      Sync();
    }
  }

  // Redraws the text from index on and blanks the cells up to oldLength that it no longer covers.
  void Redraw(size_t from, size_t oldLength) {
    if (!text_.empty()) Reveal(text_.size() - 1);
    const size_t to = std::max(text_.size(), oldLength);
    for (size_t i = from; i < to; ++i) {
      const int row = RowOf(i);
      if (row < display_.WindowTop() || row > kRows) continue;  // scrolled out of the window
      const uint8_t c = i < text_.size() ? static_cast<uint8_t>(text_[i]) : ' ';
      display_.PokeCell(row, ColumnOf(i), c);
    }
  }

  // The cursor goes to its place in the text. At the end of a text that has just filled
  // column 80 that is column 1 of the next row, scrolling the window there if need be.
  void PlaceCursor() {
    Reveal(pos_);
    display_.PlaceCursor(std::max(RowOf(pos_), display_.WindowTop()), ColumnOf(pos_));
  }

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

// Shows the cursor while the editor runs and hides it however the editor is left.
class CursorShown {
 public:
  explicit CursorShown(Display& display) : display_(display) {
    display_.SetCursorVisible(true, false);
  }
  ~CursorShown() { display_.SetCursorVisible(false, false); }
  CursorShown(const CursorShown&) = delete;
  CursorShown& operator=(const CursorShown&) = delete;

 private:
  Display& display_;
};

}  // namespace

Keyboard::Keyboard(Platform& platform, Display& display) : platform_(platform), display_(display) {}

// --- Interception --------------------------------------------------------------------------------

void Keyboard::Intercept(const KeyEvent& event) noexcept {
  if (!event.pressed) return;
  if (event.pasted) {
    if (event.kind != KeyEvent::Kind::Key && event.kind != KeyEvent::Kind::Refused) return;
    KeyText text;
    const bool reading = lineInput_.load(std::memory_order_acquire);
    {
      std::lock_guard<std::mutex> lock(bufferMutex_);
      if (reading) {
        text.flags = KeyText::kPasted;
        if (event.kind == KeyEvent::Kind::Refused) {
          text.flags |= KeyText::kRefused;
        } else if (event.code != 0) {
          text.size = 1;
          text.bytes[0] = static_cast<char>(event.code);
        } else {
          return;  // pasted text holds no extended keys
        }
      } else {
        // One mark for a whole paste: the bell rings once.
        const bool marked =
            bufferCount_ > 0 &&
            buffer_[(bufferHead_ + bufferCount_ - 1) % kBufferKeys].flags == KeyText::kPasteDropped;
        if (marked) return;
        text.flags = KeyText::kPasteDropped;
        inputCount_.fetch_add(1, std::memory_order_acq_rel);
      }
      if (bufferCount_ < kBufferKeys) {
        buffer_[(bufferHead_ + bufferCount_) % kBufferKeys] = text;
        ++bufferCount_;
      }
    }
    platform_.Wake();
    return;
  }
  // The key is stored (or marked) before the press is counted, so that a reader who sees no
  // buffered key and then waits on the count cannot miss it.
  if (event.kind == KeyEvent::Kind::Refused) {
    KeyText text;
    text.flags = KeyText::kRefused;
    std::lock_guard<std::mutex> lock(bufferMutex_);
    if (bufferCount_ < kBufferKeys) {
      buffer_[(bufferHead_ + bufferCount_) % kBufferKeys] = text;
      ++bufferCount_;
    }
  } else if (event.kind == KeyEvent::Kind::Key || event.kind == KeyEvent::Kind::Break) {
    KeyText text;
    bool trapped = false;
    if (event.kind == KeyEvent::Kind::Break) {
      text.size = 2;
    } else if (event.code != 0) {
      text.size = 1;
      text.bytes[0] = static_cast<char>(event.code);
    } else {
      const int key = FunctionKeyOf(event.scan);
      const auto bit = static_cast<uint16_t>(key > 0 ? 1u << (key - 1) : 0u);
      if (bit != 0 && (armed_.load(std::memory_order_acquire) & bit) != 0) {
        pressed_.fetch_or(bit, std::memory_order_acq_rel);
        pollFlag_.store(true, std::memory_order_release);
        trapped = true;
      } else {
        text.size = 2;
        text.bytes[1] = static_cast<char>(event.scan);
      }
    }
    if (!trapped) {
      std::lock_guard<std::mutex> lock(bufferMutex_);
      if (bufferCount_ < kBufferKeys) {
        buffer_[(bufferHead_ + bufferCount_) % kBufferKeys] = text;
        ++bufferCount_;
      }
    }
  }
  pressCount_.fetch_add(1, std::memory_order_acq_rel);
  inputCount_.fetch_add(1, std::memory_order_acq_rel);
  platform_.Wake();
}

void Keyboard::SetArmed(int key, bool armed) {
  if (key < 1 || key > kFunctionKeys) return;
  const auto bit = static_cast<uint16_t>(1u << (key - 1));
  if (armed) {
    armed_.fetch_or(bit, std::memory_order_acq_rel);
  } else {
    armed_.fetch_and(static_cast<uint16_t>(~bit), std::memory_order_acq_rel);
  }
}

bool Keyboard::IsArmed(int key) const {
  if (key < 1 || key > kFunctionKeys) return false;
  return (armed_.load(std::memory_order_acquire) & (1u << (key - 1))) != 0;
}

uint16_t Keyboard::TakePressed() {
  return pressed_.exchange(0, std::memory_order_acq_rel);
}

// --- Reading -------------------------------------------------------------------------------------

bool Keyboard::PopKey(KeyText& out) {
  std::lock_guard<std::mutex> lock(bufferMutex_);
  if (bufferCount_ == 0) return false;
  out = buffer_[bufferHead_];
  bufferHead_ = (bufferHead_ + 1) % kBufferKeys;
  --bufferCount_;
  return true;
}

std::string Keyboard::PollKey() {
  platform_.Pump();
  // Pasted text is for line inputs only, and a refused character has no key text: both are
  // dropped here, pasted text with one bell.
  bool pasteDropped = false;
  KeyText text;
  std::string result;
  while (PopKey(text)) {
    if ((text.flags & (KeyText::kPasted | KeyText::kPasteDropped)) != 0) {
      pasteDropped = true;
      continue;
    }
    if ((text.flags & KeyText::kRefused) != 0) continue;
    result.assign(text.bytes, text.size);
    break;
  }
  if (pasteDropped) display_.Bell();
  return result;
}

bool Keyboard::HasBufferedKey() {
  std::lock_guard<std::mutex> lock(bufferMutex_);
  return bufferCount_ > 0;
}

void Keyboard::ClearBuffer() {
  std::lock_guard<std::mutex> lock(bufferMutex_);
  bufferHead_ = 0;
  bufferCount_ = 0;
}

void Keyboard::DropTypeAhead() {
  bool pasteDropped = false;
  KeyText text;
  while (PopKey(text)) {
    if ((text.flags & (KeyText::kPasted | KeyText::kPasteDropped)) != 0) pasteDropped = true;
  }
  if (pasteDropped) display_.Bell();
}

void Keyboard::CheckStop() {
  const StopRequest request = platform_.StopRequested();
  if (request != StopRequest::None) throw StopJump{request == StopRequest::Abandon};
}

void Keyboard::WaitSeconds(int seconds) {
  const uint64_t pressesAtStart = PressCount();
  if (seconds <= 0) {
    WaitForPressOrDeadline(-1, pressesAtStart);
    return;
  }
  // 18 ticks a second, and a fifth of a tick a second rounded to the nearest tick.
  const int64_t ticks = 18 * static_cast<int64_t>(seconds) + (seconds + 2) / 5;
  const int64_t deadline = TickStartNs(TickAt(platform_.MonotonicNs()) + ticks);
  WaitForPressOrDeadline(deadline, pressesAtStart);
}

void Keyboard::WaitForCountOrDeadline(const std::atomic<uint64_t>& counter, uint64_t atStart,
                                      int64_t deadlineNs) {
  for (;;) {
    CheckStop();
    if (counter.load(std::memory_order_acquire) != atStart) return;
    if (deadlineNs >= 0 && platform_.MonotonicNs() >= deadlineNs) return;
    platform_.WaitUntil(deadlineNs >= 0 ? deadlineNs : INT64_MAX);
  }
}

void Keyboard::WaitForPressOrDeadline(int64_t deadlineNs, uint64_t pressCountAtStart) {
  WaitForCountOrDeadline(pressCount_, pressCountAtStart, deadlineNs);
}

void Keyboard::WaitForInputOrDeadline(int64_t deadlineNs, uint64_t inputCountAtStart) {
  WaitForCountOrDeadline(inputCount_, inputCountAtStart, deadlineNs);
}

Keyboard::KeyText Keyboard::WaitForKeyText() {
  for (;;) {
    CheckStop();
    KeyText text;
    if (PopKey(text)) return text;
    // A key pushed after the look above wakes this wait at once.
    platform_.WaitUntil(INT64_MAX);
  }
}

// --- The line editor -----------------------------------------------------------------------------

std::string Keyboard::ReadLine(std::string_view prompt, bool forMenuFile) {
  display_.WriteWithoutFit(prompt);
  CursorShown cursor(display_);
  // Pasted text is taken while the line is read; the mark goes however the input is left.
  struct Reading {
    std::atomic<bool>& flag;
    explicit Reading(std::atomic<bool>& f) : flag(f) {
      flag.store(true, std::memory_order_release);
    }
    ~Reading() { flag.store(false, std::memory_order_release); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
  } reading(lineInput_);
  LineEditor editor(display_, forMenuFile);
  for (;;) {
    const KeyText text = WaitForKeyText();
    if ((text.flags & (KeyText::kRefused | KeyText::kPasteDropped)) != 0) {
      display_.Bell();  // a character the code page lacks, or a paste from before this input
      continue;
    }
    const bool done = editor.Key(std::string(text.bytes, text.size));
    display_.SetCursorVisible(true, editor.InsertMode());
    if (done) return editor.Text();
  }
}

double Keyboard::ReadNumber(std::string_view prompt) {
  for (;;) {
    const std::string line = ReadLine(prompt);
    // The whole line is one number, however long it is.
    const NumberReading reading = ReadNumberSyntax(line, line.size());
    const size_t restFrom = reading.found ? reading.end : 0;
    const bool restBlank = std::all_of(line.begin() + static_cast<std::ptrdiff_t>(restFrom),
                                       line.end(), IsNumberBlank);
    std::string_view problem;
    if (restBlank) {
      if (!reading.found) return 0;
      // Whole numbers exactly, so that every menu's number can be typed; a fraction is single
      // precision as ever (the range is single precision for both).
      if (reading.status == NumberReading::Status::Ok) {
        const double value = reading.value;
        return value == std::trunc(value) ? value : static_cast<double>(static_cast<float>(value));
      }
      problem = reading.status == NumberReading::Status::Overflow ? "Overflow" : "Type mismatch";
    }
    display_.LineEnd();
    if (!problem.empty()) {
      display_.WriteWithoutFit(problem);
      display_.LineEnd();
    }
    display_.WriteWithoutFit("Redo from start");
    display_.LineEnd();
  }
}

}  // namespace kc
