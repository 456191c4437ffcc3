// Printing through the print service without a server: the text the service gets, the rules by
// which a print becomes one job, and which destination a print goes to.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/printing/PrintService.h"
#include "platform/printing/PrinterDestination.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

TEST(PrintServiceTextTest, PrinterBytesBecomeUtf8Text) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {" \r\n", " \n"},
      {"    Fry\r\n\r\n", "    Fry\n\n"},
      {"a\x0C"
       "b",
       "a\fb"},
      {"\xC4\xC4\xB3\xDA\xBF", "──│┌┐"},          // box drawing
      {"\xAB \x82 \x81 \xE1 \xF8", "½ é ü ß °"},  // fractions, letters, signs
      {"\x7F", "⌂"},
      {"\xFF", "\u00A0"},
      {"tab\there\x08_", "tab\there\b_"},
      {"over\rstrike\r\n", "over\rstrike\n"},  // a lone CR returns to the line's start
      {"\r\r\n", "\r\n"},
      {"end\r", "end\r"},
      {"\n", "\n"},
      // Other control bytes print nothing on a text printer and never start a command.
      {std::string("a\x1B[1mb\x01\x07\x00"
                   "c",
                   10),
       "a[1mbc"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintServiceText(c.bytes), c.text) << "bytes: " << testing::PrintToString(c.bytes);
  }
}

// The text filter sets a page of a job as these options say: columns of 72 / cpi points and
// lines of 72 / lpi points inside the margins, with a page header of three lines. Checked here on
// the page sizes in use; the e2e printing test measures a real rendering.
TEST(PrintServiceLayoutTest, AMenuOfFifteenLinesFillsTheUpperHalfOfA4AndLetter) {
  const PrintServicePageLayout& page = kPrintServicePageLayout;
  struct Paper {
    const char* name;
    double widthPt;
    double heightPt;
  };
  for (const Paper& paper : {Paper{"A4", 595, 842}, Paper{"Letter", 612, 792}}) {
    SCOPED_TRACE(paper.name);
    const double columns = (paper.widthPt - page.leftPt - page.rightPt) / 72 * page.charsPerInch;
    EXPECT_GE(columns, 80.0) << "a printer line of 80 columns wraps";
    const double linePt = 72 / page.linesPerInch;
    const int header = page.pageHeader ? 3 : 0;
    // The heading (3 lines), 15 procedure lines and the rule.
    const double bottom = page.topPt + (header + 3 + 15 + 1) * linePt;
    EXPECT_LE(bottom, paper.heightPt / 2) << "runs past the middle of the page";
    EXPECT_GE(bottom, paper.heightPt / 2 * 0.9) << "leaves the upper half part empty";
    EXPECT_GE(page.leftPt, 18) << "closer to the edge than printers print";
    EXPECT_GE(page.rightPt, 18);
    EXPECT_GE(page.bottomPt, 18);
  }
  // The filter's own type is 10 characters and 6 lines to the inch: this one is taller by a
  // half and at most a tenth narrower.
  EXPECT_LE(page.linesPerInch, 6 / 1.3);
  EXPECT_LE(page.charsPerInch, 10 * 1.1);
}

TEST(PrintServiceLayoutTest, TheJobOptionsAreTheLayoutsAsTheFilterReadsThem) {
  using Options = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(PrintServiceJobOptions(), (Options{{"cpi", "11"},
                                               {"lpi", "4.4"},
                                               {"page-left", "36"},
                                               {"page-right", "24"},
                                               {"page-top", "36"},
                                               {"page-bottom", "36"},
                                               {"prettyprint", "true"}}));
}

using test::FakePrintService;

int Send(PrinterPort& port, const std::string& bytes) {
  return port.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

struct JobPortTest : ::testing::Test {
  FakePrintService* service = nullptr;
  std::unique_ptr<PrinterPort> port;
  void Open(const std::string& destination) {
    auto client = std::make_unique<FakePrintService>();
    service = client.get();
    port = OpenPrintServicePort(destination, std::move(client));
  }
};

TEST_F(JobPortTest, EachPrintIsOneJobCheckedWhenItBegins) {
  Open("Office");
  EXPECT_TRUE(port->GathersJobs());
  EXPECT_EQ(port->EndJob("Nothing"), 0);  // no bytes: no check, no job
  EXPECT_TRUE(service->checks.empty());

  EXPECT_EQ(Send(*port, " \r\n"), 0);
  EXPECT_EQ(service->checks, std::vector<std::string>{"Office"});
  EXPECT_EQ(Send(*port, std::string(24, ' ') + "Cr\x88pes \xAB\r\n"), 0);
  EXPECT_EQ(service->checks.size(), 1u);  // once a print
  EXPECT_TRUE(service->jobs.empty());     // nothing goes out before the print ends
  EXPECT_EQ(port->EndJob("Cr\x88pes \xAB"), 0);
  ASSERT_EQ(service->jobs.size(), 1u);
  EXPECT_EQ(service->jobs[0].name, "Crêpes ½");
  EXPECT_EQ(service->jobs[0].document, " \n" + std::string(24, ' ') + "Crêpes ½\n");

  EXPECT_EQ(Send(*port, "second\r\n"), 0);
  EXPECT_EQ(port->EndJob("Two"), 0);
  EXPECT_EQ(port->EndJob("Two"), 0);  // ended already: no empty job
  ASSERT_EQ(service->jobs.size(), 2u);
  EXPECT_EQ(service->jobs[1].document, "second\n");
  EXPECT_EQ(service->checks.size(), 2u);
}

TEST_F(JobPortTest, AFailedCheckGathersNothingAndTheNextPrintAsksAgain) {
  Open("");  // the service's default destination
  for (const int answer : {68, 25, 24, kPrinterStopped}) {
    service->checkAnswer = answer;
    EXPECT_EQ(Send(*port, "x"), answer);
    EXPECT_EQ(port->EndJob("t"), 0);
  }
  EXPECT_TRUE(service->jobs.empty());
  service->checkAnswer = 0;
  EXPECT_EQ(Send(*port, "ok\r\n"), 0);
  EXPECT_EQ(port->EndJob("t"), 0);
  ASSERT_EQ(service->jobs.size(), 1u);
  EXPECT_EQ(service->jobs[0].document, "ok\n");  // none of the refused bytes
  EXPECT_EQ(service->checks, (std::vector<std::string>{"", "", "", "", ""}));
}

TEST_F(JobPortTest, AFailedSubmissionIsReportedAndTheNextPrintStartsAfresh) {
  Open("Office");
  service->submitAnswer = 57;
  EXPECT_EQ(Send(*port, "lost\r\n"), 0);
  EXPECT_EQ(port->EndJob("t"), 57);
  service->submitAnswer = 0;
  EXPECT_EQ(Send(*port, "kept\r\n"), 0);
  EXPECT_EQ(port->EndJob("t"), 0);
  ASSERT_EQ(service->jobs.size(), 1u);
  EXPECT_EQ(service->jobs[0].document, "kept\n");
  EXPECT_EQ(service->checks.size(), 2u);
}

TEST(PrinterDestinationTest, DestTextsAndTheirDestinations) {
  using Kind = PrinterDestination::Kind;
  struct Case {
    std::string dest;
    PrinterDestination destination;
  };
  const std::vector<Case> cases = {
      {"cups", {Kind::PrintService, ""}},
      {"cups:", {Kind::PrintService, ""}},
      {"cups:Office", {Kind::PrintService, "Office"}},
      {"cups:Office/duplex", {Kind::PrintService, "Office/duplex"}},
      {"/dev/usb/lp0", {Kind::Device, "/dev/usb/lp0"}},
      {"printout.txt", {Kind::Device, "printout.txt"}},
      {"cupsfile", {Kind::Device, "cupsfile"}},
      {"./cups", {Kind::Device, "./cups"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    EXPECT_EQ(ParsePrinterDestination(c.dest), c.destination);
  }
  EXPECT_EQ(ParsePrinterDestination("cups").Text(), "cups");
  EXPECT_EQ(ParsePrinterDestination("cups:Office").Text(), "cups:Office");
  EXPECT_EQ(ParsePrinterDestination("/dev/lp0").Text(), "/dev/lp0");
}

TEST(PrinterDestinationTest, OptionThenEnvironmentThenServiceDefaultThenDevices) {
  using Kind = PrinterDestination::Kind;
  int asked = 0;
  std::optional<std::string> serviceDefault = "Kitchen";
  const auto askService = [&] {
    ++asked;
    return serviceDefault;
  };
  {
    test::ScopedEnv env("KELVCOOK_PRINTER", "cups:FromEnv");
    EXPECT_EQ(ChoosePrinterDestination("/tmp/from-option", askService),
              (PrinterDestination{Kind::Device, "/tmp/from-option"}));
    EXPECT_EQ(ChoosePrinterDestination("cups", askService),
              (PrinterDestination{Kind::PrintService, ""}));
    EXPECT_EQ(ChoosePrinterDestination("", askService),
              (PrinterDestination{Kind::PrintService, "FromEnv"}));
  }
  {
    test::ScopedEnv env("KELVCOOK_PRINTER", "/tmp/from-env");
    EXPECT_EQ(ChoosePrinterDestination("", askService),
              (PrinterDestination{Kind::Device, "/tmp/from-env"}));
  }
  // Named by the user: no server is asked.
  EXPECT_EQ(asked, 0);

  test::ScopedEnv env("KELVCOOK_PRINTER", "");  // empty counts as not set
  EXPECT_EQ(ChoosePrinterDestination("", askService),
            (PrinterDestination{Kind::PrintService, "Kitchen"}));
  EXPECT_EQ(asked, 1);
  serviceDefault = std::nullopt;  // no server, or one without a default
  const std::string device = access("/dev/usb/lp0", F_OK) == 0 ? "/dev/usb/lp0" : "/dev/lp0";
  EXPECT_EQ(ChoosePrinterDestination("", askService), (PrinterDestination{Kind::Device, device}));
  EXPECT_EQ(asked, 2);
}

// The client library's setting of the server for the life of the object: the environment of a
// user with no print settings of their own, and CUPS_SERVER at `server`.
class ScopedPrintServer {
 public:
  explicit ScopedPrintServer(const test::TempDir& dir, const std::string& server)
      : server_("CUPS_SERVER", server.c_str()),
        home_("HOME", dir.Path().c_str()),
        lpdest_("LPDEST", nullptr),
        printer_("PRINTER", nullptr) {
    cupsSetServer(nullptr);  // read CUPS_SERVER again
  }
  ~ScopedPrintServer() { cupsSetServer(nullptr); }

 private:
  test::ScopedEnv server_, home_, lpdest_, printer_;
};

// A socket that takes connections and never answers, as a hung server does.
class SilentServer {
 public:
  explicit SilentServer(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(listen(fd_, 16), 0);
  }
  ~SilentServer() { close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

 private:
  int fd_ = -1;
};

TEST(CupsClientTest, ASilentServerTimesOutOrGivesUpWhenTheProgramStops) {
  test::TempDir dir;
  const std::string socketPath = dir.File("silent.sock");
  ScopedPrintServer setting(dir, socketPath);
  SilentServer silent(socketPath);

  PrintServiceLimits limits;
  limits.answerLimitNs = 300'000'000;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(NewCupsClient(limits)->CheckDestination("Office"), 24);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  // No answer is no default: the choice goes on to the devices.
  EXPECT_EQ(CupsDefaultDestination(limits), std::nullopt);

  limits.answerLimitNs = 60'000'000'000;
  limits.stopRequested = [] { return true; };
  EXPECT_EQ(NewCupsClient(limits)->CheckDestination("Office"), kPrinterStopped);
}

TEST(PrinterDestinationTest, NoPrintServerMeansNoDefaultAndAQueueUnavailable) {
  test::TempDir dir;
  ScopedPrintServer setting(dir, dir.File("no-server.sock"));
  EXPECT_EQ(CupsDefaultDestination({}), std::nullopt);
  int error = -1;
  auto port = OpenPrinterDestination({PrinterDestination::Kind::PrintService, "Office"}, error);
  ASSERT_NE(port, nullptr);  // the server is asked only when a print begins
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Send(*port, "x"), 68);
}

}  // namespace
}  // namespace kc
