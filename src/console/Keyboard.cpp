#include "console/Keyboard.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "console/LineEditor.h"
#include "console/Numbers.h"
#include "console/TimerTicks.h"
#include "core/Error.h"

namespace kc {

namespace {

bool IsNumberBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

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
        const bool marked = !buffer_.Empty() && buffer_.Newest().flags == KeyText::kPasteDropped;
        if (marked) return;
        text.flags = KeyText::kPasteDropped;
        inputCount_.fetch_add(1, std::memory_order_acq_rel);
      }
      buffer_.Push(text);
    }
    platform_.Wake();
    return;
  }
  // The key is stored (or marked) before the press is counted, so that a reader who sees no
  // buffered key and then waits on the count cannot miss it.
  if (event.kind == KeyEvent::Kind::Refused) {
    KeyText text;
    text.flags = KeyText::kRefused;
    Store(text);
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
        platform_.RaiseAttention();
        trapped = true;
      } else {
        text.size = 2;
        text.bytes[1] = static_cast<char>(event.scan);
      }
    }
    if (!trapped) Store(text);
  }
  pressCount_.fetch_add(1, std::memory_order_acq_rel);
  inputCount_.fetch_add(1, std::memory_order_acq_rel);
  platform_.Wake();
}

void Keyboard::Store(const KeyText& text) {
  std::lock_guard<std::mutex> lock(bufferMutex_);
  buffer_.Push(text);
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
  return buffer_.Pop(out);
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
  return !buffer_.Empty();
}

void Keyboard::ClearBuffer() {
  std::lock_guard<std::mutex> lock(bufferMutex_);
  buffer_.Clear();
}

void Keyboard::DropTypeAhead() {
  bool pasteDropped = false;
  KeyText text;
  while (PopKey(text)) {
    if ((text.flags & (KeyText::kPasted | KeyText::kPasteDropped)) != 0) pasteDropped = true;
  }
  if (pasteDropped) display_.Bell();
}

void Keyboard::ThrowIfStopRequested() {
  const StopRequest request = platform_.StopRequested();
  if (request != StopRequest::None) throw StopJump{request == StopRequest::Abandon};
}

void Keyboard::WaitSeconds(int seconds) {
  const uint64_t pressesAtStart = PressCount();
  if (seconds <= 0) {
    WaitForPressOrDeadline(-1, pressesAtStart);
    return;
  }
  WaitForPressOrDeadline(SecondsWaitEndNs(platform_.MonotonicNs(), seconds), pressesAtStart);
}

void Keyboard::WaitForCountOrDeadline(const std::atomic<uint64_t>& counter, uint64_t atStart,
                                      int64_t deadlineNs) {
  for (;;) {
    ThrowIfStopRequested();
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

KeyText Keyboard::WaitForKeyText() {
  for (;;) {
    ThrowIfStopRequested();
    KeyText text;
    if (PopKey(text)) return text;
    // A key pushed after the look above wakes this wait at once.
    platform_.WaitUntil(INT64_MAX);
  }
}

// --- Line input ----------------------------------------------------------------------------------

std::string Keyboard::ReadLine(std::string_view prompt, bool forMenuFile) {
  display_.WriteWithoutFit(prompt);
  CursorShown cursor(display_);
  // Pasted text is taken while the line is read; the mark goes however the input is left.
  struct LineInputMark {
    std::atomic<bool>& flag;
    explicit LineInputMark(std::atomic<bool>& f) : flag(f) {
      flag.store(true, std::memory_order_release);
    }
    ~LineInputMark() { flag.store(false, std::memory_order_release); }
    LineInputMark(const LineInputMark&) = delete;
    LineInputMark& operator=(const LineInputMark&) = delete;
  } lineInputMark(lineInput_);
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
