/*
 * Formats the fields of one clock reading as zero-padded text, rounding only the time.
 */
#include "console/DateTime.h"

#include <cstdio>

namespace kc {

std::string TimeText(const LocalDateTime& now) {
  int hour = now.hour;
  int minute = now.minute;
  int second = now.second;
  if (now.hundredths >= 50) {
    if (++second == 60) {
      second = 0;
      if (++minute == 60) {
        minute = 0;
        // 23:59:59 with 50 hundredths carries through to 00:00:00, while DateText ignores the
        // hundredths and keeps the reading's day.
        if (++hour == 24) hour = 0;
      }
    }
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hour, minute, second);
  return buffer;
}

std::string DateText(const LocalDateTime& now) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", now.month, now.day, now.year);
  return buffer;
}

}  // namespace kc
