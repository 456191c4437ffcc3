// The hand-over of snapshots, bells and settling from the program thread to a front end's
// thread: only the newest snapshot counts, each is taken once, the hand-over keeps no reference
// to a plane it handed over, and the front end is woken once until it says it has looked.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/frontend/SnapshotHandOver.h"

namespace kc {
namespace {

ConsoleSnapshot SnapshotOf(uint64_t version, uint8_t firstChar = 'A') {
  ConsoleSnapshot screen;
  screen.version = version;
  screen.cells[0].ch = firstChar;
  screen.pixels = std::make_shared<const PixelPlane>();
  return screen;
}

// Counts the wake-ups; answers as told whether each one was sent.
struct WakeCounter {
  int calls = 0;
  bool sends = true;
  std::function<bool()> Function() {
    return [this] {
      ++calls;
      return sends;
    };
  }
};

TEST(SnapshotHandOver, NothingIsTakenBeforeASnapshotCame) {
  WakeCounter wake;
  SnapshotHandOver handOver(wake.Function());
  ConsoleSnapshot into = SnapshotOf(7, 'x');
  EXPECT_FALSE(handOver.Waiting());
  EXPECT_FALSE(handOver.Take(into));
  EXPECT_EQ(into.version, 7u);
  EXPECT_EQ(into.cells[0].ch, 'x');
  EXPECT_EQ(wake.calls, 0);
}

TEST(SnapshotHandOver, TheNewestSnapshotIsTakenOnce) {
  WakeCounter wake;
  SnapshotHandOver handOver(wake.Function());
  handOver.Put(SnapshotOf(1, 'a'));
  handOver.Put(SnapshotOf(2, 'b'));
  EXPECT_TRUE(handOver.Waiting());
  ConsoleSnapshot into;
  ASSERT_TRUE(handOver.Take(into));
  EXPECT_EQ(into.version, 2u);
  EXPECT_EQ(into.cells[0].ch, 'b');
  EXPECT_FALSE(handOver.Waiting());
  EXPECT_FALSE(handOver.Take(into));
  EXPECT_EQ(into.version, 2u);
  handOver.Put(SnapshotOf(3, 'c'));
  ASSERT_TRUE(handOver.Take(into));
  EXPECT_EQ(into.version, 3u);
  EXPECT_EQ(into.cells[0].ch, 'c');
}

TEST(SnapshotHandOver, KeepsNoReferenceToAPlaneItHandedOver) {
  WakeCounter wake;
  SnapshotHandOver handOver(wake.Function());
  ConsoleSnapshot presented = SnapshotOf(1);
  const std::shared_ptr<const PixelPlane> plane = presented.pixels;
  handOver.Put(presented);
  presented.pixels.reset();
  EXPECT_EQ(plane.use_count(), 2);  // the test's and the hand-over's
  {
    ConsoleSnapshot into;
    ASSERT_TRUE(handOver.Take(into));
    EXPECT_EQ(into.pixels, plane);
    EXPECT_EQ(plane.use_count(), 2);  // the test's and the front end's
  }
  EXPECT_EQ(plane.use_count(), 1);
}

TEST(SnapshotHandOver, WakesOnceUntilTheFrontEndHasLooked) {
  WakeCounter wake;
  SnapshotHandOver handOver(wake.Function());
  handOver.Put(SnapshotOf(1));
  handOver.Bell();
  handOver.Settled();
  handOver.Wake();
  EXPECT_EQ(wake.calls, 1);
  handOver.WakeTaken();
  handOver.Bell();
  EXPECT_EQ(wake.calls, 2);
  handOver.Put(SnapshotOf(2));
  EXPECT_EQ(wake.calls, 2);
}

TEST(SnapshotHandOver, AWakeUpThatCouldNotBeSentIsTriedAgain) {
  WakeCounter wake;
  wake.sends = false;
  SnapshotHandOver handOver(wake.Function());
  handOver.Put(SnapshotOf(1));
  handOver.Bell();
  EXPECT_EQ(wake.calls, 2);
  wake.sends = true;
  handOver.Settled();
  handOver.Bell();
  EXPECT_EQ(wake.calls, 3);
}

TEST(SnapshotHandOver, CountsBellsAndTellsSettlingOnce) {
  WakeCounter wake;
  SnapshotHandOver handOver(wake.Function());
  EXPECT_EQ(handOver.TakeBells(), 0);
  EXPECT_FALSE(handOver.TakeSettled());
  handOver.Bell();
  handOver.Bell();
  handOver.Bell();
  handOver.Settled();
  EXPECT_EQ(handOver.TakeBells(), 3);
  EXPECT_EQ(handOver.TakeBells(), 0);
  EXPECT_TRUE(handOver.TakeSettled());
  EXPECT_FALSE(handOver.TakeSettled());
  EXPECT_FALSE(handOver.Waiting());  // neither is a snapshot
}

// The program thread presents snapshot after snapshot while the front end takes them: the front
// end sees them in order, each whole, and ends up with the last.
TEST(SnapshotHandOver, AFrontEndTakingWhileTheProgramPresentsSeesThemInOrder) {
  constexpr uint64_t kLast = 20'000;
  std::atomic<int> wakes{0};
  SnapshotHandOver handOver([&wakes] {
    wakes.fetch_add(1);
    return true;
  });
  std::thread program([&handOver] {
    for (uint64_t v = 1; v <= kLast; ++v) {
      ConsoleSnapshot screen = SnapshotOf(v, static_cast<uint8_t>(v % 200));
      screen.cells[kCellCount - 1].ch = static_cast<uint8_t>(v % 200);
      handOver.Put(screen);
    }
  });
  ConsoleSnapshot into;
  uint64_t seen = 0;
  bool whole = true;
  while (seen < kLast && whole) {
    handOver.WakeTaken();
    if (!handOver.Take(into)) {
      std::this_thread::yield();
      continue;
    }
    const auto mark = static_cast<uint8_t>(into.version % 200);
    whole = into.version > seen && into.cells[0].ch == mark &&
            into.cells[kCellCount - 1].ch == mark && into.pixels != nullptr;
    EXPECT_TRUE(whole) << "version " << into.version << " after " << seen;
    seen = into.version;
  }
  program.join();
  EXPECT_EQ(seen, kLast);
  EXPECT_GE(wakes.load(), 1);
  EXPECT_FALSE(handOver.Take(into));
}

}  // namespace
}  // namespace kc
