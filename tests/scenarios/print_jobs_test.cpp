// Printing to a print service destination from the menu view: each print one job, what a jump
// in the middle of a print submits, the form feed, and failures on the way back to the main
// screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/printing/PrintService.h"
#include "support/TestSupport.h"

namespace kc::test {
namespace {

constexpr int64_t kF1At = 500;
const std::string kKeyBar =
    "    F3 > Print               F6 > Eject Paper                F9 > Exit";
const std::string kMenu =
    "\"Soup \xAB\"\r\n\"Boil \xC4\xC4 water\"\r\n\"\"\r\n\"Serve\"\r\n\"**\"\r\n";
// The printed menu of kMenu as the service gets it.
const std::string kJob = " \n" + std::string(24, ' ') + "Soup ½\n \n    Boil ── water\n    \n" +
                         "    Serve\n      " + std::string(45, '-') + "\n";

// The program with a print service destination "Office" behind a fake server.
struct PrintRun {
  Harness h;
  FakePrintService* service = nullptr;
  int64_t viewAt = 0;
  // The server's first answers to a check and to a submission.
  int firstCheckAnswer = 0;
  int firstSubmitAnswer = 0;

  PrintRun() {
    h.platform.SetPrinterName("cups:Office");
    h.platform.SetPrinterFactory([this](int& error) -> std::unique_ptr<PrinterPort> {
      error = 0;
      auto client = std::make_unique<FakePrintService>();
      service = client.get();
      service->checkAnswer = firstCheckAnswer;
      service->submitAnswer = firstSubmitAnswer;
      return OpenPrintServicePort("Office", std::move(client));
    });
  }
  // F1, stop the list, menu 1: the view is up at the returned time.
  int64_t OpenView(int64_t at) {
    h.platform.KeyAt(at, FunctionKey(1));
    h.platform.KeyAt(at + 100, CharKey('s'));
    return h.platform.TypeAt(at + 1500, "1\r") + 500;
  }
  void Start() {
    WriteFileBytes(h.MenuPath(), kMenu);
    viewAt = OpenView(kF1At);
  }
  std::vector<std::string> Documents() const {
    std::vector<std::string> documents;
    if (service != nullptr) {
      for (const auto& job : service->jobs) documents.push_back(job.document);
    }
    return documents;
  }
};

struct PrintJobs : ::testing::Test, PrintRun {};

TEST_F(PrintJobs, EachPrintIsOneJobAndF6BetweenThemSendsNothing) {
  Start();
  h.platform.KeyAt(viewAt, FunctionKey(3));
  h.platform.KeyAt(viewAt + 500, FunctionKey(3));
  h.platform.KeyAt(viewAt + 1000, FunctionKey(6));
  h.platform.KeyAt(viewAt + 1500, FunctionKey(3));
  auto s = CaptureAt(h.platform, viewAt + 2000);
  h.platform.SetSettleMs(1000);
  h.Run();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(Documents(), (std::vector<std::string>{kJob, kJob, kJob}));
  EXPECT_EQ(service->jobs[0].name, "Soup ½");
  EXPECT_EQ(service->jobs[0].destination, "Office");
  EXPECT_EQ(service->checks.size(), 3u);  // once a print, never for the form feed
  EXPECT_EQ(h.platform.PrinterOpens(), 1);
  EXPECT_EQ(RowTrimmed(*s, 22), kKeyBar);
  EXPECT_TRUE(h.program->GetPlatform().PrinterName() == "cups:Office");
}

// Keys pressed while the print waits for the server's answer to its first bytes: they are
// taken at the poll point after the first printer line.
enum class After : uint8_t { KeyBar, MainScreen, Elsewhere };
struct KeysDuringAPrint {
  const char* name;  // the test's name
  std::vector<KeyEvent> keys;
  std::vector<std::string> documents;  // the jobs submitted
  After after;                         // where the program is half a second later
  RunResult::End end;
};

class PrintCutShort : public ::testing::TestWithParam<KeysDuringAPrint>, public PrintRun {};

TEST_P(PrintCutShort, SubmitsWhatWasPrintedUpToTheJump) {
  const KeysDuringAPrint& c = GetParam();
  Start();
  h.platform.KeyAt(viewAt, FunctionKey(3));
  bool pressed = false;
  h.platform.SetPrinterFactory([&](int& error) -> std::unique_ptr<PrinterPort> {
    error = 0;
    auto client = std::make_unique<FakePrintService>();
    service = client.get();
    service->duringCheck = [&] {
      if (pressed) return;
      pressed = true;
      for (const KeyEvent& key : c.keys) h.platform.Sink()->Intercept(key);
    };
    return OpenPrintServicePort("Office", std::move(client));
  });
  auto s = CaptureAt(h.platform, viewAt + 500);
  h.platform.SetSettleMs(1000);
  const RunResult result = h.Run();
  EXPECT_EQ(Documents(), c.documents);
  EXPECT_EQ(result.how, c.end);
  if (c.after == After::KeyBar) {
    EXPECT_EQ(RowTrimmed(*s, 22), kKeyBar);
  } else if (c.after == After::MainScreen) {
    EXPECT_EQ(s->mode, DisplayMode::Graphics);
  }
  EXPECT_TRUE(result.printFailures.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PrintCutShort,
    ::testing::Values(
        KeysDuringAPrint{
            "F9Restarts", {FunctionKey(9)}, {" \n"}, After::MainScreen, RunResult::End::Abandon},
        // The form feed after the cut: no print in progress, so nothing more.
        KeysDuringAPrint{
            "F6FeedsThePage", {FunctionKey(6)}, {" \n"}, After::KeyBar, RunResult::End::Abandon},
        KeysDuringAPrint{"F11ShowsTheAboutScreen",
                         {FunctionKey(11)},
                         {" \n"},
                         After::Elsewhere,
                         RunResult::End::Abandon},
        KeysDuringAPrint{
            "F8Quits", {FunctionKey(8)}, {" \n"}, After::Elsewhere, RunResult::End::EndProgram},
        // F1 and F3 are held back: the print runs to its end, then F3 prints once more.
        KeysDuringAPrint{
            "F1IsHeldBack", {FunctionKey(1)}, {kJob}, After::KeyBar, RunResult::End::Abandon},
        KeysDuringAPrint{"F3TwicePrintsOnceMore",
                         {FunctionKey(3), FunctionKey(3)},
                         {kJob, kJob},
                         After::KeyBar,
                         RunResult::End::Abandon}),
    [](const ::testing::TestParamInfo<KeysDuringAPrint>& param) {
      return std::string(param.param.name);
    });

TEST_F(PrintJobs, AClosedWindowMidPrintSubmitsWhatWasPrintedAndEnds) {
  Start();
  h.platform.KeyAt(viewAt, FunctionKey(3));
  h.platform.SetPrinterFactory([&](int& error) -> std::unique_ptr<PrinterPort> {
    error = 0;
    auto client = std::make_unique<FakePrintService>();
    service = client.get();
    service->duringCheck = [&] { h.platform.RequestClose(); };
    return OpenPrintServicePort("Office", std::move(client));
  });
  const RunResult result = h.Run();
  EXPECT_EQ(result.how, RunResult::End::Close);
  EXPECT_EQ(Documents(), std::vector<std::string>{" \n"});
}

TEST_F(PrintJobs, FailuresGoBackToTheMainScreenAreSaidAndTheNextPrintWorks) {
  struct Case {
    int checkAnswer;
    int submitAnswer;
    std::string line;
  };
  for (const Case& c : {Case{68, 0, "not printed on cups:Office: Device unavailable"},
                        Case{25, 0, "not printed on cups:Office: Device fault"},
                        Case{24, 0, "not printed on cups:Office: Device timeout"},
                        Case{0, 57, "not printed on cups:Office: Device I/O error"}}) {
    SCOPED_TRACE(c.line);
    PrintRun run;
    WriteFileBytes(run.h.MenuPath(), kMenu);
    const int64_t at = run.OpenView(kF1At);
    run.firstCheckAnswer = c.checkAnswer;
    run.firstSubmitAnswer = c.submitAnswer;
    run.h.platform.KeyAt(at, FunctionKey(3));
    auto failed = CaptureAt(run.h.platform, at + 500);
    run.h.platform.CallAt(at + 600, [&] {
      run.service->checkAnswer = 0;
      run.service->submitAnswer = 0;
    });
    const int64_t again = run.OpenView(at + 1000);
    run.h.platform.KeyAt(again, FunctionKey(3));
    run.h.platform.SetSettleMs(1000);
    const RunResult result = run.h.Run();
    EXPECT_EQ(failed->mode, DisplayMode::Graphics);
    EXPECT_EQ(RowText(*failed, 8).substr(54, 17), "F1 > Cooking Menu");
    EXPECT_EQ(run.Documents(), std::vector<std::string>{kJob});
    EXPECT_EQ(result.printFailures, std::vector<std::string>{c.line});
    ASSERT_EQ(run.h.platform.PrintFailures().size(), 1u);
    EXPECT_EQ(c.line.substr(c.line.find(": ") + 2), run.h.platform.PrintFailures()[0]);
  }
}

TEST_F(PrintJobs, ARawDeviceStillGetsTheFormFeedAndEveryByteAtOnce) {
  // The default capture port is a device: the form feed with no print is sent, as before.
  Harness raw;
  WriteFileBytes(raw.MenuPath(), kMenu);
  raw.platform.KeyAt(kF1At, FunctionKey(1));
  raw.platform.KeyAt(kF1At + 100, CharKey('s'));
  const int64_t at = raw.platform.TypeAt(kF1At + 1500, "1\r") + 500;
  raw.platform.KeyAt(at, FunctionKey(6));
  raw.platform.SetSettleMs(1000);
  raw.Run();
  EXPECT_EQ(raw.platform.Printed(), "\x0C");
}

}  // namespace
}  // namespace kc::test
