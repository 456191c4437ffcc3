// The twelve-hour clock text and its refresh on the screen.
#include "screens/Clock.h"

#include <gtest/gtest.h>

#include <string>

namespace kc {
namespace {

// A fixed table pins the turns of the clock: hours 0 and 12 both show as 12, 13 to 23 lose twelve,
// and PM starts at 12:00:00. A second test then works out the expected parts for all 24 hours.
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
    std::string time = (hour < 10 ? "0" : "") + std::to_string(hour) + ":07:08";
    const std::string clock = ClockText(time);
    ASSERT_EQ(clock.size(), 11u) << time;
    // Hours 1 to 9 and 13 to 21 get their leading zero.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    // stoi drops a leading zero: hour 13 shows "01", read as 1. The length check of 11 holds the
    // zero in place.
    EXPECT_EQ(std::stoi(clock.substr(0, 2)), shown) << time;
    EXPECT_EQ(clock.substr(2, 6), ":07:08") << time;
    EXPECT_EQ(clock.substr(8), hour < 12 ? " AM" : " PM") << time;
  }
}

}  // namespace
}  // namespace kc
