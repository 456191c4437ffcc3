// The headless platform: a virtual clock that tests set to any date and time, key events and
// checks scripted at virtual times, and a record of what was shown, rung and printed. Everything
// runs on the caller's thread, so the same script gives the same screens every run. Tests,
// benchmarks and fuzz targets link it; the shipped program does not.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace kc {

class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform();

  // --- Virtual clock ---------------------------------------------------------------------
  // The local date and time at the current virtual moment; time runs on from there.
  void SetDateTime(const LocalDateTime& now);
  int64_t VirtualMs() const { return nowNs_ / 1'000'000; }

  // --- Script (virtual milliseconds from the start of the run) ----------------------------
  void KeyAt(int64_t ms, const KeyEvent& key);
  // One key press per byte of text (13 for Enter), `gapMs` apart, from `ms` on; returns the
  // time after the last key.
  int64_t TypeAt(int64_t ms, std::string_view text, int64_t gapMs = 20);
  // A check or action run on the program thread when the virtual clock reaches ms.
  void CallAt(int64_t ms, std::function<void()> action);
  // Once the script is done, the run is abandoned when virtual time is this far past the last
  // scripted event (default 30 s).
  void SetSettleMs(int64_t ms) { settleNs_ = ms * 1'000'000; }

  // --- Machine options --------------------------------------------------------------------
  void SetOutputIsConsole(bool console) { outputIsConsole_ = console; }
  void SetHasF11(bool has) { hasF11_ = has; }
  void SetHasGraphicsMode(bool has) { hasGraphics_ = has; }
  // Printer: by default a capture of the bytes (Printed()). A factory replaces it (a real
  // device path, a fault-injecting port).
  using PrinterFactory = std::function<std::unique_ptr<PrinterPort>(int& error)>;
  void SetPrinterFactory(PrinterFactory factory) { printerFactory_ = std::move(factory); }
  // The captured printer fails with `error` once `bytesBeforeFailure` bytes have been taken.
  void FailPrinterAfter(size_t bytesBeforeFailure, int error);
  // What PrinterName() says the printer is (default "the printer").
  void SetPrinterName(std::string name) { printerName_ = std::move(name); }
  // Asks the program to stop as a closed window would.
  void RequestClose() {
    closeRequested_ = true;
    RaiseAttention();
  }

  // --- Records ----------------------------------------------------------------------------
  const ConsoleSnapshot& LastScreen() const { return last_; }
  uint64_t PresentCount() const { return presents_; }
  int BellCount() const { return bells_; }
  const std::string& Output() const { return output_; }
  const std::string& Printed() const { return printed_; }
  int PrinterOpens() const { return printerOpens_; }
  // The error texts of the prints that failed, as the front end was told them.
  const std::vector<std::string>& PrintFailures() const { return printFailures_; }
  // Called after every Present, with the virtual time in ms.
  void OnPresent(std::function<void(const ConsoleSnapshot&, int64_t)> hook) {
    onPresent_ = std::move(hook);
  }

  // --- Platform -----------------------------------------------------------------------------
  LocalDateTime Now() override;
  int64_t MonotonicNs() override;
  void WaitUntil(int64_t deadlineNs) override;
  void Wake() noexcept override;
  void Pump() override;
  void Present(const ConsoleSnapshot& screen) noexcept override;
  void Bell() noexcept override { ++bells_; }
  std::unique_ptr<PrinterPort> OpenPrinter(int& error) override;
  std::string PrinterName() override { return printerName_; }
  void PrintFailed(std::string_view errorText) override { printFailures_.emplace_back(errorText); }
  bool HasGraphicsMode() override { return hasGraphics_; }
  bool HasF11() override { return hasF11_; }
  bool OutputIsConsole() override { return outputIsConsole_; }
  void WriteOutput(std::string_view text) override { output_.append(text); }
  StopRequest StopRequested() override;
  void SetKeySink(KeySink* sink) override { sink_ = sink; }
  KeySink* Sink() const { return sink_; }

 private:
  struct Event {
    int64_t atNs;
    uint64_t order;
    KeyEvent key;
    std::function<void()> action;  // empty: a key event
  };
  void Insert(Event event);
  void AdvanceTo(int64_t ns);  // delivers every event due by then
  void CheckSettled();

  int64_t nowNs_ = 0;        // virtual monotonic time
  int64_t baseSeconds_ = 0;  // wall clock at virtual time 0, seconds since 1970 (local)
  int baseHundredths_ = 0;
  std::deque<Event> events_;
  uint64_t nextOrder_ = 0;
  int64_t lastEventNs_ = 0;
  int64_t settleNs_ = 30'000'000'000;
  bool abandoned_ = false;
  std::atomic<bool> closeRequested_{false};
  bool wake_ = false;

  bool outputIsConsole_ = false;
  bool hasF11_ = true;
  bool hasGraphics_ = true;
  PrinterFactory printerFactory_;
  size_t printerFailAfter_ = SIZE_MAX;
  int printerFailError_ = 0;
  int printerOpens_ = 0;
  std::string printerName_ = "the printer";
  std::vector<std::string> printFailures_;

  KeySink* sink_ = nullptr;
  ConsoleSnapshot last_;
  uint64_t presents_ = 0;
  int bells_ = 0;
  std::string output_;
  std::string printed_;
  std::function<void(const ConsoleSnapshot&, int64_t)> onPresent_;

  friend class CapturePort;
};

}  // namespace kc
