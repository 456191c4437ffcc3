// An append that fails at each of its steps and in putting the file back, the numbers an append
// gives its menus, a new file made whole before it is named, and links among the directories of
// the menu file's path.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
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
using Step = MenuAppender::Step;

using namespace std::string_literals;

const std::string kOne = MenuBytes("Soup", {"boil"});
// Longer than the 128 bytes a Ctrl-Z may lie before the end.
const std::vector<std::string> kLongLines = {std::string(60, 'a'), std::string(60, 'b'),
                                             std::string(60, 'c'), "**"};

// The names in a directory but "." and "..", sorted.
std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(path.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Titles(MenuFile& file) {
  std::vector<std::string> titles;
  for (const test::ReadMenu& menu : test::ReadMenus(file).menus) titles.push_back(menu.title);
  return titles;
}

// --- Failures of each step, and of putting the file back ----------------------------------------

TEST(AppendFaults, EachFailedStepIsUndoneOrSaidToMayHoldTheMenu) {
  const std::string ctrlZEnd = kOne + "\x1a" + std::string(100, 'j');
  struct Case {
    const char* name;
    std::string before;
    std::set<Step> failing;
    AppendStatus status;
    bool asBefore;  // the file's bytes are those it had before
  } cases[] = {
      {"Write", ctrlZEnd, {Step::Write}, AppendStatus::Failed, true},
      {"Sync", ctrlZEnd, {Step::Sync}, AppendStatus::Failed, true},
      {"Close", ctrlZEnd, {Step::Close}, AppendStatus::Failed, true},
      {"SyncPlainEnd", kOne, {Step::Sync}, AppendStatus::Failed, true},
      {"SyncThenRestoringWrite",
       ctrlZEnd,
       {Step::Sync, Step::RestoringWrite},
       AppendStatus::FailedMayHold,
       false},
      {"SyncThenTruncate",
       ctrlZEnd,
       {Step::Sync, Step::Truncate},
       AppendStatus::FailedMayHold,
       false},
      {"SyncThenTruncatePlainEnd",
       kOne,
       {Step::Sync, Step::Truncate},
       AppendStatus::FailedMayHold,
       false},
      {"SyncThenRestoringSync",
       ctrlZEnd,
       {Step::Sync, Step::RestoringSync},
       AppendStatus::FailedMayHold,
       true},
      {"CloseThenTruncate",
       ctrlZEnd,
       {Step::Close, Step::Truncate},
       AppendStatus::FailedMayHold,
       false},
      {"WriteThenTruncate",
       ctrlZEnd,
       {Step::Write, Step::Truncate},
       AppendStatus::FailedMayHold,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("KelvCook.Txt");
    WriteFileBytes(path, c.before);
    MenuFile file(dir.Path());
    std::vector<Step> reached;
    file.SetAppendStepHook([&](Step step) {
      reached.push_back(step);
      return c.failing.count(step) != 0 ? EIO : 0;
    });
    const AppendResult result = file.AppendMenu("New", kLongLines);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, err::kDeviceIoError);
    EXPECT_EQ(result.Text(), "Device I/O error");
    EXPECT_EQ(result.MayHoldMenus(), c.status == AppendStatus::FailedMayHold);
    for (const Step step : c.failing) {
      EXPECT_NE(std::find(reached.begin(), reached.end(), step), reached.end())
          << "step " << static_cast<int>(step) << " not reached";
    }
    const std::string after = ReadFileBytes(path);
    if (c.asBefore) {
      EXPECT_EQ(test::Readable(after), test::Readable(c.before));
    }
    // Whatever is left, the menu before reads as it did, nothing but the new menu (whole or in
    // part) follows it, and the next save is not refused: it completes what is there.
    file.SetAppendStepHook({});
    ASSERT_EQ(file.AppendMenu("Next", {"one", "**"}), AppendResult::Ok()) << test::Readable(after);
    const test::FileReading reading = test::ReadMenus(file);
    EXPECT_EQ(reading.error, err::kInputPastEnd);
    ASSERT_GE(reading.menus.size(), 2u);
    EXPECT_EQ(reading.menus.front().title, "Soup");
    EXPECT_EQ(reading.menus.back().title, "Next");
    EXPECT_TRUE(reading.menus.back().complete);
    EXPECT_LE(reading.menus.size(), 3u);
    if (reading.menus.size() == 3) {
      EXPECT_EQ(reading.menus[1].title, "New");
    }
    if (c.asBefore) {
      EXPECT_EQ(reading.menus.size(), 2u);
    }
  }
}

// --- The numbers of the appended menus ----------------------------------------------------------

TEST(AppendNumbers, CountedUnderTheLockAsTheTitleListCountsThem) {
  struct Case {
    const char* name;
    std::string before;  // "none": no file
    size_t menusBefore;
  } cases[] = {
      {"NoFile", "none", 0},
      {"Empty", "", 0},
      {"OneMenu", kOne, 1},
      {"SpacesAfterTheLast", kOne + "   ", 1},
      {"ZeroBytesAfterTheLast", kOne + "\0\0\0"s, 1},
      {"SpacesAndZeroBytes", kOne + " \0 \0"s, 1},
      {"CtrlZAfterTheLast", kOne + "\x1a" + "junk", 1},
      {"BlankLineAfterTheLast", kOne + "\r\n", 2},
      {"NoTerminator", kOne + "\"Cake\"\r\n\"mix\"\r\n", 2},
      {"StrayText", kOne + "stray", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("KelvCook.Txt");
    if (std::string(c.before) != "none") WriteFileBytes(path, c.before);
    MenuFile file(dir.Path());
    const AppendResult plan = file.PlanAppend();
    EXPECT_EQ(plan, AppendResult::Ok());
    EXPECT_EQ(plan.menusBefore, c.menusBefore);
    EXPECT_FALSE(file.IsOpen());
    const std::vector<std::string> menus = {MenuFile::MenuBytes("New", {"**"}),
                                            MenuFile::MenuBytes("Other", {"**"})};
    const AppendResult result = file.AppendMenus(menus);
    ASSERT_EQ(result, AppendResult::Ok());
    EXPECT_EQ(result.menusBefore, c.menusBefore);
    // The title list, loaded now, lists the new menus under those numbers.
    TitleIndex titles;
    double count = 0;
    try {
      file.LoadTitleIndex(titles, count);
    } catch (const Error&) {
    }
    EXPECT_EQ(count, static_cast<double>(c.menusBefore + 2));
    EXPECT_EQ(titles.Get(c.menusBefore + 1), "New");
    EXPECT_EQ(titles.Get(c.menusBefore + 2), "Other");
  }
}

TEST(AppendNumbers, AnotherProgramsSaveBeforeTheLockIsCounted) {
  TempDir dir;
  WriteFileBytes(dir.File("KelvCook.Txt"), kOne + "  ");
  MenuFile file(dir.Path());
  // What the file held when the menus to append were chosen.
  EXPECT_EQ(file.PlanAppend().menusBefore, 1u);
  // Another program saves once this append has opened the file and before it has the lock.
  int saves = 0;
  file.SetAppendStepHook([&](Step step) {
    if (step == Step::Opened && saves++ == 0) {
      MenuFile other(dir.Path());
      EXPECT_EQ(other.AppendMenu("Theirs", {"**"}), AppendResult::Ok());
    }
    return 0;
  });
  const AppendResult result = file.AppendMenu("Mine", {"**"});
  ASSERT_EQ(result, AppendResult::Ok());
  EXPECT_EQ(result.menusBefore, 2u);
  EXPECT_EQ(Titles(file), (std::vector<std::string>{"Soup", "Theirs", "Mine"}));
}

TEST(AppendNumbers, APlanSaysTheRefusalAnAppendWouldGive) {
  TempDir dir;
  WriteFileBytes(dir.File("KelvCook.Txt"), kOne + "\x1a" + std::string(200, 'j'));
  MenuFile file(dir.Path());
  EXPECT_EQ(file.PlanAppend(), AppendResult::EndHiddenByCtrlZ());
  EXPECT_EQ(file.AppendMenu("New", {"**"}), AppendResult::EndHiddenByCtrlZ());
}

// --- A new file
// -----------------------------------------------------------------------------------

// The program is stopped (as by SIGKILL) at each step of making a new file: the menu file is
// then absent or holds the menu whole, never empty or in part.
TEST(NewFile, StoppedAtAnyStepTheFileIsAbsentOrWhole) {
  const std::string menu = MenuFile::MenuBytes("First", kLongLines);
  for (const Step stop : {Step::NewCreated, Step::NewWritten, Step::NewLinked}) {
    SCOPED_TRACE(static_cast<int>(stop));
    TempDir dir;
    const std::string path = dir.File("KelvCook.Txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
      MenuFile own(dir.Path());
      own.SetAppendStepHook([stop](Step step) {
        if (step == stop) std::_Exit(42);
        return 0;
      });
      own.AppendMenu("First", kLongLines);
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42) << "the step was not reached";
    if (stop == Step::NewLinked) {
      EXPECT_EQ(ReadFileBytes(path), menu);
    } else {
      EXPECT_FALSE(test::FileExists(path));
    }
    // The next save makes or completes the file as usual.
    MenuFile file(dir.Path());
    ASSERT_EQ(file.AppendMenu("Second", {"**"}), AppendResult::Ok());
    const std::vector<std::string> expected = stop == Step::NewLinked
                                                  ? std::vector<std::string>{"First", "Second"}
                                                  : std::vector<std::string>{"Second"};
    EXPECT_EQ(Titles(file), expected);
  }
}

TEST(NewFile, AFileThatAppearsMeanwhileIsAppendedToNotReplaced) {
  TempDir dir;
  const std::string path = dir.File("KelvCook.Txt");
  MenuFile file(dir.Path());
  file.SetAppendStepHook([&](Step step) {
    if (step == Step::NewWritten) WriteFileBytes(path, kOne);  // another program's new file
    return 0;
  });
  const AppendResult result = file.AppendMenu("New", {"one", "**"});
  ASSERT_EQ(result, AppendResult::Ok());
  EXPECT_EQ(result.menusBefore, 1u);
  EXPECT_EQ(ReadFileBytes(path), kOne + MenuBytes("New", {"one"}));
  // No temporary file is left beside it.
  EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"KelvCook.Txt"}));
}

// Where the file system has no links, the new file is renamed into place without replacing
// one; where it has no such rename either, it is written under its own name.
TEST(NewFile, WithoutLinksOrRenamesWithoutReplacingTheFileIsStillMadeWhole) {
  struct Case {
    const char* name;
    std::set<std::pair<Step, int>> failing;
  } cases[] = {
      {"no links", {{Step::Link, EPERM}}},
      {"no links, no such rename", {{Step::Link, EPERM}, {Step::Rename, EINVAL}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool appears : {false, true}) {
      SCOPED_TRACE(appears ? "another program's file appears" : "no other file");
      TempDir dir;
      const std::string path = dir.File("KelvCook.Txt");
      MenuFile file(dir.Path());
      file.SetAppendStepHook([&](Step step) {
        if (step == Step::NewWritten && appears) WriteFileBytes(path, kOne);
        for (const auto& [failing, error] : c.failing) {
          if (failing == step) return error;
        }
        return 0;
      });
      const AppendResult result = file.AppendMenu("New", {"one", "**"});
      ASSERT_EQ(result, AppendResult::Ok());
      EXPECT_EQ(result.menusBefore, appears ? 1u : 0u);
      EXPECT_EQ(ReadFileBytes(path), (appears ? kOne : "") + MenuBytes("New", {"one"}));
      EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"KelvCook.Txt"}));
    }
  }
}

TEST(NewFile, AFailedWriteLeavesNoFile) {
  for (const Step failing : {Step::Write, Step::Sync, Step::Close}) {
    SCOPED_TRACE(static_cast<int>(failing));
    TempDir dir;
    MenuFile file(dir.Path());
    file.SetAppendStepHook([failing](Step step) { return step == failing ? ENOSPC : 0; });
    EXPECT_EQ(file.AppendMenu("New", {"**"}), AppendResult::Failed(err::kDiskFull));
    EXPECT_TRUE(ListDirectory(dir.Path()).empty());
  }
}

// --- Links among the directories of the path
// ------------------------------------------------------

TEST(DirectoryLinks, ALinkOfSomeoneElseOnTheWayIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make links that belong to someone else";
  constexpr uid_t kOther = 65534;  // nobody
  TempDir dir;
  TempDir elsewhere;
  const std::string target = elsewhere.File("KelvCook.Txt");
  const std::string link = dir.File("shared");
  ASSERT_EQ(::symlink(elsewhere.Path().c_str(), link.c_str()), 0);
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "the file is there" : "no file yet");
    ::unlink(target.c_str());
    if (exists) WriteFileBytes(target, kOne);
    // Their link: neither saved to nor created through, by the directory or by the exact path.
    ASSERT_EQ(::lchown(link.c_str(), kOther, 0), 0);
    MenuFile byDirectory(link);
    EXPECT_EQ(byDirectory.AppendMenu("New", {"**"}), AppendResult::Failed(err::kPathFileAccess));
    MenuFile byPath(dir.Path());
    byPath.UseExactPath(dir.File("shared/./KelvCook.Txt"));
    EXPECT_EQ(byPath.AppendMenu("New", {"**"}), AppendResult::Failed(err::kPathFileAccess));
    EXPECT_EQ(ReadFileBytes(target), exists ? kOne : "");
    EXPECT_EQ(test::FileExists(target), exists);
    // The same link as the user's own is followed.
    ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
    EXPECT_EQ(byDirectory.AppendMenu("New", {"**"}), AppendResult::Ok());
    EXPECT_EQ(ReadFileBytes(target), (exists ? kOne : "") + MenuBytes("New", {}));
  }
  // A link of theirs deeper in a chain of the user's own links is refused as well.
  TempDir third;
  const std::string own = third.File("own");
  ASSERT_EQ(::symlink((link + "/.").c_str(), own.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), kOther, 0), 0);
  MenuFile chained(own);
  EXPECT_EQ(chained.AppendMenu("New", {"**"}), AppendResult::Failed(err::kPathFileAccess));
}

}  // namespace
}  // namespace kc
