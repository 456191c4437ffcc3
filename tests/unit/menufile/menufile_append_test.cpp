// Appending to a menu file that is not as the append would leave it: a damaged end of data, a
// lock held by another program, several programs saving at once, links.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/Error.h"
#include "menufile/MenuFile.h"
#include "support/AppendCheck.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

using test::MenuBytes;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

using namespace std::string_literals;

class AppendTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.File("KelvCook.Txt"); }
  void Write(std::string_view bytes) const { WriteFileBytes(Path(), bytes); }
  std::string Check(std::string_view before, AppendResult& result) {
    Write(before);
    return test::CheckAppend(file, Path(), before, "New", {"one", "two", "**"}, result,
                             ReadFileBytes);
  }
  TempDir dir;
  MenuFile file{dir.Path()};
};

const std::string kOne = MenuBytes("Soup", {"boil"});
const std::string kNew = MenuBytes("New", {"one", "two"});

// --- A damaged end of data -----------------------------------------------------------------------

TEST_F(AppendTest, DamagedEndsAreCompletedByTheBytesTheyLack) {
  struct Case {
    const char* name;
    std::string before;
    std::string added;  // written in front of the new menu
  } cases[] = {
      {"Whole", kOne, ""},
      {"Empty", "", ""},
      {"SpacesAfterTheLast", kOne + "   ", ""},
      {"ZeroBytesAfterTheLast", kOne + "\0\0"s, ""},
      {"NoTerminator", kOne.substr(0, kOne.size() - 6), "\"**\"\r\n"},
      {"TerminatorWithoutLineEnd", kOne.substr(0, kOne.size() - 2), "\r\n"},
      {"TerminatorWithLoneCr", kOne.substr(0, kOne.size() - 1), ""},
      {"OpenQuoteInALine", kOne + "\"Cake\"\r\n\"mix", "\"\r\n\"**\"\r\n"},
      {"OpenQuoteInATitle", kOne + "\"Ca", "\"\r\n\"**\"\r\n"},
      {"LineWithoutLineEnd", kOne + "\"Cake\"\r\n\"mix\"", "\r\n\"**\"\r\n"},
      {"QuoteThenSpaces", kOne + "\"Cake\"  ", "\r\n\"**\"\r\n"},
      {"TitleEndedByAComma", kOne + "\"Cake\",", "\"**\"\r\n"},
      {"BlankLineAfterTheLast", kOne + "\r\n", "\"**\"\r\n"},
      {"StrayText", kOne + "stray", "\r\n\"**\"\r\n"},
      {"StrayTextAndSpaces", kOne + "stray  ", "\r\n\"**\"\r\n"},
      {"LoneLfLine", kOne + "stray\n", "\r\r\n\"**\"\r\n"},
      {"UnquotedOpenQuote", kOne + "\t\"half", "\r\n\"**\"\r\n"},
      {"UnquotedAfterQuote", kOne + " \t\"half\"rest", "\r\n\"**\"\r\n"},
      {"OpenQuoteAtCtrlZ", kOne + "\"Ca\x1a", "\"\r\n\"**\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppendResult result = test::kNoAppendYet;
    EXPECT_EQ(Check(c.before, result), "");
    EXPECT_EQ(result, AppendResult::Ok());
    const size_t at = std::min(c.before.find('\x1a'), c.before.size());
    EXPECT_EQ(test::Readable(ReadFileBytes(Path())),
              test::Readable(c.before.substr(0, at) + c.added + kNew));
  }
}

TEST_F(AppendTest, AnItemTooLongForTheReaderRefusesTheSave) {
  // The reader fails on the long item, so nothing behind it is ever read.
  const std::string tooLong = kOne + "\"" + std::string(MenuFile::kMaxItem + 1, 'x') + "\"\r\n";
  for (const std::string& before : {tooLong, tooLong + "\"**\"\r\n" + kOne}) {
    AppendResult result = test::kNoAppendYet;
    EXPECT_EQ(Check(before, result), "");
    EXPECT_EQ(result, AppendResult::ItemTooLong());
    EXPECT_EQ(ReadFileBytes(Path()), before);
  }
  // One byte less is read, and the save completes the open quote behind it.
  const std::string longest = kOne + "\"" + std::string(MenuFile::kMaxItem, 'x');
  AppendResult result = test::kNoAppendYet;
  EXPECT_EQ(Check(longest, result), "");
  EXPECT_EQ(result, AppendResult::Ok());
  EXPECT_EQ(AppendResult::ItemTooLong().Text(), "a line in the file is too long");
  EXPECT_EQ(AppendResult::Failed(err::kDiskFull).Text(), "Disk full");
}

// Every prefix of a file with every kind of line, with every kind of stray end behind it: the
// append keeps each menu as the reader read it and adds the new one whole, or refuses.
TEST_F(AppendTest, EveryTitleAndLineReadBeforeReadsTheSameAfter) {
  const std::string base = kOne + "\"Cake\"\r\n\"flour, sugar\"\r\n\"\"\r\n\"**\"\r\n" +
                           "Pie,crust , \"lid\"  \r\n**\r\"Tea\"\r\n\"a \"quoted\" word\"\r\n" +
                           "\"**\"\n\"Lone\"\r\n \"**\" \r\n";
  const std::vector<std::string> ends = {"",
                                         " ",
                                         "\n",
                                         "\r",
                                         "\r\n",
                                         "\x1a",
                                         "\x1a"
                                         "junk",
                                         "\0"s,
                                         "stray",
                                         "\t\"q",
                                         ","};
  int checked = 0;
  for (size_t cut = 0; cut <= base.size(); ++cut) {
    for (const std::string& end : ends) {
      const std::string before = base.substr(0, cut) + end;
      AppendResult result = test::kNoAppendYet;
      const std::string broken = Check(before, result);
      ASSERT_EQ(broken, "") << "before: " << test::Readable(before)
                            << "\nafter: " << test::Readable(ReadFileBytes(Path()));
      ASSERT_EQ(result, AppendResult::Ok()) << test::Readable(before);
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST_F(AppendTest, EveryFuzzCorpusFileKeepsItsMenus) {
  const std::string corpus = std::string(KC_SOURCE_DIR) + "/fuzz/corpus/menufile";
  DIR* listing = ::opendir(corpus.c_str());
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  ASSERT_GE(names.size(), 5u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string before = ReadFileBytes(corpus + "/" + name);
    AppendResult result = test::kNoAppendYet;
    EXPECT_EQ(Check(before, result), "") << test::Readable(before);
  }
}

TEST_F(AppendTest, SeveralMenusInOneAppendAndTheLastCompletedFirst) {
  Write(kOne + "\"Cake\"\r\n\"mix");
  const std::string a = MenuFile::MenuBytes("A", {"a1", "**"});
  const std::string b = MenuFile::MenuBytes("B", {"**"});
  EXPECT_EQ(a, MenuBytes("A", {"a1"}));
  ASSERT_EQ(file.AppendMenus({a, b}), AppendResult::Ok());
  EXPECT_EQ(ReadFileBytes(Path()), kOne + "\"Cake\"\r\n\"mix\"\r\n\"**\"\r\n" + a + b);
  const test::FileReading reading = test::ReadMenus(file);
  ASSERT_EQ(reading.menus.size(), 4u);
  EXPECT_EQ(reading.menus[2].title, "A");
  EXPECT_EQ(reading.menus[3].title, "B");
}

TEST_F(AppendTest, NoMenusToAppendLeaveTheFileAlone) {
  const std::string torn = kOne + "\"Cake\"\r\n\"mix";
  Write(torn);
  EXPECT_EQ(file.AppendMenus({}), AppendResult::Ok());
  EXPECT_EQ(ReadFileBytes(Path()), torn);
  ASSERT_EQ(::unlink(Path().c_str()), 0);
  EXPECT_EQ(file.AppendMenus({}), AppendResult::Ok());
  EXPECT_FALSE(test::FileExists(Path()));
}

// --- Locks ---------------------------------------------------------------------------------------

TEST_F(AppendTest, ALockHeldElsewhereRefusesTheSaveAndTheReadAfterTheWait) {
  Write(kOne);
  const int holder = ::open(Path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  file.SetLockTimeoutMs(0);
  EXPECT_EQ(file.AppendMenu("New", {"**"}), AppendResult::Failed(err::kPermissionDenied));
  EXPECT_EQ(ReadFileBytes(Path()), kOne);
  file.OpenForReading();
  try {
    file.ReadItem();
    ADD_FAILURE() << "read under another program's exclusive lock";
  } catch (const Error& e) {
    EXPECT_EQ(e.number, err::kPermissionDenied);
  }
  file.CloseAll();

  // A shared lock (a reader) lets other readers on but keeps the save waiting.
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  file.OpenForReading();
  EXPECT_EQ(file.ReadItem(), "Soup");
  EXPECT_EQ(file.AppendMenu("New", {"**"}), AppendResult::Failed(err::kPermissionDenied));

  ::close(holder);
  EXPECT_EQ(file.AppendMenu("New", {"**"}), AppendResult::Ok());
  EXPECT_EQ(ReadFileBytes(Path()), kOne + MenuBytes("New", {}));
}

// Child processes: each waits at the barrier, then runs its part and exits with the number of
// faults it saw.
pid_t StartChild(const int barrier[2], const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(barrier[1]);
    char go;
    const ssize_t got = ::read(barrier[0], &go, 1);
    (void)got;
    int faults = 100;
    try {
      faults = std::min(body(), 100);
    } catch (...) {
    }
    std::_Exit(faults);
  }
  return pid;
}

int ExitStatusOf(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> LinesOf(const std::string& title) {
  return {title + " first line, with a comma", std::string(40, '-') + title, "**"};
}

TEST_F(AppendTest, TwoProgramsSavingAtOnceKeepEveryMenuWhole) {
  constexpr int kSaves = 150;
  Write(kOne);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int stopFds[2];
  ASSERT_EQ(::pipe(stopFds), 0);
  const std::string directory = dir.Path();

  std::vector<pid_t> writers;
  for (const char* who : {"P", "Q"}) {
    writers.push_back(StartChild(pipeFds, [&, who] {
      MenuFile own(directory);
      int faults = 0;
      for (int i = 0; i < kSaves; ++i) {
        const std::string title = who + std::to_string(i);
        if (!own.AppendMenu(title, LinesOf(title)).IsOk()) ++faults;
      }
      return faults;
    }));
  }
  // A reader that reads the whole file again and again while the two save: every menu it sees
  // is whole, never part of one being written.
  const pid_t reader = StartChild(pipeFds, [&] {
    ::close(stopFds[1]);
    ::fcntl(stopFds[0], F_SETFL, O_NONBLOCK);
    MenuFile own(directory);
    int faults = 0;
    char stop;
    int passes = 0;
    while (::read(stopFds[0], &stop, 1) < 0 || passes == 0) {
      ++passes;
      const test::FileReading reading = test::ReadMenus(own);
      if (reading.error != err::kInputPastEnd) ++faults;
      for (size_t m = 1; m < reading.menus.size(); ++m) {
        const test::ReadMenu& menu = reading.menus[m];
        std::vector<std::string> lines = LinesOf(menu.title);
        lines.pop_back();
        if (!menu.complete || menu.lines != lines) ++faults;
      }
    }
    return faults;
  });
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);  // the barrier opens for all three at once
  for (const pid_t pid : writers) EXPECT_EQ(ExitStatusOf(pid), 0) << "saves that failed";
  ::close(stopFds[1]);
  ::close(stopFds[0]);
  EXPECT_EQ(ExitStatusOf(reader), 0) << "menus read half written";

  const test::FileReading reading = test::ReadMenus(file);
  EXPECT_EQ(reading.error, err::kInputPastEnd);
  ASSERT_EQ(reading.menus.size(), 1u + 2 * kSaves);
  std::map<std::string, int> seen;
  for (size_t m = 1; m < reading.menus.size(); ++m) {
    const test::ReadMenu& menu = reading.menus[m];
    ++seen[menu.title];
    std::vector<std::string> lines = LinesOf(menu.title);
    lines.pop_back();
    EXPECT_TRUE(menu.complete && menu.lines == lines) << "menu " << m << " " << menu.title;
  }
  EXPECT_EQ(seen.size(), 2u * kSaves);
  for (const auto& [title, count] : seen) EXPECT_EQ(count, 1) << title;
}

TEST_F(AppendTest, TwoProgramsCreatingTheFileAtOnceBothSave) {
  // No file yet: both probes may fail, and both try to create it. The one that comes second
  // appends to the first one's file instead of failing or writing over it.
  for (int round = 0; round < 20; ++round) {
    ::unlink(Path().c_str());
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string directory = dir.Path();
    std::vector<pid_t> writers;
    for (const char* who : {"P", "Q"}) {
      writers.push_back(StartChild(pipeFds, [&, who] {
        MenuFile own(directory);
        return own.AppendMenu(who, LinesOf(who)).IsOk() ? 0 : 1;
      }));
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    for (const pid_t pid : writers) EXPECT_EQ(ExitStatusOf(pid), 0);
    const std::string bytes = ReadFileBytes(Path());
    const std::string p = MenuFile::MenuBytes("P", LinesOf("P"));
    const std::string q = MenuFile::MenuBytes("Q", LinesOf("Q"));
    EXPECT_TRUE(bytes == p + q || bytes == q + p) << test::Readable(bytes);
  }
}

// --- A file size limit
// ----------------------------------------------------------------------------

TEST_F(AppendTest, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProgram) {
  // In a child with the signal's default action, which ends the process: the save must hold it
  // back, fail with "Disk full" and put the file back.
  const std::string before = kOne + "\"Torn";
  Write(before);
  const std::string directory = dir.Path();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = before.size() + 3;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(100);
    MenuFile own(directory);
    const AppendResult result = own.AppendMenu("New", {"one", "two", "**"});
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // The signal the write raised is not left pending for later either. The exit status is the
    // error number the save failed with (0 for any other outcome).
    std::_Exit(sigismember(&pending, SIGXFSZ) == 1 ? 101 : result.error);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), err::kDiskFull);
  EXPECT_EQ(ReadFileBytes(Path()), before);
}

// --- Links ---------------------------------------------------------------------------------------

TEST_F(AppendTest, OwnLinkToOwnFileIsFollowed) {
  TempDir elsewhere;
  const std::string target = elsewhere.File("synced.txt");
  WriteFileBytes(target, kOne);
  ASSERT_EQ(::symlink(target.c_str(), Path().c_str()), 0);
  ASSERT_EQ(file.AppendMenu("New", {"one", "two", "**"}), AppendResult::Ok());
  EXPECT_EQ(ReadFileBytes(target), kOne + kNew);
  struct stat st {};
  ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // A chain of own links, one of them relative.
  ASSERT_EQ(::unlink(Path().c_str()), 0);
  ASSERT_EQ(::symlink("middle", Path().c_str()), 0);
  ASSERT_EQ(::symlink(target.c_str(), dir.File("middle").c_str()), 0);
  ASSERT_EQ(file.AppendMenu("New", {"one", "two", "**"}), AppendResult::Ok());
  EXPECT_EQ(ReadFileBytes(target), kOne + kNew + kNew);
}

TEST_F(AppendTest, LinksBelongingToSomeoneElseAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make files that belong to someone else";
  constexpr uid_t kOther = 65534;  // nobody
  TempDir elsewhere;
  const std::string target = elsewhere.File("theirs.txt");
  const std::string middle = elsewhere.File("middle");
  struct Case {
    const char* name;
    bool targetTheirs;
    bool linkTheirs;
    bool viaTheirLink;  // the own link leads to their link, which leads to the target
  } cases[] = {
      {"OwnLinkToTheirFile", true, false, false},
      {"TheirLinkToOwnFile", false, true, false},
      {"TheirLinkToTheirFile", true, true, false},
      {"OwnLinkThroughTheirLinkToOwnFile", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(Path().c_str());
    ::unlink(middle.c_str());
    WriteFileBytes(target, kOne);
    ASSERT_EQ(::chown(target.c_str(), c.targetTheirs ? kOther : 0, 0), 0);
    if (c.viaTheirLink) {
      ASSERT_EQ(::symlink(target.c_str(), middle.c_str()), 0);
      ASSERT_EQ(::lchown(middle.c_str(), kOther, 0), 0);
      ASSERT_EQ(::symlink(middle.c_str(), Path().c_str()), 0);
    } else {
      ASSERT_EQ(::symlink(target.c_str(), Path().c_str()), 0);
    }
    ASSERT_EQ(::lchown(Path().c_str(), c.linkTheirs ? kOther : 0, 0), 0);
    EXPECT_EQ(file.AppendMenu("New", {"**"}), AppendResult::Failed(err::kPathFileAccess));
    EXPECT_EQ(ReadFileBytes(target), kOne);
  }
  // Their plain file (no link) in the directory is the menu file itself and is saved to.
  ::unlink(Path().c_str());
  Write(kOne);
  ASSERT_EQ(::chown(Path().c_str(), kOther, 0), 0);
  EXPECT_EQ(file.AppendMenu("New", {"one", "two", "**"}), AppendResult::Ok());
  EXPECT_EQ(ReadFileBytes(Path()), kOne + kNew);
}

TEST_F(AppendTest, DanglingLinkIsNotCreatedThrough) {
  TempDir elsewhere;
  const std::string target = elsewhere.File("missing.txt");
  ASSERT_EQ(::symlink(target.c_str(), Path().c_str()), 0);
  EXPECT_EQ(file.AppendMenu("New", {"**"}), AppendResult::Failed(err::kPathNotFound));
  EXPECT_FALSE(test::FileExists(target));
}

}  // namespace
}  // namespace kc
