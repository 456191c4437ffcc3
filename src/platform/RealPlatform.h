// The parts of the platform that every real front end shares: the system clocks, waiting on a
// condition variable, the printer device, the stop request and the key sink. A front end adds
// presenting the snapshot and the bell.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "platform/GraphicsChoice.h"
#include "platform/Platform.h"

namespace kc {

struct FrontEndOptions {
  // --printer DEST: a device or file path, "cups" or "cups:NAME"; empty: KELVCOOK_PRINTER, the
  // print service's default destination, /dev/usb/lp0, /dev/lp0 (ChoosePrinterDestination).
  std::string printerPath;
  // The menu file's path, asked whenever the printer is opened: the printer is never that file.
  std::function<std::string()> menuFilePath;
  GraphicsChoice graphics = GraphicsChoice::Auto;  // --graphics: the terminal's line drawing
};

// The program's own thread body: runs the program on the given platform and returns its exit
// status. Front ends start it on a thread of its own and pump input on the main thread.
using ProgramMain = std::function<int(Platform&)>;

// The system's local date and time, to the hundredth of a second.
LocalDateTime SystemLocalTime();

class RealPlatform : public Platform {
 public:
  explicit RealPlatform(FrontEndOptions options);

  LocalDateTime Now() override;
  int64_t MonotonicNs() override;
  // Tells the front end that the program settled (ProgramSettled), then waits.
  void WaitUntil(int64_t deadlineNs) override;
  void Wake() noexcept override;
  std::unique_ptr<PrinterPort> OpenPrinter(int& error) override;
  std::string PrinterName() override { return printerName_; }
  bool OutputIsConsole() override { return true; }
  void WriteOutput(std::string_view text) override;
  StopRequest StopRequested() override { return stop_.load(std::memory_order_seq_cst); }
  // Waits for a delivery in progress to end.
  void SetKeySink(KeySink* sink) override;

  // Front-end thread: the user closed the window or a signal asked the program to end.
  void RequestClose() {
    stop_.store(StopRequest::Close, std::memory_order_seq_cst);
    RaiseAttention();
    Wake();
  }
  // Front-end thread: delivers a key event to the program's interception entry point, if the
  // program still has one.
  void DeliverKey(const KeyEvent& event) noexcept;

 protected:
  // Program thread, before every wait: the program has drawn all it will until the wait ends.
  // A front end draws the latest snapshot at once then, instead of at its next frame.
  virtual void ProgramSettled() noexcept {}

 private:
  FrontEndOptions options_;
  std::string printerName_ = "the printer";
  std::mutex mutex_;
  std::condition_variable cv_;
  bool wake_ = false;
  std::atomic<StopRequest> stop_{StopRequest::None};
  // Held while a key is delivered and while the sink changes: the program thread holds it only
  // for the change itself.
  std::mutex sinkMutex_;
  KeySink* sink_ = nullptr;
};

}  // namespace kc
