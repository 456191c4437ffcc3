// The printer device: choosing its path, opening files, FIFOs and devices, and how a printer that
// stops taking bytes or goes away is reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/RealPlatform.h"
#include "platform/printing/PrinterDevice.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

// Tests how a printer is opened and written to, with plain files, /dev/full and FIFOs in place of
// hardware. Opening gives a port, or null with an error number; writing gives 0 or the number of
// what went wrong, such as 27 for no paper or 24 for a printer that takes nothing more. The FIFO
// tests fill a small pipe until the port has to wait, and most of them swap in a waiter whose
// clock moves by itself, so that a stall of ten seconds costs no real time.
constexpr int64_t kSecond = 1'000'000'000;

// The length comes from the string's size, so control bytes and NULs reach the port like any other
// byte.
int WriteAll(PrinterPort& port, const std::string& bytes) {
  return port.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(PrinterStatusTest, StatusBitsToErrors) {
  struct Case {
    int status;
    int error;
  };
  // LP_PERRORP is an active-low line: the bit is set while there is no error, so a ready printer
  // shows both bits.
  const int ready = LP_PSELECD | LP_PERRORP;
  // The cases fix an order of precedence. Paper out gives 27 even when the other two bits are
  // missing; next a printer that is not selected gives 24, error line or not; a selected one with
  // the error line low gives 25.
  for (const Case& c :
       {Case{ready, 0}, Case{ready | LP_PBUSY | LP_PACK, 0}, Case{ready | LP_POUTPA, 27},
        Case{LP_POUTPA, 27}, Case{LP_PERRORP, 24}, Case{0, 24}, Case{LP_PSELECD, 25}}) {
    EXPECT_EQ(PrinterStatusError(c.status), c.error) << "status " << c.status;
  }
}

TEST(OpenPrinterDeviceTest, PlainFileReceivesTheBytesAfterWhatItHeld) {
  test::TempDir dir;
  const std::string path = dir.File("printout");
  int error = -1;
  {
    auto port = OpenPrinterDevice(path, error);  // created when missing
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(WriteAll(*port, std::string("A\r\n\x0C\xDB", 5)), 0);
  }
  {
    auto port = OpenPrinterDevice(path, error);  // kept, not truncated
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(WriteAll(*port, "B"), 0);
  }
  // The literal is split before B because B is a hex digit and would otherwise be read as part of
  // the escape \xDB. The length is the 5 bytes of the first port plus 1 of the second.
  EXPECT_EQ(test::ReadFileBytes(path), std::string("A\r\n\x0C\xDB"
                                                   "B",
                                                   6));
}

TEST(OpenPrinterDeviceTest, UnopenablePathsAreDeviceUnavailable) {
  test::TempDir dir;
  // A missing directory, an empty path, a directory and a missing node under /dev fail for
  // different reasons but share the one error.
  for (const std::string& path : {std::string("/nonexistent/dir/lp"), std::string(""), dir.Path(),
                                  std::string("/dev/kc-no-such-printer")}) {
    SCOPED_TRACE(path);
    int error = 0;
    EXPECT_EQ(OpenPrinterDevice(path, error), nullptr);
    EXPECT_EQ(error, 68);
  }
  // A missing device node is not created as a file.
  EXPECT_FALSE(test::FileExists("/dev/kc-no-such-printer"));
}

TEST(OpenPrinterDeviceTest, TheMenuFileUnderAnyNameIsNoPrinter) {
  test::TempDir dir;
  const std::string menu = dir.File("KelvCook.Txt");
  const std::string menuBytes = test::MenuBytes("Soup", {"boil"});
  test::WriteFileBytes(menu, menuBytes);
  ASSERT_EQ(::symlink(menu.c_str(), dir.File("link").c_str()), 0);
  // A hard link has its own name and no target to resolve, so comparing path texts cannot find it;
  // the check has to recognise the file itself.
  ASSERT_EQ(::link(menu.c_str(), dir.File("hard").c_str()), 0);
  PrinterDeviceOptions options;
  options.menuFilePath = [&] { return menu; };
  for (const std::string& path :
       {menu, dir.Path() + "/./KelvCook.Txt", dir.File("link"), dir.File("hard")}) {
    SCOPED_TRACE(path);
    int error = 0;
    EXPECT_EQ(OpenPrinterDevice(path, error, options), nullptr);
    EXPECT_EQ(error, 68);
  }
  // Refusing is not enough: the attempts must not have truncated the menu file or added to it.
  EXPECT_EQ(test::ReadFileBytes(menu), menuBytes);

  // Another file still prints.
  int error = -1;
  auto port = OpenPrinterDevice(dir.File("printout"), error, options);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(WriteAll(*port, "x"), 0);
  EXPECT_EQ(test::ReadFileBytes(dir.File("printout")), "x");
}

TEST(OpenPrinterDeviceTest, RealPlatformRefusesTheMenuFileAsPrinter) {
  test::TempDir dir;
  const std::string menu = dir.File("KelvCook.Txt");
  test::WriteFileBytes(menu, "x");
  struct Platform : RealPlatform {
    using RealPlatform::RealPlatform;
    void Present(const ConsoleSnapshot&) noexcept override {}
    void Bell() noexcept override {}
  } platform(FrontEndOptions{menu, [&] { return menu; }});
  int error = 0;
  // OpenPrinter takes no path, so this covers the way from FrontEndOptions to the check: the
  // platform has to hand on the menu file lookup along with the printer's path.
  EXPECT_EQ(platform.OpenPrinter(error), nullptr);
  EXPECT_EQ(error, 68);
  EXPECT_EQ(test::ReadFileBytes(menu), "x");
}

TEST(OpenPrinterDeviceTest, PrinterFileMadeUnderTheMenuFileNameIsRemovedAgain) {
  // No menu file yet: the printer would create it, so that the printout became its first menus.
  // The menu file's lookup (here: the one name in any letter case) finds the new file.
  test::TempDir dir;
  PrinterDeviceOptions options;
  // The answer changes during the call. Before the open it is KelvCook.Txt, which does not match
  // the printer's path; once kelvcook.txt has been created it is that file. A check made just
  // before opening would miss this.
  options.menuFilePath = [&] {
    return test::FileExists(dir.File("kelvcook.txt")) ? dir.File("kelvcook.txt")
                                                      : dir.File("KelvCook.Txt");
  };
  int error = 0;
  EXPECT_EQ(OpenPrinterDevice(dir.File("kelvcook.txt"), error, options), nullptr);
  EXPECT_EQ(error, 68);
  EXPECT_FALSE(test::FileExists(dir.File("kelvcook.txt")));
  EXPECT_FALSE(test::FileExists(dir.File("KelvCook.Txt")));
}

TEST(OpenPrinterDeviceTest, FullDeviceIsOutOfPaper) {
  int error = 0;
  // /dev/full opens normally and fails writes with "no space left", which the port reports as out
  // of paper.
  auto port = OpenPrinterDevice("/dev/full", error);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(WriteAll(*port, "x"), 27);
}

// Runs the port's waiting on a virtual clock; the status, when given, stands for a device that
// answers LPGETSTATUS.
class VirtualWaiter : public PrinterWaiter {
 public:
  // Virtual nanoseconds, moved forward by WaitWritable alone, so the value at the end of a test is
  // the total time the port waited.
  int64_t now = 0;
  // Runs at the start of a wait, before the clock moves, so it sees the time at which that wait
  // began.
  std::function<void()> onWait;
  std::vector<int> statuses;
  // Counts every request for a status, also those past the end of the scripted list.
  size_t statusReads = 0;

  int64_t NowNs() override { return now; }
  // Each wait lasts its full timeout, even if onWait has just drained the pipe. A timeout of zero
  // would leave the clock standing and the port's loop without an end, hence the assertion.
  void WaitWritable(int, int64_t timeoutNs) override {
    ASSERT_GT(timeoutNs, 0);
    if (onWait) onWait();
    now += timeoutNs;
  }
  bool ReadStatus(int fd, int& status) override {
    if (statusReads < statuses.size()) {
      status = statuses[statusReads++];
      return true;
    }
    ++statusReads;
    return PrinterWaiter::ReadStatus(fd, status);  // a FIFO has none
  }
};

// A FIFO as printer, with its reader held by the test and a pipe buffer of one page.
class FifoPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("lp");
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (reader_ >= 0) close(reader_);
  }
  void OpenReader() {
    // O_NONBLOCK lets the open succeed before there is a writer and makes Drain stop at an empty
    // pipe instead of hanging.
    reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
    // The kernel may grant more than the 4096 bytes asked for and returns the real size, so the
    // tests measure their data in capacity_.
    capacity_ = fcntl(reader_, F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity_, 0);
  }
  // A null waiter selects the system clock. The checks here do not stop the calling test, so
  // callers test the port for null themselves.
  std::unique_ptr<PrinterPort> OpenPort(int64_t stallLimitNs, std::shared_ptr<PrinterWaiter> w) {
    int error = -1;
    auto port =
        OpenPrinterDevice(path_, error, PrinterDeviceOptions{stallLimitNs, std::move(w), {}, {}});
    EXPECT_NE(port, nullptr);
    EXPECT_EQ(error, 0);
    return port;
  }
  // Reads until the pipe is empty (-1) or has no writer left (0), and makes room for the port to
  // go on.
  std::string Drain() {
    std::string got;
    char buffer[8192];
    ssize_t n;
    while ((n = read(reader_, buffer, sizeof buffer)) > 0) got.append(buffer, size_t(n));
    return got;
  }
  // The letters repeat every 26 bytes, which does not divide a page: 4096 leaves 14, so the second
  // page starts with O and a lost or repeated page shows in a comparison.
  static std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('A' + i % 26);
    return s;
  }

  test::TempDir dir_;
  std::string path_;
  int reader_ = -1;
  int capacity_ = 0;
};

TEST_F(FifoPrinterTest, NoReaderIsDeviceUnavailable) {
  int error = 0;
  EXPECT_EQ(OpenPrinterDevice(path_, error), nullptr);
  EXPECT_EQ(error, 68);
}

TEST_F(FifoPrinterTest, ReaderReceivesTheBytes) {
  OpenReader();
  auto port = OpenPort(10 * kSecond, nullptr);
  ASSERT_NE(port, nullptr);
  const std::string bytes = " \r\n" + std::string(24, ' ') + "Soup\r\n\x0C";
  EXPECT_EQ(WriteAll(*port, bytes), 0);
  EXPECT_EQ(Drain(), bytes);
}

TEST_F(FifoPrinterTest, StalledReaderTimesOutAfterTheLimitKeepingTheSentBytes) {
  OpenReader();
  auto waiter = std::make_shared<VirtualWaiter>();
  auto port = OpenPort(10 * kSecond, waiter);
  ASSERT_NE(port, nullptr);
  // The first third fills the pipe and nobody reads, so the rest can never leave.
  const std::string bytes = Pattern(size_t(capacity_) * 3);
  EXPECT_EQ(WriteAll(*port, bytes), 24);
  // Waited the whole limit, and not a second stretch.
  EXPECT_GE(waiter->now, 10 * kSecond);
  EXPECT_LT(waiter->now, 11 * kSecond);
  // The status is asked for once, when the limit is reached. A FIFO has none to give, so the stall
  // becomes the timeout error 24.
  EXPECT_EQ(waiter->statusReads, 1u);
  EXPECT_EQ(Drain(), bytes.substr(0, size_t(capacity_)));
}

TEST_F(FifoPrinterTest, ReaderThatCatchesUpEndsTheWait) {
  OpenReader();
  auto waiter = std::make_shared<VirtualWaiter>();
  std::string received;
  // The reader takes everything only after 9 s of each stall: under the limit every time.
  int64_t stallStart = -1;
  // A negative stallStart means no stall is running. The first wait of a stall notes the time, and
  // the pipe is emptied at the first wait that begins 9 s or more later.
  waiter->onWait = [&] {
    if (stallStart < 0) stallStart = waiter->now;
    if (waiter->now - stallStart >= 9 * kSecond) {
      received += Drain();
      stallStart = -1;
    }
  };
  auto port = OpenPort(10 * kSecond, waiter);
  ASSERT_NE(port, nullptr);
  // The first quarter goes out at once; each of the other three needs the pipe emptied first, and
  // the last one is still in it when the write returns.
  const std::string bytes = Pattern(size_t(capacity_) * 4);
  EXPECT_EQ(WriteAll(*port, bytes), 0);
  received += Drain();
  EXPECT_EQ(received, bytes);
  EXPECT_EQ(waiter->statusReads, 0u);
  EXPECT_GE(waiter->now, 27 * kSecond);  // three full-pipe stalls of 9 s
}

TEST_F(FifoPrinterTest, ReadyStatusKeepsWaitingUntilTheDeviceReportsAFault) {
  OpenReader();
  auto waiter = std::make_shared<VirtualWaiter>();
  // At 10 s the device says it is ready, which starts a second stretch of waiting; at 20 s it
  // reports no paper, and the write ends with 27.
  waiter->statuses = {LP_PSELECD | LP_PERRORP, LP_PSELECD | LP_PERRORP | LP_POUTPA};
  auto port = OpenPort(10 * kSecond, waiter);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(WriteAll(*port, Pattern(size_t(capacity_) + 1)), 27);
  EXPECT_GE(waiter->now, 20 * kSecond);
  EXPECT_LT(waiter->now, 21 * kSecond);
  EXPECT_EQ(waiter->statusReads, 2u);
}

TEST_F(FifoPrinterTest, StopRequestEndsTheWaitForAStalledPrinter) {
  OpenReader();
  auto waiter = std::make_shared<VirtualWaiter>();
  bool stop = false;
  waiter->onWait = [&] {
    // The flag is raised as a wait begins, and that wait still runs to its end. For the clock to
    // stay below 3 s, single waits must be shorter than a second.
    if (waiter->now >= 2 * kSecond) stop = true;
  };
  int error = -1;
  PrinterDeviceOptions options{10 * kSecond, waiter, {}, [&stop] { return stop; }};
  auto port = OpenPrinterDevice(path_, error, options);
  ASSERT_NE(port, nullptr);
  const std::string bytes = Pattern(size_t(capacity_) * 2);
  EXPECT_EQ(WriteAll(*port, bytes), kPrinterStopped);
  // Given up at the first look after the request, long before the stall limit.
  EXPECT_GE(waiter->now, 2 * kSecond);
  EXPECT_LT(waiter->now, 3 * kSecond);
  EXPECT_EQ(waiter->statusReads, 0u);
  EXPECT_EQ(Drain(), bytes.substr(0, size_t(capacity_)));
}

TEST_F(FifoPrinterTest, ReaderGoneIsDeviceIoErrorWithoutSigpipe) {
  OpenReader();
  auto port = OpenPort(10 * kSecond, nullptr);
  ASSERT_NE(port, nullptr);
  close(reader_);
  // Marks the reader as closed, so that TearDown does not close the same descriptor number again.
  reader_ = -1;
  EXPECT_EQ(WriteAll(*port, "x"), 57);  // the test program is still alive
  // A SIGPIPE that was blocked during the write but left pending would end the process once
  // unblocked, so surviving the write does not prove enough.
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

// The real clock and poll(), with a short limit.
TEST_F(FifoPrinterTest, StallWithTheSystemClock) {
  OpenReader();
  auto port = OpenPort(50'000'000, nullptr);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(WriteAll(*port, Pattern(size_t(capacity_) * 2)), 24);
  EXPECT_EQ(Drain().size(), size_t(capacity_));
}

}  // namespace
}  // namespace kc
