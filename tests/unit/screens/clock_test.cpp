// The twelve-hour clock text and its refresh on the screen.
#include "screens/Clock.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/HeadlessPlatform.h"

namespace kc {
namespace {

// The characters of row `row` from `column` on, and their foreground colours as hex digits.
std::string CellsText(const ConsoleSnapshot& screen, int row, int column, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) text += static_cast<char>(screen.At(row, c).ch);
  return text;
}
std::string CellsForeground(const ConsoleSnapshot& screen, int row, int column, int count) {
  std::string colours;
  for (int c = column; c < column + count; ++c)
    colours += "0123456789abcdef"[screen.At(row, c).fg & 15];
  return colours;
}

TEST(ClockText, TwelveHourTable) {
  struct Case {
    const char* time;
    const char* clock;
  };
  const Case cases[] = {
      {"00:00:00", "12:00:00 AM"}, {"00:59:30", "12:59:30 AM"}, {"01:02:03", "01:02:03 AM"},
      {"09:30:00", "09:30:00 AM"}, {"10:00:00", "10:00:00 AM"}, {"11:59:59", "11:59:59 AM"},
      {"12:00:00", "12:00:00 PM"}, {"12:45:10", "12:45:10 PM"}, {"12:59:59", "12:59:59 PM"},
      {"13:07:45", "01:07:45 PM"}, {"21:00:00", "09:00:00 PM"}, {"22:15:00", "10:15:00 PM"},
      {"23:59:59", "11:59:59 PM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClockText(c.time), c.clock) << c.time;
  }
}

TEST(ClockText, ElevenCharactersEveryHour) {
  for (int hour = 0; hour < 24; ++hour) {
    // Appended: "0" + std::to_string(hour) is, to GCC 12 at -O3, an overlapping copy
    // (-Wrestrict, GCC bug 105329).
    std::string time = hour < 10 ? "0" : "";
    time += std::to_string(hour);
    time += ":07:08";
    const std::string clock = ClockText(time);
    ASSERT_EQ(clock.size(), 11u) << time;
    // Hours 1 to 9 and 13 to 21 get their leading zero.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    EXPECT_EQ(std::stoi(clock.substr(0, 2)), shown) << time;
    EXPECT_EQ(clock.substr(2, 6), ":07:08") << time;
    EXPECT_EQ(clock.substr(8), hour < 12 ? " AM" : " PM") << time;
  }
}

// The refresh writes the eleven characters at the position in the current colours and ends the
// line there.
TEST(ShowClock, WritesAtThePositionAndEndsTheLine) {
  HeadlessPlatform platform;
  Program program(platform, [](Program&, Step) {});
  LocalDateTime now;
  now.hour = 13;
  now.minute = 7;
  now.second = 44;
  now.hundredths = 60;  // rounds to 13:07:45
  platform.SetDateTime(now);
  program.SetColours(10, 0);
  ShowClock(program, 3, 57);

  const ConsoleSnapshot& screen = platform.LastScreen();
  EXPECT_EQ(CellsText(screen, 3, 1, 80),
            std::string(56, ' ') + "01:07:45 PM" + std::string(13, ' '));
  EXPECT_EQ(CellsForeground(screen, 3, 57, 11), std::string(11, 'a'));
  EXPECT_EQ(screen.cursorRow, 4);
  EXPECT_EQ(screen.cursorColumn, 1);

  // The next refresh overwrites the same eleven cells.
  now.hour = 0;
  now.hundredths = 0;
  platform.SetDateTime(now);
  ShowClock(program, 3, 57);
  EXPECT_EQ(CellsText(platform.LastScreen(), 3, 56, 13), " 12:07:44 AM ");
}

}  // namespace
}  // namespace kc
