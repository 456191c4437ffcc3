/*
 * Places and prints the program state's heading, then the date, setting no colours itself.
 */
#include "screens/Heading.h"

namespace kc {

void WriteHeadingAndDate(Program& p) {
  const ProgramState& s = p.State();
  p.MoveCursor(2, s.headingColumn);
  p.PrintLine(s.heading);
  p.MoveCursor(3, 3);
  p.PrintLine(p.DateText());
}

}  // namespace kc
