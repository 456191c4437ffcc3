/*
 * Turns the written form of a printer into a kind and a name, picks one when the user gives none,
 * and opens the matching port. Choosing and opening share no state: the chosen value is handed to
 * OpenPrinterDestination, which branches on its kind alone. A choice is no check, so opening it
 * can still fail.
 */
#include "platform/printing/PrinterDestination.h"

#include <unistd.h>

#include <cstdlib>

namespace kc {
namespace {

constexpr std::string_view kServicePrefix = "cups";

}  // namespace

std::string PrinterDestination::Text() const {
  if (kind == Kind::Device) return name;
  return name.empty() ? std::string(kServicePrefix) : std::string(kServicePrefix) + ":" + name;
}

PrinterDestination ParsePrinterDestination(std::string_view dest) {
  if (dest == kServicePrefix) return {PrinterDestination::Kind::PrintService, {}};
  // On a short string substr stops at the end. "cups:Office" gives the name Office, "cups:" an
  // empty name like plain "cups", and "cupsx" stays a path.
  if (dest.substr(0, kServicePrefix.size() + 1) == "cups:") {
    return {PrinterDestination::Kind::PrintService,
            std::string(dest.substr(kServicePrefix.size() + 1))};
  }
  return {PrinterDestination::Kind::Device, std::string(dest)};
}

PrinterDestination ChoosePrinterDestination(
    const std::string& dest, const std::function<std::optional<std::string>()>& serviceDefault) {
  if (!dest.empty()) return ParsePrinterDestination(dest);
  if (const char* env = std::getenv("KELVCOOK_PRINTER"); env != nullptr && env[0] != '\0') {
    return ParsePrinterDestination(env);
  }
  // Asked only when nothing was named, as the answer may have to be waited for.
  if (serviceDefault) {
    if (std::optional<std::string> name = serviceDefault(); name && !name->empty()) {
      return {PrinterDestination::Kind::PrintService, *name};
    }
  }
  if (::access("/dev/usb/lp0", F_OK) == 0)
    return {PrinterDestination::Kind::Device, "/dev/usb/lp0"};
  return {PrinterDestination::Kind::Device, "/dev/lp0"};
}

PrinterDestination ChoosePrinterDestination(const std::string& dest,
                                            const PrintServiceLimits& limits) {
  // Capturing limits by reference holds because the lambda is called before this returns.
  return ChoosePrinterDestination(dest, [&limits] { return CupsDefaultDestination(limits); });
}

std::unique_ptr<PrinterPort> OpenPrinterDestination(const PrinterDestination& destination,
                                                    int& error, const PrinterDeviceOptions& device,
                                                    const PrintServiceLimits& service) {
  error = 0;
  if (destination.kind == PrinterDestination::Kind::PrintService) {
    return OpenPrintServicePort(destination.name, NewCupsClient(service));
  }
  return OpenPrinterDevice(destination.name, error, device);
}

}  // namespace kc
