// Any bytes as Meal-Master or plain text: the readers must end, and every recipe they give must
// have a title, and every text in it must be one line of valid UTF-8 with no control character
// (C0, DEL, C1, the Unicode line and paragraph separators) and no space at either end. Meal-Master
// gives no recipe where no header line stands.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "core/CodePage.h"
#include "recipe/MealMaster.h"
#include "recipe/PlainText.h"

namespace {

using kc::fuzz::Check;

void CheckText(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> c = kc::NextUtf8(text, pos);
    Check(c.has_value(), "a text that is not valid UTF-8");
    Check(*c >= 0x20 && !(*c >= 0x7F && *c < 0xA0), "a control character in a text");
    Check(*c != 0x2028 && *c != 0x2029, "a line separator in a text");
  }
  Check(text.empty() || (text.front() != ' ' && text.back() != ' '), "a text not trimmed");
}

void CheckRecipes(const std::vector<kc::recipe::Recipe>& recipes) {
  for (const kc::recipe::Recipe& recipe : recipes) {
    Check(!recipe.title.empty(), "a recipe without a title");
    for (const std::string* text : {&recipe.title, &recipe.yield, &recipe.prepTime,
                                    &recipe.cookTime, &recipe.totalTime, &recipe.source}) {
      CheckText(*text);
    }
    for (const std::string& category : recipe.categories) {
      Check(!category.empty(), "an empty category");
      CheckText(category);
    }
    for (const kc::recipe::IngredientGroup& group : recipe.ingredients) {
      CheckText(group.heading);
      for (const kc::recipe::Ingredient& item : group.items) {
        CheckText(item.amount);
        CheckText(item.unit);
        CheckText(item.text);
        Check(!item.amount.empty() || !item.unit.empty() || !item.text.empty(),
              "an empty ingredient");
      }
    }
    for (const kc::recipe::DirectionSection& section : recipe.directions) {
      CheckText(section.heading);
      for (const std::string& paragraph : section.paragraphs) {
        Check(!paragraph.empty(), "an empty paragraph");
        CheckText(paragraph);
      }
    }
    for (const std::string& note : recipe.notes) {
      Check(!note.empty(), "an empty note");
      CheckText(note);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<kc::recipe::Recipe> mealMaster = kc::recipe::ReadMealMaster(text);
  CheckRecipes(mealMaster);
  if (!kc::recipe::LooksLikeMealMaster(text)) {
    Check(mealMaster.empty(), "a Meal-Master recipe without a header");
  }
  CheckRecipes(kc::recipe::ReadPlainText(text));
  return 0;
}
