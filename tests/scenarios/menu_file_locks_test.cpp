// The menu file as the whole program meets it when another program holds its lock at start-up,
// and a save whose putting back fails too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kc::test {
namespace {

// A lock on the menu file held by another descriptor, as another program's save or `flock`
// holds it, until Release.
class HeldLock {
 public:
  HeldLock(const std::string& path, int operation)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, operation), 0);
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(LockedAtStartUp, TheMainScreenWaitsForTheLockAndListsTheMenusThere) {
  struct Case {
    const char* name;
    int releaseAtMs;  // -1: never
    double count;
  } cases[] = {
      {"released after 2 s", 2000, 3},
      {"released after 4.9 s", 4900, 3},
      {"held on", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    WriteFileBytes(h.MenuPath(),
                   MenuBytes("Soup", {"boil"}) + MenuBytes("Cake", {}) + MenuBytes("Tea", {"hot"}));
    HeldLock lock(h.MenuPath(), LOCK_EX);
    int64_t shownAt = -1;
    h.platform.OnPresent([&](const ConsoleSnapshot& screen, int64_t ms) {
      if (shownAt < 0 && RowTrimmed(screen, 2).find("Kelvorath Cooking") != std::string::npos) {
        shownAt = ms;
      }
    });
    if (c.releaseAtMs >= 0) h.platform.CallAt(c.releaseAtMs, [&] { lock.Release(); });
    h.platform.SetSettleMs(7000);
    h.Run();
    EXPECT_EQ(h.program->State().menuCount, c.count);
    if (c.count > 0) {
      EXPECT_EQ(h.program->State().titles.Get(1), "Soup");
      EXPECT_EQ(h.program->State().titles.Get(3), "Tea");
      // Shown once the lock was let go, on the program's own clock.
      EXPECT_GE(shownAt, c.releaseAtMs);
      EXPECT_LT(shownAt, c.releaseAtMs + 100);
    } else {
      // The wait gives up after the program's lock time, with no menu counted for the title
      // that could not be read.
      EXPECT_GE(shownAt, 5000);
      EXPECT_LT(shownAt, 5200);
      EXPECT_EQ(h.program->State().titles.Get(1), "");
    }
  }
}

TEST(LockedAtStartUp, AReadersSharedLockDoesNotDelayTheMainScreen) {
  Harness h;
  WriteFileBytes(h.MenuPath(), MenuBytes("Soup", {"boil"}));
  HeldLock lock(h.MenuPath(), LOCK_SH);
  h.platform.SetSettleMs(1000);
  h.Run();
  EXPECT_EQ(h.program->State().menuCount, 1);
  EXPECT_EQ(h.program->State().titles.Get(1), "Soup");
}

// Presses F3 on the main screen and types the given lines (each ended with Enter); returns the
// virtual time a pause after the last key, when the save prompt takes a key as its choice.
int64_t TypeMenu(HeadlessPlatform& platform, std::initializer_list<std::string_view> lines) {
  platform.KeyAt(500, FunctionKey(3));
  int64_t t = 600;
  for (std::string_view line : lines) t = platform.TypeAt(t, std::string(line) + "\r");
  return t + 700;
}

TEST(SaveFailure, APutBackThatFailsTooSaysTheMenuMayBeInTheFile) {
  struct Case {
    const char* name;
    std::vector<MenuAppender::Step> failing;
    const char* shown;
  } cases[] = {
      {"put back", {MenuAppender::Step::Sync}, "  << Menu Not Saved: Device I/O error >>"},
      {"not put back",
       {MenuAppender::Step::Sync, MenuAppender::Step::Truncate},
       "  << Save Failed: Device I/O error; The Menu May Be In The File >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    WriteFileBytes(h.MenuPath(), MenuBytes("Old", {"kept"}));
    h.program->GetMenuFile().SetAppendStepHook([&](MenuAppender::Step step) {
      return std::find(c.failing.begin(), c.failing.end(), step) != c.failing.end() ? EIO : 0;
    });
    const int64_t t = TypeMenu(h.platform, {"New menu", "one", "**"});
    ConsoleSnapshot failed;
    h.platform.KeyAt(t, CharKey('1'));
    h.platform.CallAt(t + 1000, [&] { failed = h.platform.LastScreen(); });
    h.platform.SetSettleMs(5000);
    h.Run();
    EXPECT_EQ(RowTrimmed(failed, 22), c.shown);
    const size_t length = std::string(c.shown).size() - 2;
    EXPECT_EQ(RowForeground(failed, 22).substr(2, length), std::string(length, 'c'));
    EXPECT_EQ(h.program->State().newTitle, "New menu");  // still there to save again
  }
}

}  // namespace
}  // namespace kc::test
