// Where the printer bytes go: a device or file written raw, or a destination of the system's
// print service (CUPS), and which one is used when the user names none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "platform/printing/PrintService.h"
#include "platform/printing/PrinterDevice.h"

namespace kc {

struct PrinterDestination {
  enum class Kind : uint8_t { Device, PrintService };
  Kind kind = Kind::Device;
  // Device: the device or file path. PrintService: the queue or destination, empty for the
  // service's default.
  std::string name;

  // As DEST is written: the path, "cups" or "cups:NAME".
  std::string Text() const;
  bool operator==(const PrinterDestination&) const = default;
};

// DEST as given to --printer or in KELVCOOK_PRINTER: "cups" (the service's default
// destination), "cups:NAME" (a named queue or destination), anything else a device or file path.
PrinterDestination ParsePrinterDestination(std::string_view dest);

// The destination of a print, in this order: dest (--printer; empty when not given), then
// KELVCOOK_PRINTER, then the print service's default destination when a server answers and has
// one, then /dev/usb/lp0 when it exists, then /dev/lp0.
PrinterDestination ChoosePrinterDestination(const std::string& dest,
                                            const PrintServiceLimits& limits = {});
// The same with the service's default asked of `serviceDefault`.
PrinterDestination ChoosePrinterDestination(
    const std::string& dest, const std::function<std::optional<std::string>()>& serviceDefault);

// Opens the port for a destination. On failure returns nullptr with error set (a printer error;
// a print service destination is looked at only when a print begins).
std::unique_ptr<PrinterPort> OpenPrinterDestination(const PrinterDestination& destination,
                                                    int& error,
                                                    const PrinterDeviceOptions& device = {},
                                                    const PrintServiceLimits& service = {});

}  // namespace kc
