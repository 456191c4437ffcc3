// What kelvcook-cups.so exports: the version of its entry points and the one function that
// gives the print service client's entry points.
#include "platform/ProgramModule.h"
#include "platform/printing/cups/CupsClient.h"

KC_EXPORT_MODULE_VERSION(kc::kModuleVersion);

extern "C" __attribute__((visibility("default"))) const kc::PrintServiceEntryPoints*
kelvcook_print_service_entry_points() {
  static const kc::PrintServiceEntryPoints entryPoints{&kc::NewCupsLibraryClient,
                                                       &kc::CupsLibraryDefaultDestination};
  return &entryPoints;
}
