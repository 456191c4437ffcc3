// The one function that kelvcook-cups.so exports: the print service client's entry points.
#include "platform/ProgramModule.h"
#include "platform/printing/cups/CupsClient.h"

extern "C" __attribute__((visibility("default"))) const kc::PrintServiceEntryPoints*
kelvcook_print_service_entry_points() {
  static const kc::PrintServiceEntryPoints entryPoints{&kc::NewCupsLibraryClient,
                                                       &kc::CupsLibraryDefaultDestination};
  return &entryPoints;
}
