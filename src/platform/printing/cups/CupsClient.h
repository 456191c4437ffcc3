// The print service client on the CUPS client library, built into the module kelvcook-cups.so
// (see platform/ProgramModule.h); the program reaches it through NewCupsClient and
// CupsDefaultDestination (platform/printing/PrintService.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/printing/PrintService.h"

namespace kc {

std::unique_ptr<PrintServiceClient> NewCupsLibraryClient(const PrintServiceLimits& limits);
std::optional<std::string> CupsLibraryDefaultDestination(const PrintServiceLimits& limits);

}  // namespace kc
