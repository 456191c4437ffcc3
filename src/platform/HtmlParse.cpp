/*
 * Opens the html module through the module loader, then calls its entry symbol to get the table of
 * parser functions.
 */
#include "platform/HtmlParse.h"

#include "platform/ModuleLoader.h"

namespace kc {

const HtmlParseEntryPoints* OpenHtmlParse(std::string& why) {
  void* entry = OpenModule(
      ModuleRequest{"the html module", kHtmlModuleFile, kHtmlEntrySymbol, kHtmlModuleVersion},
      ModuleDirectories(), why);
  if (entry == nullptr) return nullptr;
  return reinterpret_cast<HtmlEntryFunction>(entry)();
}

}  // namespace kc
