// The whole program from start-up to the main screen, its clock, and its ways out.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/TestSupport.h"

namespace kc::test {
namespace {

struct Rect {
  int x1, y1, x2, y2, colour;
};

// Every outline of the oven drawing: body, door, handle, panel, then the nine keys.
std::vector<Rect> OvenRects() {
  std::vector<Rect> rects = {{50, 80, 410, 280, 2},
                             {55, 83, 260, 276, 2},
                             {240, 140, 250, 200, 2},
                             {270, 85, 405, 117, 9}};
  const int ys[3][2] = {{121, 148}, {156, 183}, {191, 218}};
  const int xs[3][2] = {{271, 302}, {314, 345}, {357, 388}};
  for (auto& y : ys)
    for (auto& x : xs) rects.push_back({x[0], y[0], x[1], y[1], 7});
  return rects;
}

std::vector<uint8_t> ExpectedPlane() {
  std::vector<uint8_t> plane(kPixelCount, 0);
  auto set = [&](int x, int y, int c) { plane[PixelIndex(x, y)] = static_cast<uint8_t>(c); };
  for (const Rect& r : OvenRects()) {
    for (int x = r.x1; x <= r.x2; ++x) {
      set(x, r.y1, r.colour);
      set(x, r.y2, r.colour);
    }
    for (int y = r.y1; y <= r.y2; ++y) {
      set(r.x1, y, r.colour);
      set(r.x2, y, r.colour);
    }
  }
  return plane;
}

// Checks every text and colour of the main screen; `headingColour` is the colour found on entry.
void ExpectMainScreen(const ConsoleSnapshot& s, char headingColour) {
  ASSERT_EQ(s.mode, DisplayMode::Graphics) << Dump(s);
  EXPECT_EQ(RowTrimmed(s, 1), "");
  EXPECT_EQ(RowTrimmed(s, 2), std::string(30, ' ') + "Kelvorath Cooking");
  EXPECT_EQ(RowForeground(s, 2).substr(30, 17), std::string(17, headingColour));
  EXPECT_EQ(RowTrimmed(s, 3), "  12-22-2026");
  EXPECT_EQ(RowForeground(s, 3).substr(2, 10), std::string(10, headingColour));
  EXPECT_EQ(RowText(s, 8).substr(37, 11), "12:00:02 PM");
  EXPECT_EQ(RowForeground(s, 8).substr(37, 11), std::string(11, 'f'));
  EXPECT_EQ(RowText(s, 8).substr(54), "F1 > Cooking Menu" + std::string(9, ' '));
  EXPECT_EQ(RowText(s, 10).substr(54, 16), "F3 > Create Menu");
  EXPECT_EQ(RowText(s, 12).substr(54, 9), "F8 > Quit");
  for (int row : {8, 10, 12}) EXPECT_EQ(RowForeground(s, row)[54], 'f') << row;
  const std::array<std::pair<int, const char*>, 3> digitRows = {
      {{10, "123"}, {13, "456"}, {15, "789"}}};
  for (auto [row, digits] : digitRows) {
    const std::string text = RowText(s, row);
    const std::string fg = RowForeground(s, row);
    const size_t cols[3] = {36, 42, 47};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(text[cols[i] - 1], digits[i]) << row;
      EXPECT_EQ(fg[cols[i] - 1], 'd') << row;
    }
  }
  EXPECT_EQ(RowTrimmed(s, 19), std::string(33, ' ') + "K E L V O R A T H");
  EXPECT_EQ(RowForeground(s, 19).substr(33, 17), std::string(17, 'c'));
  // Nothing but the texts above: the other rows are blank.
  for (int row : {4, 5, 6, 7, 9, 11, 14, 16, 17, 18, 20, 21, 22, 23, 24, 25})
    EXPECT_EQ(RowTrimmed(s, row), "") << row;
  // The legend has no line for F11.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(s, row).find("F11"), std::string::npos);

  ASSERT_TRUE(s.pixels);
  const std::vector<uint8_t> expected = ExpectedPlane();
  size_t wrong = 0;
  for (size_t i = 0; i < expected.size(); ++i) wrong += s.pixels->px[i] != expected[i];
  EXPECT_EQ(wrong, 0u) << "pixels differing from the oven drawing";
}

TEST(MainScreen, AfterLaunchShowsEveryTextColourAndOutline) {
  Harness h;
  ConsoleSnapshot seen;
  h.platform.CallAt(2000, [&] { seen = h.platform.LastScreen(); });
  h.platform.SetSettleMs(100);
  const RunResult result = h.Run();
  EXPECT_EQ(result.how, RunResult::End::Abandon);
  ExpectMainScreen(seen, 'f');
  ExpectGolden(seen, "main_screen");
  EXPECT_EQ(h.program->State().menuCount, 0);  // no menu file
}

TEST(MainScreen, TextCellsLieInsideTheirBoxes) {
  // Digit 1 in key 1, the clock in the display panel: cell pixels strictly inside the outlines.
  auto inside = [](int row, int col, int x1, int y1, int x2, int y2) {
    const int cx1 = 8 * (col - 1), cx2 = 8 * col - 1, cy1 = 14 * (row - 1), cy2 = 14 * row - 1;
    return cx1 > x1 && cx2 < x2 && cy1 > y1 && cy2 < y2;
  };
  EXPECT_TRUE(inside(10, 36, 271, 121, 302, 148));
  EXPECT_TRUE(inside(8, 38, 270, 85, 405, 117) && inside(8, 48, 270, 85, 405, 117));
  EXPECT_TRUE(inside(15, 47, 357, 191, 388, 218));
}

TEST(MainScreen, ClockTicksThroughNoonAndMidnight) {
  Harness h;
  h.platform.SetDateTime(LocalDateTime{2026, 12, 22, 23, 59, 58, 0});
  std::vector<std::string> clocks;
  for (int ms = 200; ms <= 4200; ms += 1000)
    h.platform.CallAt(
        ms, [&] { clocks.push_back(RowText(h.platform.LastScreen(), 8).substr(37, 11)); });
  h.platform.SetSettleMs(100);
  h.Run();
  EXPECT_EQ(clocks, (std::vector<std::string>{"11:59:58 PM", "11:59:59 PM", "12:00:00 AM",
                                              "12:00:01 AM", "12:00:02 AM"}));
}

TEST(MainScreen, ClockRoundsAtTheHalfSecond) {
  Harness h;
  h.platform.SetDateTime(LocalDateTime{2026, 12, 22, 11, 59, 59, 70});
  ConsoleSnapshot seen;
  h.platform.CallAt(100, [&] { seen = h.platform.LastScreen(); });
  h.platform.SetSettleMs(10);
  h.Run();
  EXPECT_EQ(RowText(seen, 8).substr(37, 11), "12:00:00 PM");
}

TEST(MainScreen, QAndqEndTheProgramInTextModeWithAClearScreen) {
  for (char q : {'q', 'Q'}) {
    Harness h;
    h.platform.KeyAt(1000, CharKey('x'));
    h.platform.KeyAt(1100, FunctionKey(2));  // not armed: read and ignored
    h.platform.KeyAt(1200, CharKey(static_cast<uint8_t>(q)));
    const RunResult result = h.Run();
    EXPECT_EQ(result.how, RunResult::End::EndProgram) << q;
    EXPECT_EQ(result.exitStatus, 0);
    const ConsoleSnapshot& s = h.ConsoleSnapshot();
    EXPECT_EQ(s.mode, DisplayMode::Text);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowTrimmed(s, row), "") << row;
    EXPECT_GE(h.platform.VirtualMs(), 1200);
  }
}

TEST(MainScreen, F8EndsTheProgram) {
  Harness h;
  h.platform.KeyAt(1000, FunctionKey(8));
  const RunResult result = h.Run();
  EXPECT_EQ(result.how, RunResult::End::EndProgram);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(h.ConsoleSnapshot().mode, DisplayMode::Text);
}

TEST(MainScreen, AfterTheAboutScreenTheHeadingIsLightGreenAndTheKeypadInPlace) {
  Harness h;
  h.platform.SetDateTime(LocalDateTime{2026, 12, 22, 11, 59, 59, 0});
  ConsoleSnapshot about;
  ConsoleSnapshot again;
  h.platform.KeyAt(100, FunctionKey(11));
  h.platform.CallAt(600, [&] { about = h.platform.LastScreen(); });
  h.platform.KeyAt(700, CharKey('z'));  // ends the about screen's wait; used up
  // The restart draws the main screen again; the clock then shows 12:00:02 PM at 3.0 s.
  h.platform.CallAt(3000, [&] { again = h.platform.LastScreen(); });
  h.platform.SetSettleMs(100);
  h.Run();
  ASSERT_EQ(about.mode, DisplayMode::Graphics);
  EXPECT_EQ(RowTrimmed(about, 10), "     Program: Kelvorat.Exe");
  EXPECT_EQ(LitPixels(about), 0u);
  // Had the 'z' not ended the eight-second wait, the about screen would still show at 3 s.
  ExpectMainScreen(again, 'a');
}

TEST(MainScreen, IdleLoopWaitsInsteadOfSpinning) {
  // Ten virtual minutes on the main screen: the loop wakes about twice a second at most.
  Harness h;
  h.platform.SetSettleMs(600'000);
  h.Run();
  EXPECT_LT(h.platform.PresentCount(), 600u * 3);
  EXPECT_GT(h.platform.PresentCount(), 500u);
}

}  // namespace
}  // namespace kc::test
