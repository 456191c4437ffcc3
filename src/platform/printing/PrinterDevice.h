// The printer device that stands for the first parallel printer: which path, opening it raw,
// and writing to it so that a printer that is out of paper or off line is reported instead of
// blocking for ever.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace kc {

// Opens the device for raw writing. On failure returns nullptr with error set
// (err::kDeviceUnavailable when there is no such device or it cannot be opened).
std::unique_ptr<PrinterPort> OpenPrinterDevice(const std::string& path, int& error);

// How the device port waits for a printer that takes no bytes. The default reads the monotonic
// clock, waits with poll() and asks the device for its status with LPGETSTATUS; tests replace
// it to run the waiting on a virtual clock.
class PrinterWaiter {
 public:
  virtual ~PrinterWaiter() = default;
  // Monotonic time in nanoseconds.
  virtual int64_t NowNs();
  // Waits at most timeoutNs for fd to take bytes again.
  virtual void WaitWritable(int fd, int64_t timeoutNs);
  // The printer's status byte (LP_* bits of linux/lp.h); false when the device has none.
  virtual bool ReadStatus(int fd, int& status);
};

struct PrinterDeviceOptions {
  // When the device has taken no byte for this long its status is read: a printer that reports
  // a fault ends the write with its error, one that looks fine is waited for another stretch.
  int64_t stallLimitNs = 10'000'000'000;
  // nullptr: the default waiter.
  std::shared_ptr<PrinterWaiter> waiter;
  // The path of the menu file, asked at each opening. A destination that is that file under any
  // name (a link, another spelling) is refused as no printer, so a printout never lands among
  // the menus. Empty function: no such check.
  std::function<std::string()> menuFilePath;
  // Looked at before each wait for a device that takes nothing: true ends the write with
  // kPrinterStopped, so a closed window or a signal is acted on while a printer stalls. Empty
  // function: never.
  std::function<bool()> stopRequested;
};

std::unique_ptr<PrinterPort> OpenPrinterDevice(const std::string& path, int& error,
                                               const PrinterDeviceOptions& options);

// The printer error for a status byte, or 0 when the printer looks ready: err::kOutOfPaper, when
// not selected (off line) err::kDeviceTimeout, with the error line active err::kDeviceFault.
int PrinterStatusError(int status);

}  // namespace kc
