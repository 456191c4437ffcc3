// The seam to the machine. Everything the program needs from outside (time, waiting, showing the
// console, the bell, the printer, key input) goes through this interface; the console and the
// screens never touch a device themselves.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "platform/ConsoleSnapshot.h"
#include "platform/KeyEvent.h"

namespace kc {

struct LocalDateTime {
  int year = 2000;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  int hundredths = 0;  // 0..99
};

// The PC timer: 1193182 / 65536 ticks a second (about 18.2).
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// A byte sink standing for the printer device.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Program thread. Hands the bytes over in order and returns once the device has taken them
  // all (0) or has failed (a printer error: err::kDeviceTimeout, kDeviceFault, kOutOfPaper,
  // kDeviceIoError or kDeviceUnavailable). Bytes taken before a failure stay sent.
  virtual int Write(const uint8_t* data, size_t size) = 0;
  // Program thread: true for a port that gathers each print into one job for a print service,
  // false (the default) for a device that takes the bytes as they come.
  virtual bool GathersJobs() const { return false; }
  // Program thread: the print that the bytes written since the last call belong to has ended,
  // done or cut short. A job port submits them as one job named jobName (code page 437 bytes),
  // and nothing when there are none; a device has nothing to do. Returns 0 or a printer error.
  virtual int EndJob(std::string_view jobName) {
    (void)jobName;
    return 0;
  }
};

// What Write and EndJob return when they gave up waiting because the program was asked to stop
// (a closed window, a signal): no printer error, the program ends as asked.
constexpr int kPrinterStopped = -1;

// Why the program is asked to stop from outside.
enum class StopRequest : uint8_t {
  None,
  Close,    // window closed, a stop signal (SIGTERM, SIGHUP, ...): end like F8 (text mode, cleared
            // screen, status 0)
  Abandon,  // headless script finished: stop where the program stands, drawing nothing more
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Program thread: the local date and time, to the hundredth of a second.
  virtual LocalDateTime Now() = 0;
  // Program thread: monotonic time in nanoseconds from an arbitrary origin.
  virtual int64_t MonotonicNs() = 0;
  // Program thread: blocks until MonotonicNs() >= deadlineNs or until Wake() is called. A Wake()
  // made since the last WaitUntil returned makes it return at once; each return consumes it.
  virtual void WaitUntil(int64_t deadlineNs) = 0;
  // Any thread: ends a running WaitUntil, or the next one if none is running.
  virtual void Wake() noexcept = 0;
  // Program thread: called by every keyboard read that does not wait. Real front ends do nothing;
  // the headless platform lets a little virtual time pass and delivers the keys due by then.
  virtual void Pump() {}
  // Program thread: after every change of the console, with a consistent snapshot. The platform
  // copies what it needs before returning. Never throws: guards' destructors call it while a
  // jump unwinds.
  virtual void Present(const ConsoleSnapshot& screen) noexcept = 0;
  // Program thread: sounds the bell (a short tone, or nothing without a sound device). Never
  // throws, as Present.
  virtual void Bell() noexcept = 0;
  // Program thread: opens the printer device for raw writing. Returns nullptr and sets error to a
  // printer error (err::kDeviceUnavailable when there is no device) on failure.
  virtual std::unique_ptr<PrinterPort> OpenPrinter(int& error) = 0;
  // Program thread: the destination the last OpenPrinter chose, for messages ("/dev/usb/lp0",
  // "cups:Office").
  virtual std::string PrinterName() { return "the printer"; }
  // Program thread: a print failed with this error text. A front end may show it for a moment
  // (the window's title); the program says it on standard error at its end as well.
  virtual void PrintFailed(std::string_view errorText) { (void)errorText; }
  // Program thread: whether the display offers the 640x350 graphics mode.
  virtual bool HasGraphicsMode() { return true; }
  // Program thread: whether the keyboard has an F11 key.
  virtual bool HasF11() { return true; }
  // Program thread: whether standard output is the console the user looks at (so a fatal error
  // is shown on it and waits for a key).
  virtual bool OutputIsConsole() = 0;
  // Program thread: writes text to standard output when it is not the console.
  virtual void WriteOutput(std::string_view text) = 0;
  // Any thread: set by the front end when the user closes the window or a signal asks the
  // program to end; the program thread looks at it at every poll point whose attention flag is
  // up (below) and in every wait. A platform raises the attention flag with every request.
  virtual StopRequest StopRequested() = 0;
  // Program thread: the interception entry point the front end must feed with key events;
  // nullptr: none. Once it returns, no key goes to the sink it replaced, not even one whose
  // delivery had begun, so that sink may be destroyed.
  virtual void SetKeySink(KeySink* sink) = 0;

  // The attention flag: raised, from any thread, whenever something may be due at the program's
  // next poll point (a stop request, a trapped key's press, a trap made ready); a poll point with
  // the flag down has nothing to take, so it costs one load. The program thread lowers it once
  // it has looked; a stop request stays due at every poll point, so it keeps the flag up.
  bool NeedsAttention() const noexcept { return attention_.load(std::memory_order_acquire); }
  const std::atomic<bool>& AttentionFlag() const noexcept { return attention_; }
  void RaiseAttention() noexcept { attention_.store(true, std::memory_order_seq_cst); }
  void LowerAttention() {
    // A request made while the flag is lowered is seen by the look after it, or raises the flag
    // after it (both sides in one order).
    attention_.store(false, std::memory_order_seq_cst);
    if (StopRequested() != StopRequest::None) RaiseAttention();
  }

 private:
  std::atomic<bool> attention_{false};
};

}  // namespace kc
