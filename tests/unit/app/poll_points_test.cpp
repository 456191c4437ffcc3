// The poll point and the attention flag: a press of an armed key, a window's close and the end of
// a headless script are taken at the first poll point after them, never earlier and never later,
// also while the title index loads; a stop stays due at every poll point, whatever lowers the
// flag; a restart keeps the title index's room.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Jumps.h"
#include "app/Program.h"
#include "support/TestSupport.h"

namespace kc::test {
namespace {

// What one poll point did: nothing, a jump to a step, or a stop (abandon or not).
struct Taken {
  enum class Kind : uint8_t { Nothing, GoTo, Stop };
  Kind kind = Kind::Nothing;
  Step step = Step::None;
  bool abandon = false;
  bool operator==(const Taken&) const = default;
};

template <typename Body>
Taken TakenBy(Body&& body) {
  try {
    body();
  } catch (const GoToJump& jump) {
    return {Taken::Kind::GoTo, jump.step, false};
  } catch (const StopJump& stop) {
    return {Taken::Kind::Stop, Step::None, stop.abandon};
  }
  return {};
}

constexpr Taken kNothing{};
constexpr Taken kClose{Taken::Kind::Stop, Step::None, false};
constexpr Taken kAbandon{Taken::Kind::Stop, Step::None, true};

Taken GoTo(Step step) {
  return {Taken::Kind::GoTo, step, false};
}

TEST(PollPoint, TakesWhatIsDueAtTheFirstPollPointAfterItAndNothingBefore) {
  struct Case {
    const char* name;
    // Done between the first and the second of the poll points below.
    std::function<void(Harness&)> event;
    std::vector<Taken> expected;  // at the poll points 2..5
  };
  const std::vector<Case> cases = {
      {"nothing", [](Harness&) {}, {kNothing, kNothing, kNothing, kNothing}},
      {"an armed key, taken once and then held back",
       [](Harness& h) { h.platform.Sink()->Intercept(FunctionKey(5)); },
       {GoTo(Step::TitleList), kNothing, kNothing, kNothing}},
      {"a key that is not armed",
       [](Harness& h) { h.platform.Sink()->Intercept(FunctionKey(6)); },
       {kNothing, kNothing, kNothing, kNothing}},
      {"an ordinary key",
       [](Harness& h) { h.platform.Sink()->Intercept(CharKey('a')); },
       {kNothing, kNothing, kNothing, kNothing}},
      {"a close, at every poll point from then on",
       [](Harness& h) { h.platform.RequestClose(); },
       {kClose, kClose, kClose, kClose}},
      {"a close before an armed key: the close first, and for good",
       [](Harness& h) {
         h.platform.Sink()->Intercept(FunctionKey(5));
         h.platform.RequestClose();
       },
       {kClose, kClose, kClose, kClose}},
      {"the script's end (abandon)",
       [](Harness& h) { h.platform.WaitUntil(h.platform.MonotonicNs() + 50'000'000); },
       {kAbandon, kAbandon, kAbandon, kAbandon}},
      {"a close, then the traps reset (a restart) lowering the flag",
       [](Harness& h) {
         h.platform.RequestClose();
         h.program->Traps().Reset();
       },
       {kClose, kClose, kClose, kClose}},
      {"two armed keys, one per poll point",
       [](Harness& h) {
         h.platform.Sink()->Intercept(FunctionKey(7));
         h.platform.Sink()->Intercept(FunctionKey(5));
       },
       {GoTo(Step::TitleList), GoTo(Step::MenuEntry), kNothing, kNothing}},
  };
  for (const Case& c : cases) {
    Harness h;
    h.platform.SetSettleMs(10);
    Program& program = *h.program;
    program.ArmKey(5, Step::TitleList);
    program.ArmKey(7, Step::MenuEntry);
    EXPECT_EQ(TakenBy([&] { program.PollTraps(); }), kNothing) << c.name;
    c.event(h);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(TakenBy([&] { program.PollTraps(); }), c.expected[i])
          << c.name << ", poll point " << i + 2;
    }
  }
}

TEST(PollPoint, WithNothingDueTheAttentionFlagStaysDown) {
  Harness h;
  Program& program = *h.program;
  program.ArmKey(5, Step::TitleList);  // arming raises the flag for the next poll point
  EXPECT_TRUE(h.platform.NeedsAttention());
  program.PollTraps();
  EXPECT_FALSE(h.platform.NeedsAttention());
  h.platform.Sink()->Intercept(CharKey('a'));
  h.platform.Sink()->Intercept(FunctionKey(6));
  EXPECT_FALSE(h.platform.NeedsAttention()) << "only an armed key needs the poll point";
  h.platform.Sink()->Intercept(FunctionKey(5));
  EXPECT_TRUE(h.platform.NeedsAttention());
  h.platform.LowerAttention();
  h.platform.RequestClose();
  EXPECT_TRUE(h.platform.NeedsAttention());
  h.platform.LowerAttention();
  EXPECT_TRUE(h.platform.NeedsAttention()) << "a stop keeps the flag up";
}

// A file of `menus` menus of 12 lines, several blocks long.
std::string LargeFile(int menus) {
  std::string bytes;
  for (int m = 1; m <= menus; ++m) {
    std::vector<std::string> lines(11, "a line of the menu, " + std::to_string(m));
    lines.emplace_back("**");
    bytes += MenuFile::MenuBytes("Menu " + std::to_string(m), lines);
  }
  return bytes;
}

// Another program's lock on the menu file, held until Release.
class OtherLock {
 public:
  explicit OtherLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~OtherLock() { Release(); }
  OtherLock(const OtherLock&) = delete;
  OtherLock& operator=(const OtherLock&) = delete;
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(PollPoint, ThePressOrCloseDuringTheLoadingIsTakenAtItsNextPollPoint) {
  // The loading waits for another program's lock on the virtual clock; at 40 ms the lock goes
  // and the event comes. The first poll point after it is the loading's first: no menu counted.
  struct Case {
    const char* name;
    std::function<void(Harness&)> event;
    Taken expected;
    double count;  // the count reached
  };
  const int menus = 3000;  // about 1.3 MB: twenty blocks
  const std::vector<Case> cases = {
      {"an armed key", [](Harness& h) { h.platform.Sink()->Intercept(FunctionKey(5)); },
       GoTo(Step::TitleList), 0},
      {"a close", [](Harness& h) { h.platform.RequestClose(); }, kClose, 0},
      {"a key that is not armed: the loading goes on to the end",
       [](Harness& h) { h.platform.Sink()->Intercept(FunctionKey(6)); }, kNothing, menus},
      {"nothing: the loading goes on to the end", [](Harness&) {}, kNothing, menus},
  };
  const std::string bytes = LargeFile(menus);
  for (const Case& c : cases) {
    Harness h;
    WriteFileBytes(h.MenuPath(), bytes);
    Program& program = *h.program;
    program.ArmKey(5, Step::TitleList);
    program.PollTraps();
    OtherLock lock(h.MenuPath());
    h.platform.CallAt(40, [&] {
      lock.Release();
      c.event(h);
    });
    EXPECT_EQ(TakenBy([&] { program.LoadTitleIndex(); }), c.expected) << c.name;
    EXPECT_EQ(program.State().menuCount, c.count) << c.name;
    EXPECT_GE(h.platform.VirtualMs(), 40) << c.name;
    if (c.count == menus) {
      EXPECT_EQ(program.State().titles.Get(menus), "Menu " + std::to_string(menus)) << c.name;
    }
  }
}

TEST(Restart, EmptiesTheTitleIndexAndKeepsItsRoomForTheNextLoading) {
  Harness h;
  WriteFileBytes(h.MenuPath(), LargeFile(2000));
  Program& program = *h.program;
  program.LoadTitleIndex();
  ASSERT_EQ(program.State().menuCount, 2000);
  const size_t room = program.State().titles.MemoryBytes();
  ASSERT_GT(room, 0u);
  program.State().lastKey = "k";
  EXPECT_THROW(program.Restart(), RestartJump);
  const ProgramState& s = program.State();
  EXPECT_EQ(s.titles.Size(), 0u);
  EXPECT_EQ(s.titles.Get(1), "");
  EXPECT_EQ(s.menuCount, 0);
  EXPECT_EQ(s.lastKey, "");
  EXPECT_EQ(s.titles.MemoryBytes(), room) << "the room is kept";
  program.LoadTitleIndex();
  EXPECT_EQ(program.State().menuCount, 2000);
  EXPECT_EQ(program.State().titles.Get(1), "Menu 1");
  EXPECT_EQ(program.State().titles.Get(2000), "Menu 2000");
  EXPECT_EQ(program.State().titles.MemoryBytes(), room);
}

}  // namespace
}  // namespace kc::test
