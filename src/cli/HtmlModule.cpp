/*
 * Opens the html module on demand and registers its entry points as the recipe readers' parser.
 */
#include "cli/HtmlModule.h"

#include "platform/HtmlParse.h"
#include "recipe/HtmlTree.h"

namespace kc::cli {

std::string UseHtmlModule() {
  if (recipe::HtmlParserInUse() != nullptr) return {};
  std::string why;
  const HtmlParseEntryPoints* entry = OpenHtmlParse(why);
  if (entry == nullptr) return why;
  // Static because the readers get its address, which must stay valid after this returns.
  static recipe::HtmlParser parser;
  parser = recipe::HtmlParser{entry->parse, entry->destroy};
  recipe::UseHtmlParser(&parser);
  return {};
}

}  // namespace kc::cli
