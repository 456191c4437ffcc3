// The heading and the date that every screen writes on rows 2 and 3.
#pragma once

#include "app/Program.h"

namespace kc {

// "Kelvorath Cooking" at row 2, the heading column, and the date at row 3, column 3, each with
// PrintLine in the colours current at the call.
void WriteHeadingAndDate(Program& p);

}  // namespace kc
