// The HTML parser of the recipe readers, from the html module (platform/HtmlParse.h).
#pragma once

#include <string>

namespace kc::cli {

// Hands the html module's parser to the recipe readers, unless they have one already (a test's
// linked parser). Empty, or why the module cannot be opened.
std::string UseHtmlModule();

}  // namespace kc::cli
