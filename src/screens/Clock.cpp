#include "screens/Clock.h"

#include "console/Numbers.h"
#include "console/Strings.h"

namespace kc {

std::string ClockText(std::string_view timeText) {
  // The hour is the number the time text starts with, 0 to 23.
  const float hour24 = static_cast<float>(NumberValue(timeText));
  std::string suffix = " AM";
  float shownHour = hour24;
  if (hour24 > 11) {
    shownHour = hour24 - 12;
    suffix = " PM";
  }
  if (hour24 == 0 || hour24 == 12) shownHour = 12;
  std::string hourDigits = TrimLeadingSpaces(NumberText(shownHour));
  if (hourDigits.size() == 1) hourDigits = "0" + hourDigits;
  // Then the colon, minutes, colon and seconds of the time text.
  return hourDigits + Substring(timeText, 3, 32767) + suffix;
}

void ShowClock(Program& p, float row, float column) {
  // One reading of the time serves the whole refresh, so the hour and the suffix always agree.
  const std::string text = ClockText(p.TimeText());
  p.MoveAndPrintLine(row, column, text);
}

}  // namespace kc
