// Printing through the system's print service (CUPS): the printer bytes of one print become one
// job of UTF-8 text, which the service's own text filter lays out for whatever printer the
// destination is (PDF, raster, a raw queue).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace kc {

// The document a print service gets for the program's printer bytes (code page 437, CR LF line
// ends, form feeds): each byte as its Unicode character in UTF-8, CR LF as LF, a lone CR, tab,
// backspace and form feed kept. The other control bytes are left out, as a text printer prints
// nothing for them (and an ESC would start a printer command).
std::string PrintServiceText(std::string_view printerBytes);

// How the service's text filter lays a job out on the page: the type pitch, the margins and the
// page header, as its job options name them.
struct PrintServicePageLayout {
  double charsPerInch;  // cpi: 80 columns fit the width of an A4 page inside the margins
  double linesPerInch;  // lpi: a menu of 15 lines reaches down to the middle of a Letter page
  int leftPt;           // page-left, page-right, page-top, page-bottom: points from the edge
  int rightPt;
  int topPt;
  int bottomPt;
  bool pageHeader;  // prettyprint: each page headed by the job's name (the menu's title),
                    // the date and the page number, three lines high
};
// The layout of every print service job: a larger type than the filter's default of 10 cpi and
// 6 lpi, taller more than wider, so that 80 columns still fit an A4 page.
inline constexpr PrintServicePageLayout kPrintServicePageLayout{11, 4.4, 36, 24, 36, 36, true};
// The job options of that layout, as name and value (cpi=11, lpi=4.4, page-left=36, ...).
std::vector<std::pair<std::string, std::string>> PrintServiceJobOptions();

// How long a print server may take, and what ends a wait early.
struct PrintServiceLimits {
  // A server that has not answered within this gives err::kDeviceTimeout.
  int64_t answerLimitNs = 10'000'000'000;
  // Looked at while waiting for the server: true makes the wait give up with kPrinterStopped.
  std::function<bool()> stopRequested;
};

// The conversation with a print server that a job port needs. Each call returns 0 or a printer
// error (or kPrinterStopped).
class PrintServiceClient {
 public:
  virtual ~PrintServiceClient() = default;
  // Looks up the destination (empty: the service's default) and whether it takes jobs now:
  // no server or no such destination err::kDeviceUnavailable, not accepting jobs or stopped
  // err::kDeviceFault, no answer in time err::kDeviceTimeout.
  virtual int CheckDestination(const std::string& name) = 0;
  // Submits one job of text/plain UTF-8 to the destination checked last. jobName is UTF-8.
  virtual int SubmitJob(const std::string& jobName, const std::string& document) = 0;
};

// A printer port for a print service destination: the bytes of a print are gathered, checked
// against the destination when the print begins and submitted as one job when it ends (EndJob).
std::unique_ptr<PrinterPort> OpenPrintServicePort(std::string destination,
                                                  std::unique_ptr<PrintServiceClient> client);

// The client of the CUPS server that the client library is set up for (CUPS_SERVER, client.conf,
// the local socket), from the print service module, which is opened on the first call. Without
// the module every destination is unavailable (err::kDeviceUnavailable) and there is no default.
std::unique_ptr<PrintServiceClient> NewCupsClient(const PrintServiceLimits& limits);
// The print service's default destination (the user's own default first, then the server's),
// when a server answers and has one.
std::optional<std::string> CupsDefaultDestination(const PrintServiceLimits& limits);

}  // namespace kc
