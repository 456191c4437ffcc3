/*
 * Parses and frees with the same default options, because Gumbo takes its allocator from them; a
 * tree goes back through GumboDestroy.
 */
#include "platform/html/GumboParse.h"

namespace kc {

GumboOutput* GumboParse(const char* html, std::size_t size) {
  return gumbo_parse_with_options(&kGumboDefaultOptions, html, size);
}

void GumboDestroy(GumboOutput* output) {
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

const HtmlParseEntryPoints& GumboEntryPoints() {
  static const HtmlParseEntryPoints entryPoints{&GumboParse, &GumboDestroy};
  return entryPoints;
}

}  // namespace kc
