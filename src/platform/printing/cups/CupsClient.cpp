// The print service client on the CUPS client library: one connection per step, every wait for
// the server bounded by the answer limit and ended early by a stop request.
#include "platform/printing/cups/CupsClient.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/Error.h"
#include "core/SteadyClock.h"
#include "platform/printing/PrintService.h"

namespace kc {
namespace {

constexpr const char* kDocumentFormat = "text/plain; charset=utf-8";
// How often a wait for the server looks at the clock and the stop request.
constexpr double kWaitSliceSeconds = 0.25;
constexpr int64_t kConnectSliceMs = 1000;

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// One bounded conversation with the server: its deadline and why a wait was given up.
class Conversation {
 public:
  explicit Conversation(const PrintServiceLimits& limits)
      : limits_(limits), deadlineNs_(SteadyNs() + limits.answerLimitNs) {}

  // Connects to the server. nullptr with error set when there is none (kDeviceUnavailable),
  // none answers in time (kDeviceTimeout) or the program is to stop.
  Http Connect(int& error) {
    for (;;) {
      const int64_t leftMs = (deadlineNs_ - SteadyNs()) / 1'000'000;
      const int sliceMs = static_cast<int>(std::clamp<int64_t>(leftMs, 1, kConnectSliceMs));
      errno = 0;
      http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                  sliceMs, nullptr);
      if (http != nullptr) {
        httpSetTimeout(http, kWaitSliceSeconds, &Conversation::OnWait, this);
        return Http(http);
      }
      // Refused, or no socket there: no print server. Only a connection still being made is
      // worth another try.
      if (errno != ETIMEDOUT && errno != EINPROGRESS && errno != EAGAIN) {
        error = err::kDeviceUnavailable;
        return nullptr;
      }
      if (StopNow()) {
        error = kPrinterStopped;
        return nullptr;
      }
      if (SteadyNs() >= deadlineNs_) {
        error = err::kDeviceTimeout;
        return nullptr;
      }
    }
  }

  // The error for a request that failed: a wait given up, or what the server said.
  int Failure(int otherwise) const {
    if (stopped_) return kPrinterStopped;
    if (timedOut_) return err::kDeviceTimeout;
    switch (cupsLastError()) {
      case IPP_STATUS_ERROR_NOT_FOUND:
        return err::kDeviceUnavailable;
      case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
      case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
        return err::kDeviceFault;
      case IPP_STATUS_ERROR_TIMEOUT:
        return err::kDeviceTimeout;
      default:
        return otherwise;
    }
  }

 private:
  bool StopNow() const { return limits_.stopRequested && limits_.stopRequested(); }

  // Called by the client library each time a wait slice passes without an answer: 1 waits on.
  static int OnWait(http_t*, void* data) {
    auto* self = static_cast<Conversation*>(data);
    if (self->StopNow()) {
      self->stopped_ = true;
      return 0;
    }
    if (SteadyNs() >= self->deadlineNs_) {
      self->timedOut_ = true;
      return 0;
    }
    return 1;
  }

  const PrintServiceLimits& limits_;
  int64_t deadlineNs_;
  bool stopped_ = false;
  bool timedOut_ = false;
};

bool RequestOk() {
  return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

std::string LocalQueueUri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  return uri;
}

std::string ResourceOf(const std::string& uri) {
  char scheme[32];
  char user[256];
  char host[256];
  char resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof(scheme), user, sizeof(user),
                      host, sizeof(host), &port, resource, sizeof(resource)) < HTTP_URI_STATUS_OK) {
    return "/";
  }
  return resource;
}

// The page layout of the text filter as the job's template attributes. A destination that does
// not know them (a raw queue, a printer's own server) ignores them and prints the job as it is.
void AddJobOptions(ipp_t* request) {
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : PrintServiceJobOptions()) {
    count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
  }
  cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
  cupsFreeOptions(count, options);
}

class CupsClient : public PrintServiceClient {
 public:
  explicit CupsClient(PrintServiceLimits limits) : limits_(std::move(limits)) {}

  int CheckDestination(const std::string& name) override {
    printerUri_.clear();
    Conversation talk(limits_);
    int error = 0;
    Http http = talk.Connect(error);
    if (!http) return error;
    std::string queue = name;
    if (queue.empty()) {
      const char* byDefault = cupsGetDefault2(http.get());
      if (byDefault == nullptr) return talk.Failure(err::kDeviceUnavailable);
      queue = byDefault;
    }
    // "Office/duplex" names an instance of the queue Office; the job goes to the queue.
    if (const size_t slash = queue.find('/'); slash != std::string::npos) queue.resize(slash);
    if (queue.empty()) return err::kDeviceUnavailable;

    Ipp request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
    const std::string uri = LocalQueueUri(queue);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 uri.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char* const kWanted[] = {"printer-is-accepting-jobs", "printer-state"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                  nullptr, kWanted);
    Ipp response(cupsDoRequest(http.get(), request.release(), "/"));
    if (!RequestOk()) {
      if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return FindOnNetwork(http.get(), queue);
      return talk.Failure(err::kDeviceUnavailable);
    }
    ipp_attribute_t* accepting =
        ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (accepting != nullptr && !ippGetBoolean(accepting, 0)) return err::kDeviceFault;
    ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
    if (state != nullptr && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED) {
      return err::kDeviceFault;
    }
    printerUri_ = uri;
    return 0;
  }

  int SubmitJob(const std::string& jobName, const std::string& document) override {
    if (printerUri_.empty()) return err::kDeviceUnavailable;
    Conversation talk(limits_);
    int error = 0;
    Http http = talk.Connect(error);
    if (!http) return error == err::kDeviceUnavailable ? err::kDeviceIoError : error;
    // One Print-Job request with the whole document: the server either has the complete job or
    // none at all, so a job is never left half-open, whatever ends the program.
    Ipp request(ippNewRequest(IPP_OP_PRINT_JOB));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printerUri_.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    if (!jobName.empty()) {
      ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                   jobName.substr(0, 255).c_str());
    }
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 kDocumentFormat);
    AddJobOptions(request.get());
    const std::string resource = ResourceOf(printerUri_);
    // The length of the whole request: its attributes, then the document.
    const size_t length = ippLength(request.get()) + document.size();
    http_status_t status = cupsSendRequest(http.get(), request.get(), resource.c_str(), length);
    if (status == HTTP_STATUS_CONTINUE && !document.empty()) {
      status = cupsWriteRequestData(http.get(), document.data(), document.size());
    }
    if (status != HTTP_STATUS_CONTINUE) return talk.Failure(err::kDeviceIoError);
    Ipp response(cupsGetResponse(http.get(), resource.c_str()));
    if (!response || !RequestOk()) return talk.Failure(err::kDeviceIoError);
    return 0;
  }

 private:
  // A destination the local server has no queue for, but which the client library finds on the
  // network (an IPP Everywhere printer): the server makes a queue for it on the spot.
  int FindOnNetwork(http_t* http, const std::string& queue) {
    cups_dest_t* dest = cupsGetNamedDest(http, queue.c_str(), nullptr);
    if (dest == nullptr) return err::kDeviceUnavailable;
    std::string uri;
    if (const char* supported =
            cupsGetOption("printer-uri-supported", dest->num_options, dest->options)) {
      uri = supported;
    } else if (const char* device = cupsGetOption("device-uri", dest->num_options, dest->options)) {
      Ipp request(ippNewRequest(IPP_OP_CUPS_CREATE_LOCAL_PRINTER));
      ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                   "ipp://localhost/");
      ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                   cupsUser());
      ippAddString(request.get(), IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, device);
      ippAddString(request.get(), IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr,
                   queue.c_str());
      Ipp response(cupsDoRequest(http, request.release(), "/"));
      ipp_attribute_t* made =
          RequestOk() ? ippFindAttribute(response.get(), "printer-uri-supported", IPP_TAG_URI)
                      : nullptr;
      if (made != nullptr) uri = ippGetString(made, 0, nullptr);
    }
    cupsFreeDests(1, dest);
    if (uri.empty()) return err::kDeviceUnavailable;
    printerUri_ = uri;
    return 0;
  }

  PrintServiceLimits limits_;
  std::string printerUri_;  // the destination checked last; empty when the check failed
};

}  // namespace

std::unique_ptr<PrintServiceClient> NewCupsLibraryClient(const PrintServiceLimits& limits) {
  return std::make_unique<CupsClient>(limits);
}

std::optional<std::string> CupsLibraryDefaultDestination(const PrintServiceLimits& limits) {
  Conversation talk(limits);
  int error = 0;
  Http http = talk.Connect(error);
  if (!http) return std::nullopt;
  const char* byDefault = cupsGetDefault2(http.get());
  if (byDefault == nullptr || *byDefault == '\0') return std::nullopt;
  return std::string(byDefault);
}

}  // namespace kc
