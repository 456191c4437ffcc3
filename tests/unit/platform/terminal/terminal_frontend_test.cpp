// The terminal front end in a pseudo-terminal: a snapshot is drawn as glyphs, the bytes an xterm
// sends for keys arrive as PC key events (raw mode: Ctrl+C and Enter as keys), and the terminal
// modes and the normal screen are given back when the program ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/Program.h"
#include "platform/terminal/TerminalFrontEnd.h"
#include "screens/Screens.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

constexpr int kWaitMs = 10'000;  // a bound for a failing run only

// Collects the key events the front end delivers (on its own thread).
class RecordingSink : public KeySink {
 public:
  void Intercept(const KeyEvent& event) noexcept override {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.push_back(event);
    cv_.notify_all();
  }
  std::vector<KeyEvent> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return keys_.size() >= count; });
    return keys_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<KeyEvent> keys_;
};

// Reads what the front end sends until `needle` has come (or the bound has passed).
bool ReadUntil(int fd, std::string& out, const std::string& needle) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (out.find(needle) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    out.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

constexpr size_t kKeyCount = 16;

// A pseudo-terminal of 80x25 and the modes its terminal side starts with.
void OpenTerminal(int& master, int& slave, termios& before) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  ASSERT_EQ(tcgetattr(slave, &before), 0);
}

TEST(TerminalFrontEnd, DrawsGlyphsTakesKeysAndGivesTheTerminalBack) {
  int master = -1;
  int slave = -1;
  termios before{};
  ASSERT_NO_FATAL_FAILURE(OpenTerminal(master, slave, before));
  int results[2];
  ASSERT_EQ(pipe(results), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(master);
    close(results[0]);
    if (login_tty(slave) != 0) _exit(100);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("ESCDELAY");
    const ProgramMain programMain = [&](Platform& platform) {
      RecordingSink sink;
      platform.SetKeySink(&sink);
      ConsoleSnapshot screen;
      screen.cells[0].ch = 1;
      screen.cells[1].ch = 27;
      screen.cells[2].ch = 240;
      for (size_t i = 0; i < 5; ++i) screen.cells[3 + i].ch = static_cast<uint8_t>("READY"[i]);
      platform.Present(screen);
      std::string report;
      for (const KeyEvent& key : sink.WaitFor(kKeyCount)) {
        report +=
            std::to_string(key.code) + "," + std::to_string(key.scan) + (key.pasted ? "p " : " ");
      }
      if (write(results[1], report.data(), report.size()) < 0) return 1;
      platform.SetKeySink(nullptr);
      return 7;
    };
    _exit(RunTerminal(programMain, FrontEndOptions{}));
  }
  close(results[1]);

  std::string output;
  ASSERT_TRUE(ReadUntil(master, output, "READY")) << output;
  // The control bytes as their glyphs, never raw.
  EXPECT_NE(output.find("☺←≡READY"), std::string::npos);
  EXPECT_EQ(output.find('\x01'), std::string::npos);
  EXPECT_NE(output.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";

  // F1, Shift+F1, Ctrl+Left, F12, Left (keypad transmit mode), Enter, Ctrl+C, Backspace (DEL),
  // an e acute in UTF-8, then Esc alone, told from a sequence by the pause after it.
  WriteAll(master, "\x1bOP\x1b[1;2P\x1b[1;5D\x1b[24~\x1bOD\r\x03\x7f\xc3\xa9");
  // Keypad 1 and keypad Enter in the application keypad mode, then a bracketed paste.
  WriteAll(master, "\x1bOq\x1bOM\x1b[200~ab\r\n\x1b[201~");
  WriteAll(master, "\x1b");
  usleep(300'000);
  WriteAll(master, "x");

  std::string report;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  for (;;) {
    pollfd fds[2] = {{results[0], POLLIN, 0}, {master, POLLIN, 0}};
    if (poll(fds, 2, 100) > 0) {
      char buffer[4096];
      if (fds[1].revents & POLLIN) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) output.append(buffer, static_cast<size_t>(n));
      }
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = read(results[0], buffer, sizeof buffer);
        if (n <= 0) break;
        report.append(buffer, static_cast<size_t>(n));
      }
    }
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Whatever the front end still sent before it ended.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }

  EXPECT_EQ(report,
            "0,59 0,84 0,115 0,134 0,75 13,28 3,0 8,14 130,0 49,79 13,28 97,0p 98,0p 13,28p 27,1 "
            "120,0 ");
  EXPECT_NE(output.find("\x1b[?2004h"), std::string::npos) << "no bracketed paste";
  EXPECT_NE(output.find("\x1b[?2004l"), std::string::npos) << "bracketed paste left on";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7) << "the program's exit status comes back";
  EXPECT_NE(output.find("\x1b[?1049l"), std::string::npos) << "the normal screen is not back";

  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(master);
  close(slave);
  close(results[0]);
}

TEST(TerminalFrontEnd, RefusesATerminalThatCannotMoveTheCursorAndLeavesItAlone) {
  int master = -1;
  int slave = -1;
  termios before{};
  ASSERT_NO_FATAL_FAILURE(OpenTerminal(master, slave, before));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(master);
    if (login_tty(slave) != 0) _exit(100);
    setenv("TERM", "dumb", 1);
    const ProgramMain programMain = [](Platform&) { return 0; };
    _exit(RunTerminal(programMain, FrontEndOptions{}));
  }
  std::string output;
  ReadUntil(master, output, "\n");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_NE(output.find("kelvcook: this terminal (TERM=dumb) cannot move the cursor"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << "something was sent to the terminal";
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  close(master);
  close(slave);
}

TEST(TerminalFrontEnd, KeysTypedWhileTheProgramQuitsReachNothingThatIsGone) {
  // The whole program on the terminal; Q ends it while keys keep coming. Every key the terminal
  // thread delivers after the program has gone must find no keyboard to go to: in the sanitizer
  // build, a delivery to the destroyed keyboard ends the child with a report.
  test::TempDir dir;
  int master = -1;
  int slave = -1;
  termios before{};
  ASSERT_NO_FATAL_FAILURE(OpenTerminal(master, slave, before));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(master);
    if (login_tty(slave) != 0) _exit(100);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    const std::string directory = dir.Path();
    const ProgramMain programMain = [&directory](Platform& platform) {
      Program program(platform, RunScreenStep, directory);
      return program.Run().exitStatus;
    };
    _exit(RunTerminal(programMain, FrontEndOptions{}));
  }
  std::string output;
  ASSERT_TRUE(ReadUntil(master, output, "Quit")) << output;
  WriteAll(master, "q");
  // From here on nothing may block: a child that stops reading must not hold the test up.
  ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK), 0);
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while ((ended = waitpid(child, &status, WNOHANG)) == 0) {
    const ssize_t typed = write(master, "xxxxxxxx", 8);
    (void)typed;  // the terminal may be gone already
    // As fast as the terminal takes them, far beyond a key held down.
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) output.append(buffer, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      ended = waitpid(child, &status, 0);
      break;
    }
  }
  ASSERT_EQ(ended, child);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
  close(master);
  close(slave);
}

}  // namespace
}  // namespace kc
