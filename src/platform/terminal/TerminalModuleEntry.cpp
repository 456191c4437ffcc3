// What kelvcook-terminal.so exports: the version of its entry points and the one function that
// gives the terminal front end's entry points.
#include "platform/ProgramModule.h"
#include "platform/terminal/TerminalFrontEnd.h"

KC_EXPORT_MODULE_VERSION(kc::kModuleVersion);

extern "C" __attribute__((visibility("default"))) const kc::TerminalEntryPoints*
kelvcook_terminal_entry_points() {
  static const kc::TerminalEntryPoints entryPoints{&kc::RunTerminal};
  return &entryPoints;
}
