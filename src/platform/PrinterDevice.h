// The printer device that stands for the first parallel printer: which path, opening it raw,
// and writing to it so that a printer that is out of paper or off line is reported instead of
// blocking for ever.
#pragma once

#include <memory>
#include <string>

#include "platform/Platform.h"

namespace kc {

// The device path: the --printer option when given, else KELVCOOK_PRINTER, else /dev/usb/lp0
// when it exists, else /dev/lp0.
std::string ChoosePrinterPath(const std::string& optionPath);
// Opens the device for raw writing. On failure returns nullptr with error set (68 when there is
// no such device or it cannot be opened).
std::unique_ptr<PrinterPort> OpenPrinterDevice(const std::string& path, int& error);

}  // namespace kc
