// Any bytes as a recipe page and as schema.org JSON: the readers must end, and every text of
// every recipe they make must be a plain line: no line end or other control character, no HTML
// tag, no entity, no space at either end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "recipe/HtmlRecipes.h"
#include "recipe/HtmlText.h"
#include "recipe/SchemaOrg.h"

namespace {

using kc::fuzz::Check;

// Compares ASCII ranges directly, so the answer depends on no locale, and a negative char, as a
// UTF-8 byte may be, is simply no letter.
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void CheckText(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fail the test for 0x20
    // without this cast.
    const auto byte = static_cast<uint8_t>(text[i]);
    Check(byte >= 0x20 && byte != 0x7F, "a control character in a text");
    const std::string_view rest = text.substr(i);
    // A bare less-than sign is allowed: "< 5 min" passes because a space follows, while "<b", "</"
    // and "<!" fail. One in the last place has nothing after it to test.
    if (text[i] == '<' && i + 1 < text.size()) {
      const char next = text[i + 1];
      Check(!IsLetter(next) && next != '/' && next != '!', "an HTML tag in a text");
    }
    // A plain ampersand passes, as in "salt & pepper"; the named entities fail only in this exact
    // spelling, semicolon included.
    if (text[i] == '&') {
      Check(!rest.starts_with("&#"), "a character reference in a text");
      for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;", "&apos;"}) {
        Check(!rest.starts_with(entity), "an entity in a text");
      }
    }
  }
  // An empty text passes, and testing for it first keeps front() and back() off an empty view.
  Check(text.empty() || (text.front() != ' ' && text.back() != ' '), "a space at an end");
}

void CheckRecipes(const std::vector<kc::recipe::Recipe>& recipes) {
  for (const kc::recipe::Recipe& recipe : recipes) {
    for (const std::string* text : {&recipe.title, &recipe.yield, &recipe.prepTime,
                                    &recipe.cookTime, &recipe.totalTime, &recipe.source}) {
      CheckText(*text);
    }
    for (const std::string& text : recipe.categories) CheckText(text);
    for (const std::string& text : recipe.notes) CheckText(text);
    for (const kc::recipe::IngredientGroup& group : recipe.ingredients) {
      CheckText(group.heading);
      for (const kc::recipe::Ingredient& item : group.items) {
        CheckText(item.amount);
        CheckText(item.unit);
        CheckText(item.text);
      }
    }
    for (const kc::recipe::DirectionSection& section : recipe.directions) {
      CheckText(section.heading);
      for (const std::string& text : section.paragraphs) CheckText(text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  // Any answer will do here; the call only has to return.
  static_cast<void>(kc::recipe::LooksLikeHtml(text));
  const std::vector<kc::recipe::Recipe> fromPage = kc::recipe::ReadHtmlRecipes(text, error);
  // Exactly one of the two must be empty: recipes come with no error text, and no recipes come
  // with one.
  Check(fromPage.empty() != error.empty(), "recipes and an error, or neither");
  CheckRecipes(fromPage);
  // Emptied so that a message from the page reader can't count against the JSON reader below.
  error.clear();
  const std::vector<kc::recipe::Recipe> fromJson = kc::recipe::ReadSchemaJson(text, error);
  Check(fromJson.empty() != error.empty(), "recipes and an error, or neither");
  CheckRecipes(fromJson);
  for (const std::string& paragraph : kc::recipe::TextParagraphs(text, true)) {
    CheckText(paragraph);
  }
  return 0;
}
