/*
 * Turns each of three module names into a typed table of functions. The loaders share one helper
 * that supplies the common version and search path, then call the module's exported function to
 * get its table.
 */
#include "platform/ProgramModule.h"

#include "platform/ModuleLoader.h"

namespace kc {

namespace {

void* OpenProgramModule(const char* what, const char* file, const char* entrySymbol,
                        std::string& why) {
  return OpenModule(ModuleRequest{what, file, entrySymbol, kModuleVersion}, ModuleDirectories(),
                    why);
}

}  // namespace

const WindowEntryPoints* LoadWindowModule(std::string& why) {
  void* entry = OpenProgramModule("the window module", kWindowModuleFile, kWindowEntrySymbol, why);
  // Here why already holds the reason. On success it may hold leftover text, so test the returned
  // pointer.
  if (entry == nullptr) return nullptr;
  return reinterpret_cast<WindowEntryFunction>(entry)();
}

const TerminalEntryPoints* LoadTerminalModule(std::string& why) {
  void* entry =
      OpenProgramModule("the terminal module", kTerminalModuleFile, kTerminalEntrySymbol, why);
  if (entry == nullptr) return nullptr;
  // The cast is unchecked: the version match in OpenModule is what vouches for the function's
  // signature and the table's layout.
  return reinterpret_cast<TerminalEntryFunction>(entry)();
}

const PrintServiceEntryPoints* LoadPrintServiceModule(std::string& why) {
  void* entry = OpenProgramModule("the print service module", kPrintServiceModuleFile,
                                  kPrintServiceEntrySymbol, why);
  if (entry == nullptr) return nullptr;
  return reinterpret_cast<PrintServiceEntryFunction>(entry)();
}

}  // namespace kc
