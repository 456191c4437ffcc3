// The key sink of the real front ends: clearing it waits for a delivery in progress, so that the
// program's keyboard can go the moment the program ends.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/Program.h"
#include "platform/RealPlatform.h"
#include "screens/Screens.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

class QuietPlatform : public RealPlatform {
 public:
  QuietPlatform() : RealPlatform(FrontEndOptions{}) {}
  void Present(const ConsoleSnapshot&) noexcept override {}
  void Bell() noexcept override {}
};

// A sink whose delivery lasts until it is let go, and that notes a clearing of the sink seen
// while it still runs.
class SlowSink : public KeySink {
 public:
  void Intercept(const KeyEvent&) noexcept override {
    entered = true;
    while (!release) std::this_thread::yield();
    // Still inside: the sink must not count as cleared yet.
    for (int i = 0; i < 1000; ++i) {
      if (cleared) clearedTooEarly = true;
      std::this_thread::yield();
    }
    ++delivered;
  }
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> cleared{false};
  std::atomic<bool> clearedTooEarly{false};
  std::atomic<int> delivered{0};
};

TEST(RealPlatformKeySink, ClearingWaitsForTheDeliveryInProgressAndStopsTheNext) {
  QuietPlatform platform;
  SlowSink sink;
  platform.SetKeySink(&sink);
  std::thread frontEnd([&] { platform.DeliverKey(KeyEvent{}); });
  while (!sink.entered) std::this_thread::yield();
  sink.release = true;
  platform.SetKeySink(nullptr);
  sink.cleared = true;
  frontEnd.join();
  EXPECT_FALSE(sink.clearedTooEarly) << "the sink was cleared while a key was being delivered";
  EXPECT_EQ(sink.delivered, 1);
  platform.DeliverKey(KeyEvent{});  // goes nowhere
  EXPECT_EQ(sink.delivered, 1);
}

TEST(RealPlatformKeySink, TheProgramTakesItsKeyboardAwayWhenItGoes) {
  test::TempDir dir;
  HeadlessPlatform platform;
  {
    const Program program(platform, RunScreenStep, dir.Path());
    EXPECT_NE(platform.Sink(), nullptr);
  }
  EXPECT_EQ(platform.Sink(), nullptr);
}

}  // namespace
}  // namespace kc
