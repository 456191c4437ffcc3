// What kelvcook-html.so exports: the version of its entry points and the one function that
// gives them.
#include "platform/HtmlParse.h"
#include "platform/ModuleLoader.h"
#include "platform/html/GumboParse.h"

KC_EXPORT_MODULE_VERSION(kc::kHtmlModuleVersion);

extern "C" __attribute__((visibility("default"))) const kc::HtmlParseEntryPoints*
kelvcook_html_entry_points() {
  return &kc::GumboEntryPoints();
}
