// The one function that kelvcook-terminal.so exports: the terminal front end's entry points.
#include "platform/ProgramModule.h"
#include "platform/terminal/TerminalFrontEnd.h"

extern "C" __attribute__((visibility("default"))) const kc::TerminalEntryPoints*
kelvcook_terminal_entry_points() {
  static const kc::TerminalEntryPoints entryPoints{&kc::RunTerminal};
  return &entryPoints;
}
