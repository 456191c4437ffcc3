// The twelve-hour clock of the main screen and the menu view.
#pragma once

#include <string>
#include <string_view>

#include "app/Program.h"

namespace kc {

// The eleven-character clock text for a 24-hour time text: "12:00:00 AM".
std::string ClockText(std::string_view timeText);
// One reading of the time, then the clock text written at row, column with PrintLine, as one
// step, in the colours current at the call.
void ShowClock(Program& p, float row, float column);

}  // namespace kc
