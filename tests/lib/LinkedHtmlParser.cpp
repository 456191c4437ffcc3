// Hands the linked Gumbo parser to the recipe readers before main, for the tests, benchmarks,
// fuzz targets and tools, which do not open the program's html module.
#include "platform/html/GumboParse.h"
#include "recipe/HtmlTree.h"

namespace {

const kc::recipe::HtmlParser kLinkedParser{&kc::GumboParse, &kc::GumboDestroy};

const bool kHandedIn = [] {
  kc::recipe::UseHtmlParser(&kLinkedParser);
  return true;
}();

}  // namespace
