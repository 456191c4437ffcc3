// The terminal front end: one TerminalRun, given back on every way out.
#include "platform/terminal/TerminalFrontEnd.h"

#include "platform/terminal/TerminalRun.h"

namespace kc {

int RunTerminal(const ProgramMain& programMain, const FrontEndOptions& options) {
  TerminalRun run(programMain, options);
  if (!run.SetUp()) return 255;
  run.Loop();
  return run.TearDown();
}

}  // namespace kc
