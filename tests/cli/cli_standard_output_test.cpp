// The real binary with its standard output full, closed, or a pipe whose reader has gone: every
// command says a failed write and exits 1, a pipe's reader going away is no failure. The
// program runs as a process of its own (its output goes to a descriptor the test chooses), on
// menu files in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandOutput.h"
#include "support/TestSupport.h"

extern char** environ;

namespace kc::test {
namespace {

const std::string kProgram = std::string(KC_BINARY_DIR) + "/kelvcook";
constexpr const char* kFullMessage = "kelvcook: standard output: No space left on device\n";

// Where the program's standard output goes.
enum class Output {
  Full,      // /dev/full: every write fails with ENOSPC
  Closed,    // no descriptor 1 at all
  GonePipe,  // a pipe whose read end is closed before the program starts
  ReadAFew,  // a pipe read for a few bytes, then closed, as `| head -c` does
};

struct Ran {
  int status = -1;  // the exit status, or 128 + the signal that ended the program
  std::string err;
  size_t outBytes = 0;  // what the test read of the output (ReadAFew)
};

// Reads what is left on fd until its end.
std::string Drain(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  return text;
}

// Runs the program with args, standard input /dev/null, standard error kept, and standard
// output as `output` says, in dir (its data home too, so that nothing outside is touched).
Ran RunProgram(const TempDir& dir, const std::vector<std::string>& args, Output output) {
  int errPipe[2];
  int outPipe[2] = {-1, -1};
  EXPECT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  switch (output) {
    case Output::Full:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
      break;
    case Output::Closed:
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
      break;
    case Output::GonePipe:
    case Output::ReadAFew:
      EXPECT_EQ(::pipe2(outPipe, O_CLOEXEC), 0);
      posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
      break;
  }
  posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
  // The environment without a desktop and with the data home in dir.
  std::vector<std::string> env = {"LC_ALL=C.UTF-8", "HOME=" + dir.Path(),
                                  "XDG_DATA_HOME=" + dir.File("data"), "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& each : env) envp.push_back(each.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {kProgram};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  Ran ran;
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, kProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(errPipe[1]);
  if (outPipe[1] >= 0) ::close(outPipe[1]);
  EXPECT_EQ(spawned, 0) << kProgram;
  if (output == Output::GonePipe) ::close(outPipe[0]);
  if (output == Output::ReadAFew) {
    char few[16];
    const ssize_t got = ::read(outPipe[0], few, sizeof few);
    ran.outBytes = got > 0 ? static_cast<size_t>(got) : 0;
    ::close(outPipe[0]);
  }
  ran.err = Drain(errPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  if (spawned == 0) {
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return ran;
}

class StandardOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(menus_, MenuBytes("Rice", {"Boil in water", "Salt"}) +
                               MenuBytes("Toast", {"Bread"}) +
                               MenuBytes("Rice", {"Boil in water", "Salt"}));
    WriteFileBytes(dir_.File("other.txt"), MenuBytes("Soup", {"Simmer"}));
    WriteFileBytes(dir_.File("recipe.txt"), "Pancakes\n\n2 cups flour\n\nMix and fry.\n");
  }
  // args, then --file with the fixture's menu file.
  Ran Run(std::vector<std::string> args, Output output) {
    args.push_back("--file");
    args.push_back(menus_);
    return RunProgram(dir_, args, output);
  }

  TempDir dir_;
  std::string menus_ = dir_.File("menus.txt");
};

// Every command that prints, each option that only prints, with /dev/full as standard output:
// the failure is said and the status is 1, whatever the command did.
TEST_F(StandardOutputTest, EveryPrintingCommandSaysAFullOutputAndFails) {
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"show", "1", "2", "3"},
      {"search", "rice"},
      {"check"},
      {"export"},
      {"export", "--format", "json", "-o", "-"},
      {"export", "--format", "mealmaster", "2"},
      {"import", "--dry-run", dir_.File("recipe.txt")},
      {"merge", "--dry-run", dir_.File("other.txt")},
      {"where"},
      {"delete", "--dry-run", "1"},
      {"dedupe", "--dry-run"},
      {"shopping", "1", "2"},
      {"shopping", "1", "--format", "json", "--scale", "2"},
      {"show", "1", "--scale", "1/2"},
      {"list", "--help"},
      {"show", "--help"},
  };
  for (const std::vector<std::string>& command : commands) {
    std::string named;
    for (const std::string& word : command) named += word + " ";
    const std::string before = ReadFileBytes(menus_);
    const Ran ran = Run(command, Output::Full);
    EXPECT_EQ(ran.status, 1) << named << ran.err;
    EXPECT_NE(ran.err.find(kFullMessage), std::string::npos) << named << ran.err;
    EXPECT_EQ(ReadFileBytes(menus_), before) << named;
  }
  // The program's own --help and --version, without a command.
  for (const char* option : {"--help", "--version"}) {
    const Ran ran = RunProgram(dir_, {option}, Output::Full);
    EXPECT_EQ(ran.status, 1) << option;
    EXPECT_EQ(ran.err, kFullMessage) << option;
  }
}

// A command that changes the file and then cannot say so: the change stands, the status says
// the output failed.
TEST_F(StandardOutputTest, AChangeStandsWhenItsReportCannotBeWritten) {
  const Ran ran = Run({"dedupe"}, Output::Full);
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_NE(ran.err.find(kFullMessage), std::string::npos) << ran.err;
  EXPECT_EQ(ReadFileBytes(menus_),
            MenuBytes("Rice", {"Boil in water", "Salt"}) + MenuBytes("Toast", {"Bread"}));
}

// What writes nothing on standard output keeps its status: a usage error, a print to a file.
TEST_F(StandardOutputTest, WhatPrintsNothingIsNotAFailure) {
  const Ran usage = Run({"show", "x"}, Output::Full);
  EXPECT_EQ(usage.status, 2) << usage.err;
  EXPECT_EQ(usage.err.find("standard output"), std::string::npos) << usage.err;
  const Ran print = Run({"print", "1", "--printer", dir_.File("printer")}, Output::Full);
  EXPECT_EQ(print.status, 0) << print.err;
  EXPECT_EQ(print.err, "");
}

// A closed standard output: the write fails (EBADF) and is said; no file the command opens
// takes the descriptor's place and with it the output.
TEST_F(StandardOutputTest, AClosedOutputIsAFailure) {
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"list"}, std::vector<std::string>{"show", "1"}}) {
    const Ran ran = Run(command, Output::Closed);
    EXPECT_EQ(ran.status, 1) << command[0] << ran.err;
    EXPECT_NE(ran.err.find("kelvcook: standard output: Bad file descriptor\n"), std::string::npos)
        << ran.err;
  }
  const Ran version = RunProgram(dir_, {"--version"}, Output::Closed);
  EXPECT_EQ(version.status, 1) << version.err;
}

// A pipe whose reader went away, before the program started or after a few bytes of a long
// output: nothing said, the command's own status (not the end by SIGPIPE, 141), the menu file
// as it was.
TEST_F(StandardOutputTest, APipeWhoseReaderWentAwayIsQuiet) {
  std::string many;
  for (int i = 0; i < 20000; ++i) many += MenuBytes("Menu " + std::to_string(i), {"A line"});
  WriteFileBytes(menus_, many);
  for (const Output output : {Output::GonePipe, Output::ReadAFew}) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, std::vector<std::string>{"export", "--format", "json"},
          std::vector<std::string>{"show", "1", "2"}, std::vector<std::string>{"--help"}}) {
      const Ran ran =
          command[0] == "--help" ? RunProgram(dir_, command, output) : Run(command, output);
      EXPECT_EQ(ran.status, 0) << command[0] << ran.err;
      EXPECT_EQ(ran.err, "") << command[0];
      if (output == Output::ReadAFew) {
        EXPECT_GT(ran.outBytes, 0U) << command[0];
      }
    }
    // A command that failed keeps its failure.
    const Ran missing = Run({"show", "1", "999999"}, output);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("there is no menu 999999"), std::string::npos) << missing.err;
  }
  EXPECT_EQ(ReadFileBytes(menus_), many);
}

// The buffer itself, in this process.
TEST(DescriptorBufferTest, KeepsTheFirstFailureAndDropsWhatFollows) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  cli::DescriptorBuffer buffer(full);
  std::ostream out(&buffer);
  // Much more than the buffer holds: the failure comes midway, not only at the end.
  const std::string line(1000, 'x');
  for (int i = 0; i < 200; ++i) out << line << '\n';
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(buffer.Finish(), ENOSPC);
  EXPECT_EQ(buffer.Finish(), ENOSPC);
  ::close(full);
}

TEST(DescriptorBufferTest, WritesEverythingInOrder) {
  // Small pieces, one larger than the buffer, small pieces again.
  std::vector<std::string> pieces;
  for (int i = 0; i < 100; ++i) pieces.push_back(std::to_string(i) + ",");
  pieces.emplace_back(200 * 1024, 'L');
  pieces.emplace_back("end");
  std::string want;
  for (const std::string& piece : pieces) want += piece;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // The pipe holds less than all of it: a child reads it while the buffer writes.
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    ::close(ends[1]);
    _exit(Drain(ends[0]) == want ? 0 : 1);
  }
  ::close(ends[0]);
  {
    cli::DescriptorBuffer buffer(ends[1]);
    std::ostream out(&buffer);
    for (const std::string& piece : pieces) out << piece;
    EXPECT_TRUE(out.flush().good());
    EXPECT_EQ(buffer.Finish(), 0);
  }
  ::close(ends[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader saw other bytes";
}

// A write into a pipe without a reader, with SIGPIPE at its default (which would end this test
// program): EPIPE, and the program goes on.
TEST(DescriptorBufferTest, APipeWithoutAReaderGivesEpipeAndNoSignal) {
  struct sigaction before {};
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &byDefault, &before);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  cli::DescriptorBuffer buffer(ends[1]);
  std::ostream out(&buffer);
  out << std::string(100 * 1024, 'p');
  EXPECT_EQ(buffer.Finish(), EPIPE);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  ::close(ends[1]);
  sigaction(SIGPIPE, &before, nullptr);
}

TEST(FinishOutputTest, SaysTheFailureOrKeepsTheStatus) {
  struct Case {
    const char* name;
    int fd;  // -1: a string stream, bad when broken
    bool broken;
    int status;
    int want;
    std::string wantErr;
  };
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int gone[2];
  ASSERT_EQ(::pipe2(gone, O_CLOEXEC), 0);
  ::close(gone[0]);
  const std::vector<Case> cases = {
      {"written", null, false, 0, 0, ""},
      {"written, the command failed", null, false, 2, 2, ""},
      {"full", full, false, 0, 1, kFullMessage},
      {"reader gone", gone[1], false, 0, 0, ""},
      {"reader gone, the command failed", gone[1], false, 1, 1, ""},
      {"a stream that broke", -1, true, 0, 1, "kelvcook: standard output: Input/output error\n"},
      {"a stream that took it", -1, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    int status = 0;
    if (c.fd >= 0) {
      cli::DescriptorBuffer buffer(c.fd);
      std::ostream out(&buffer);
      out << "menu\n";
      status = cli::FinishOutput(out, err, c.status);
    } else {
      std::ostringstream out;
      out << "menu\n";
      if (c.broken) out.setstate(std::ios::badbit);
      status = cli::FinishOutput(out, err, c.status);
    }
    EXPECT_EQ(status, c.want) << c.name;
    EXPECT_EQ(err.str(), c.wantErr) << c.name;
  }
  ::close(full);
  ::close(null);
  ::close(gone[1]);
}

// The texts check prints from the file: what would act on a terminal is named instead.
TEST(TerminalTextTest, NamesWhatWouldActOnATerminal) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Cr\xC3\xA8me \xE2\x95\x91", "Cr\xC3\xA8me \xE2\x95\x91"},  // letters, box drawing
      {"\xC2\x9B"
       "2J",
       "<U+009B>2J"},                    // the C1 CSI
      {"a\x1B[31mb", "a<U+001B>[31mb"},  // ESC
      {"\x07\x7F", "<U+0007><U+007F>"},  // BEL, DEL
      {"x\xE2\x80\xAEy", "x<U+202E>y"},  // a direction override
      {"\xE2\x80\xA8", "<U+2028>"},      // the line separator
      {"\xFF\xC3", "<0xFF><0xC3>"},      // malformed bytes
      {"", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(cli::TerminalText(text), want) << text;
}

}  // namespace
}  // namespace kc::test
