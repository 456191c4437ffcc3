// The time and date texts. Pure functions of one clock reading, made by the caller, so that
// every part of a text comes from the same moment.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace kc {

// HH:MM:SS, 24-hour; hundredths of 50 or more round up, carrying into minutes and hours.
std::string TimeText(const LocalDateTime& now);
// MM-DD-YYYY.
std::string DateText(const LocalDateTime& now);

}  // namespace kc
