// Keyboard input: the interception entry point (the "keyboard interrupt"), the keyboard buffer,
// PollKey, WaitSeconds, and ReadLine and ReadNumber. The buffer's ring is in console/KeyRing.h,
// the timer ticks WaitSeconds counts in console/TimerTicks.h, and the line editor behind the
// line inputs in console/LineEditor.h.
//
// Interception runs on a front-end thread. It touches only atomics and a short buffer lock: it
// marks an armed function key as pressed and raises the poll flag, counts every press (so a
// running wait ends) and puts every other key into the buffer.
//
// Pasted text is no key press: it ends no wait, and only a line input takes it. Pasted keys that
// arrive while no line input reads are dropped at once, and pasted keys that a line input left
// in the buffer are dropped by the next other read; each such drop rings the bell once. The trap
// side (handlers, held back, pending, the queue) lives with program control and reads the marks at
// poll points.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "console/Display.h"
#include "console/KeyRing.h"
#include "platform/KeyEvent.h"
#include "platform/Platform.h"

namespace kc {

class Keyboard : public KeySink {
 public:
  static constexpr int kFunctionKeys = 12;  // F1..F12, the keys that can be armed

  Keyboard(Platform& platform, Display& display);

  // Any thread: one key event from the front end. Releases do nothing.
  void Intercept(const KeyEvent& event) noexcept override;

  // --- Trap marks, for program control (program thread) -------------------------------------
  // Arms or disarms interception of function key n (1..12, any modifier).
  void SetArmed(int key, bool armed);
  bool IsArmed(int key) const;
  // Returns the pressed marks (bit n-1 for key n) and clears them.
  uint16_t TakePressed();
  // The poll flag is the platform's attention flag (Platform.h), which stop requests raise too.
  bool PollFlag() const { return platform_.NeedsAttention(); }
  void RaisePollFlag() { platform_.RaiseAttention(); }
  void LowerPollFlag() { platform_.LowerAttention(); }

  // --- Reading (program thread) -----------------------------------------------------------
  // Takes one key text from the buffer without waiting: "" when none, one character for an
  // ordinary key, "\0" + scan code for an extended key.
  std::string PollKey();
  // Waits 18n + round(n/5) timer ticks, or until a key goes down after the call; n = 0 waits for
  // a key only. The key stays in the buffer.
  void WaitSeconds(int seconds);
  // Waits until monotonic time deadlineNs (< 0: no deadline) or until PressCount() differs from
  // pressCountAtStart, whichever is first; returns at once on a stop request (throwing
  // StopJump). For loops that would otherwise spin with nothing visible changing.
  void WaitForPressOrDeadline(int64_t deadlineNs, uint64_t pressCountAtStart);
  // Whether the keyboard buffer holds a key (or a mark a read will drop).
  bool HasBufferedKey();
  // A line input with the line editor. forMenuFile: for a line of the menu file, which cannot keep
  // a double quote (it would split the stored line in two) or Ctrl-Z (it ends the data): the quote
  // is entered as two apostrophes, Ctrl-Z is refused with the bell.
  std::string ReadLine(std::string_view prompt, bool forMenuFile = false);
  double ReadNumber(std::string_view prompt);
  // Empties the keyboard buffer.
  void ClearBuffer();
  // Empties the keyboard buffer of the keys typed ahead; rings the bell once when pasted text was
  // among them.
  void DropTypeAhead();
  // Counts every key press seen by the interception, modifiers included.
  uint64_t PressCount() const { return pressCount_.load(std::memory_order_acquire); }
  // Counts the presses and the pastes dropped on arrival: what an idle loop wakes for.
  uint64_t InputCount() const { return inputCount_.load(std::memory_order_acquire); }
  // As WaitForPressOrDeadline, but also ends at a paste dropped on arrival (inputCountAtStart
  // from InputCount()).
  void WaitForInputOrDeadline(int64_t deadlineNs, uint64_t inputCountAtStart);

 private:
  // Blocks until the buffer holds a key (or the front end asks the program to stop, which
  // throws StopJump). Used only by the line input.
  KeyText WaitForKeyText();
  // Puts the entry into the buffer under its lock.
  void Store(const KeyText& text);
  // Takes the oldest buffered entry; false when there is none.
  bool PopKey(KeyText& out);
  void ThrowIfStopRequested();
  // Waits until the counter leaves its value at the start or the deadline (< 0: none) passes.
  void WaitForCountOrDeadline(const std::atomic<uint64_t>& counter, uint64_t atStart,
                              int64_t deadlineNs);

  Platform& platform_;
  Display& display_;
  std::atomic<uint16_t> armed_{0};
  std::atomic<uint16_t> pressed_{0};
  std::atomic<uint64_t> pressCount_{0};
  std::atomic<uint64_t> inputCount_{0};
  std::atomic<bool> lineInput_{false};  // a ReadLine or ReadNumber is reading
  // The keyboard buffer, under its lock: interception writes it, the program thread reads it.
  std::mutex bufferMutex_;
  KeyRing buffer_;
};

}  // namespace kc
