/*
 * Opens the serve module and passes options, handler and why straight to its serve function, so
 * the call returns only when serving has ended or failed.
 */
#include "platform/WebServe.h"

#include "platform/ModuleLoader.h"

namespace kc {

bool ServePages(const ServeOptions& options, const ServeHandler& handler, std::string& why) {
  void* entry = OpenModule(
      ModuleRequest{"the serve module", kServeModuleFile, kServeEntrySymbol, kServeModuleVersion},
      ModuleDirectories(), why);
  if (entry == nullptr) return false;
  const ServeEntryPoints* server = reinterpret_cast<ServeEntryFunction>(entry)();
  return server->serve(options, handler, why);
}

}  // namespace kc
