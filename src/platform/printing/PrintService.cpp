#include "platform/printing/PrintService.h"

#include <array>
#include <charconv>
#include <utility>

#include "core/CodePage.h"
#include "core/ControlCodes.h"
#include "core/Error.h"
#include "platform/ProgramModule.h"

namespace kc {
namespace {

// Gathers the bytes of one print and hands them to the print service as one job.
class PrintServicePort : public PrinterPort {
 public:
  PrintServicePort(std::string destination, std::unique_ptr<PrintServiceClient> client)
      : destination_(std::move(destination)), client_(std::move(client)) {}

  int Write(const uint8_t* data, size_t size) override {
    // The first bytes of a print: is there such a destination, and does it take jobs now?
    if (!gathering_) {
      if (const int error = client_->CheckDestination(destination_); error != 0) return error;
      gathering_ = true;
    }
    bytes_.append(reinterpret_cast<const char*>(data), size);
    return 0;
  }

  bool GathersJobs() const override { return true; }

  int EndJob(std::string_view jobName) override {
    if (!gathering_) return 0;
    gathering_ = false;
    const std::string document = PrintServiceText(bytes_);
    bytes_.clear();
    return client_->SubmitJob(Cp437ToUtf8(jobName), document);
  }

 private:
  std::string destination_;
  std::unique_ptr<PrintServiceClient> client_;
  bool gathering_ = false;
  std::string bytes_;
};

// Where the print service module is not installed (or does not load): every destination of the
// service is unavailable, as it is when no print server answers.
class NoPrintService : public PrintServiceClient {
 public:
  int CheckDestination(const std::string& /*name*/) override { return err::kDeviceUnavailable; }
  int SubmitJob(const std::string& /*jobName*/, const std::string& /*document*/) override {
    return err::kDeviceUnavailable;
  }
};

}  // namespace

std::string PrintServiceText(std::string_view printerBytes) {
  std::string out;
  out.reserve(printerBytes.size());
  for (size_t i = 0; i < printerBytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(printerBytes[i]);
    if (b >= 32) {
      AppendUtf8(out, Cp437ToUnicode(b));
    } else if (b == ctl::kCarriageReturn && i + 1 < printerBytes.size() &&
               static_cast<uint8_t>(printerBytes[i + 1]) == ctl::kLineFeed) {
      // CR LF is the printer's line end; a text file's is LF.
    } else if (b == ctl::kCarriageReturn || b == ctl::kLineFeed || b == ctl::kFormFeed ||
               b == ctl::kTab || b == ctl::kBackspace) {
      out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> PrintServiceJobOptions() {
  const PrintServicePageLayout& page = kPrintServicePageLayout;
  // The shortest decimal form of a pitch (4.4, not 4.400000).
  const auto pitch = [](double value) {
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
  };
  std::vector<std::pair<std::string, std::string>> options = {
      {"cpi", pitch(page.charsPerInch)},          {"lpi", pitch(page.linesPerInch)},
      {"page-left", std::to_string(page.leftPt)}, {"page-right", std::to_string(page.rightPt)},
      {"page-top", std::to_string(page.topPt)},   {"page-bottom", std::to_string(page.bottomPt)},
  };
  if (page.pageHeader) options.emplace_back("prettyprint", "true");
  return options;
}

std::unique_ptr<PrinterPort> OpenPrintServicePort(std::string destination,
                                                  std::unique_ptr<PrintServiceClient> client) {
  return std::make_unique<PrintServicePort>(std::move(destination), std::move(client));
}

std::unique_ptr<PrintServiceClient> NewCupsClient(const PrintServiceLimits& limits) {
  std::string why;
  if (const PrintServiceEntryPoints* service = LoadPrintServiceModule(why)) {
    return service->newClient(limits);
  }
  return std::make_unique<NoPrintService>();
}

std::optional<std::string> CupsDefaultDestination(const PrintServiceLimits& limits) {
  std::string why;
  if (const PrintServiceEntryPoints* service = LoadPrintServiceModule(why)) {
    return service->defaultDestination(limits);
  }
  return std::nullopt;
}

}  // namespace kc
