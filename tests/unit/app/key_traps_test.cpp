// The trap model on its own: interception marks, the poll point, the queue, holding back.
#include <gtest/gtest.h>

#include "app/KeyTraps.h"
#include "console/Display.h"
#include "console/Keyboard.h"
#include "platform/headless/HeadlessPlatform.h"

namespace kc {
namespace {

// The members are built in the order declared, and each takes the ones above it by reference, so
// the order must stay. No program runs here: the tests hand key presses straight to the keyboard
// and call Poll themselves, which makes each poll point explicit.
struct TrapFixture : ::testing::Test {
  HeadlessPlatform platform;
  Display display{platform};
  Keyboard keyboard{platform, display};
  KeyTraps traps{keyboard};

  void Press(int key) { keyboard.Intercept(FunctionKey(key)); }
  // Arming and binding are separate steps. After Arm alone, a key keeps the handler it had, or has
  // none if it was never bound.
  void ArmAndBind(int key, Step handler) {
    traps.Arm(key);
    traps.Bind(key, handler);
  }
};

TEST_F(TrapFixture, PressOfAnArmedKeyIsDroppedAndTakenAtThePollPoint) {
  ArmAndBind(1, Step::TitleList);
  EXPECT_EQ(traps.Poll(false), Step::None);  // arming raised the flag, nothing pressed
  Press(1);
  EXPECT_EQ(keyboard.PollKey(), "");  // never reaches the buffer
  EXPECT_EQ(traps.Poll(false), Step::TitleList);
  EXPECT_TRUE(traps.Get(1).heldBack);
  EXPECT_FALSE(traps.Get(1).pending);
}

TEST_F(TrapFixture, ModifiedFunctionKeysCountAsTheSameKey) {
  for (uint8_t scanCode : {scan::kShiftF1, scan::kCtrlF1, scan::kAltF1}) {
    // Without the reset, the hold left by the previous round's taken press would keep this round's
    // press back.
    traps.Reset();
    ArmAndBind(1, Step::TitleList);
    keyboard.Intercept(ExtendedKey(scanCode));
    EXPECT_EQ(traps.Poll(false), Step::TitleList) << int(scanCode);
  }
  traps.Reset();
  ArmAndBind(11, Step::AboutScreen);
  keyboard.Intercept(ExtendedKey(scan::kAltF11));
  EXPECT_EQ(traps.Poll(false), Step::AboutScreen);
}

TEST_F(TrapFixture, AKeyPressedBeforeItIsArmedIsAnOrdinaryKey) {
  Press(1);
  ArmAndBind(1, Step::TitleList);
  EXPECT_EQ(traps.Poll(false), Step::None);
  // The length is given because the string begins with a NUL, at which a plain literal would end.
  // These two bytes are what an unarmed F1 puts into the buffer.
  EXPECT_EQ(keyboard.PollKey(), std::string("\0;", 2));
}

// F8 is pressed before F1, yet F1 is taken first: the key number decides, not the order of the
// presses. F3 is armed but not pressed, so it is skipped.
TEST_F(TrapFixture, TwoKeysInOneStepAreTakenInAscendingOrderOnePerPollPoint) {
  ArmAndBind(1, Step::TitleList);
  ArmAndBind(3, Step::MenuEntry);
  ArmAndBind(8, Step::QuitHandler);
  Press(8);
  Press(1);
  EXPECT_EQ(traps.Poll(false), Step::TitleList);
  EXPECT_TRUE(keyboard.PollFlag());  // raised again: the queue is not empty
  EXPECT_EQ(traps.Poll(false), Step::QuitHandler);
  EXPECT_EQ(traps.Poll(false), Step::None);
  EXPECT_FALSE(keyboard.PollFlag());
}

TEST_F(TrapFixture, PollPointReturnsAtOnceWhenTheFlagIsLow) {
  ArmAndBind(1, Step::TitleList);
  traps.Poll(false);
  ASSERT_FALSE(keyboard.PollFlag());
  EXPECT_EQ(traps.Poll(false), Step::None);
}

// Passing true to Poll says that an error is being handled. The press stays queued and the flag
// stays up, so the next ordinary poll point takes it.
TEST_F(TrapFixture, NoTrapIsTakenWhileAnErrorIsHandledButTheQueueStays) {
  ArmAndBind(1, Step::TitleList);
  Press(1);
  EXPECT_EQ(traps.Poll(true), Step::None);
  EXPECT_EQ(traps.Queue(), std::vector<int>{1});
  EXPECT_TRUE(keyboard.PollFlag());
  EXPECT_EQ(traps.Poll(false), Step::TitleList);
}

// Taking a press holds its key back until EndHold. Pending is a single mark and not a count, so
// the five presses in between lead to one more run of the handler.
TEST_F(TrapFixture, HeldBackKeyIsRememberedOnceAndTakenWhenTheHoldEnds) {
  ArmAndBind(3, Step::PrintHandler);
  Press(3);
  ASSERT_EQ(traps.Poll(false), Step::PrintHandler);
  for (int i = 0; i < 5; ++i) Press(3);  // pressed again and again while printing
  EXPECT_EQ(traps.Poll(false), Step::None);
  EXPECT_TRUE(traps.Get(3).pending);
  traps.EndHold();  // ReturnToLabel
  EXPECT_EQ(traps.Poll(false), Step::PrintHandler);
  EXPECT_EQ(traps.Poll(false), Step::None);  // exactly one more
}

TEST_F(TrapFixture, ArmingAgainEndsTheHoldAndTakesThePendingPressWithTheNewHandler) {
  ArmAndBind(3, Step::MenuEntry);
  Press(3);
  ASSERT_EQ(traps.Poll(false), Step::MenuEntry);
  Press(3);
  // The key is still held back, so this poll takes nothing and the press stays pending for the Arm
  // that follows.
  traps.Poll(false);
  // The view key bar re-arms F3 with the print handler: a press taken between the two steps of
  // ArmKey runs the previous handler.
  traps.Arm(3);
  EXPECT_EQ(traps.Poll(false), Step::MenuEntry);
  Press(3);
  traps.Arm(3);
  // Here the new handler is bound before the poll point, so the pending press runs PrintHandler.
  traps.Bind(3, Step::PrintHandler);
  EXPECT_EQ(traps.Poll(false), Step::PrintHandler);
}

// A press with no handler to run is kept, not dropped: the two presses merge into one, which is
// taken once Bind supplies a handler.
TEST_F(TrapFixture, ArmedButUnboundKeySwallowsAndRemembersOnePress) {
  traps.Arm(1);
  Press(1);
  Press(1);
  EXPECT_EQ(traps.Poll(false), Step::None);
  EXPECT_EQ(keyboard.PollKey(), "");
  traps.Bind(1, Step::TitleList);
  EXPECT_EQ(traps.Poll(false), Step::TitleList);
  EXPECT_EQ(traps.Poll(false), Step::None);
}

// The press queued before Reset is lost for good; it does not turn up in the buffer later. Only
// the press made after it does.
TEST_F(TrapFixture, ResetClearsEverythingAndFunctionKeysReachTheBufferAgain) {
  ArmAndBind(1, Step::TitleList);
  Press(1);
  traps.Reset();
  EXPECT_EQ(traps.Poll(false), Step::None);
  EXPECT_FALSE(traps.Get(1).armed);
  EXPECT_TRUE(traps.Queue().empty());
  Press(1);
  EXPECT_EQ(keyboard.PollKey(), std::string("\0;", 2));
}

}  // namespace
}  // namespace kc
