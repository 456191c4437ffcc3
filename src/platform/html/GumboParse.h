// The HTML parser on Gumbo, built into the module kelvcook-html.so; the program reaches it
// through OpenHtmlParse (platform/HtmlParse.h). Tests and fuzz targets link it directly.
#pragma once

#include <cstddef>

#include "platform/HtmlParse.h"

namespace kc {

// Gumbo's tree of html with its default options.
GumboOutput* GumboParse(const char* html, std::size_t size);
void GumboDestroy(GumboOutput* output);

// The two as the module hands them out.
const HtmlParseEntryPoints& GumboEntryPoints();

}  // namespace kc
