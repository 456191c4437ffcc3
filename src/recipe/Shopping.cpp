/*
 * Merges the ingredients of several recipes into one shopping list and writes it as text, Markdown
 * or JSON. MakeShoppingList first groups equal ingredients across all recipes, then adds up each
 * group and places the result either under "together" or under the one recipe that needs it. The
 * three writers only read the finished ShoppingList, so they agree on what is merged and in which
 * order. Recipes are tracked in two ways that must not be mixed up: by position in the list for
 * placing items, and by collection number for display.
 */
#include "recipe/Shopping.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "recipe/Amount.h"
#include "recipe/Ingredient.h"
#include "recipe/MenuLayout.h"

namespace kc::recipe {

namespace {

// What makes two ingredient texts the same ingredient.
std::string TextKey(std::string_view text) {
  std::string key;
  for (const char c : text) {
    // Drops a space at the start or after another space, so " Brown  Sugar, " becomes "brown
    // sugar, " here, and the loop below takes off the end to give "brown sugar".
    if (c == ' ' && (key.empty() || key.back() == ' ')) continue;
    key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  while (!key.empty() && (key.back() == ' ' || key.back() == '.' || key.back() == ',')) {
    key.pop_back();
  }
  return key;
}

// One ingredient and the place in the list of the recipe it is in.
struct Found {
  // An index into the recipes passed in and into list.recipes, not the recipe's number.
  size_t recipe = 0;
  Ingredient ingredient;
};

// Keeps numbers unique and in the order they were first added; used for collection numbers and
// list positions alike.
void AddNumber(std::vector<size_t>& numbers, size_t number) {
  if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
    numbers.push_back(number);
  }
}

}  // namespace

ShoppingList MakeShoppingList(const std::vector<ShoppingRecipe>& recipes) {
  ShoppingList list;
  // The ingredients grouped by what makes them equal, the groups in order of first appearance.
  std::map<std::string, size_t> groupOf;
  std::vector<std::vector<Found>> groups;
  for (size_t r = 0; r < recipes.size(); ++r) {
    // One entry for each recipe, even one without ingredients, so that position r means the same
    // recipe in both lists.
    list.recipes.push_back({recipes[r].number, recipes[r].recipe.title, {}});
    for (const IngredientGroup& group : recipes[r].recipe.ingredients) {
      for (const Ingredient& item : group.items) {
        // A line with no amount, no unit and no text has nothing to buy. Without this, blank lines
        // of all recipes would form a group of their own.
        if (item.amount.empty() && item.unit.empty() && TextKey(item.text).empty()) continue;
        // The control character keeps unit and text apart, so that the end of one cannot run into
        // the start of the other and make two different pairs look equal.
        const std::string key = UnitKey(item.unit) + '\x1f' + TextKey(item.text);
        // The index for a new group is the current count. If the key is known, emplace changes
        // nothing and at points to the group made earlier.
        const auto [at, added] = groupOf.emplace(key, groups.size());
        if (added) groups.emplace_back();
        groups[at->second].push_back({r, item});
      }
    }
  }
  for (const std::vector<Found>& group : groups) {
    // Each group splits three ways: sum for readable amounts, bare for lines without an amount,
    // and alone for amounts such as "a few" that cannot be added.
    std::optional<ShoppingItem> sum;
    std::optional<ShoppingItem> bare;
    std::vector<size_t> recipesOfSum;
    std::vector<std::pair<size_t, ShoppingItem>> alone;
    for (const Found& found : group) {
      const size_t number = recipes[found.recipe].number;
      const Ingredient& item = found.ingredient;
      if (item.amount.empty()) {
        // The first such line supplies the wording; later ones add only their recipe's number.
        if (!bare) bare = ShoppingItem{item, {}};
        AddNumber(bare->numbers, number);
        AddNumber(recipesOfSum, found.recipe);
        continue;
      }
      if (!ReadQuantity(item.amount)) {
        // Not entered in recipesOfSum, so an unreadable amount never moves the merged line to
        // "together".
        alone.emplace_back(found.recipe, ShoppingItem{item, {number}});
        continue;
      }
      if (!sum) {
        sum = ShoppingItem{item, {number}};
      } else if (std::optional<std::string> total =
                     AddAmounts(sum->ingredient.amount, item.amount, sum->ingredient.unit)) {
        // The total is in the unit of the first line, whose unit and text stay: "1/2 c" and "3/4
        // cup" give "1 1/4 c".
        sum->ingredient.amount = std::move(*total);
        AddNumber(sum->numbers, number);
      }
      AddNumber(recipesOfSum, found.recipe);
    }
    if (sum && bare) {
      // An amount covers the lines without one, but their recipes are still named, after those of
      // the sum. If recipe 7 wants salt and recipe 12 wants 1 ts salt, the line is 1 ts salt with
      // the numbers 12, 7.
      for (const size_t number : bare->numbers) AddNumber(sum->numbers, number);
    }
    std::optional<ShoppingItem> merged = sum ? sum : bare;
    if (merged) {
      // Positions are counted here, not numbers: the same recipe put on the list twice counts as
      // two, so its doubled amounts go under "together" with its number shown once.
      if (recipesOfSum.size() >= 2) {
        list.together.push_back(std::move(*merged));
      } else {
        // With a merged item there is at least one position recorded, so front is valid.
        list.recipes[recipesOfSum.front()].items.push_back(std::move(*merged));
      }
    }
    // Lines that could not be added follow the merged line of their group, each under its own
    // recipe.
    for (auto& [recipe, item] : alone) list.recipes[recipe].items.push_back(std::move(item));
  }
  return list;
}

namespace {

// Joins the numbers as "7, 12", in the order they were added and not sorted.
std::string Numbers(const std::vector<size_t>& numbers) {
  std::string out;
  for (const size_t number : numbers) {
    if (!out.empty()) out += ", ";
    out += std::to_string(number);
  }
  return out;
}

std::string ItemLine(const ShoppingItem& item) {
  return IngredientLine(item.ingredient);
}

}  // namespace

std::string ShoppingText(const ShoppingList& list) {
  std::string out = "Shopping list\n";
  for (const ShoppingList::Source& recipe : list.recipes) {
    out += "  " + std::to_string(recipe.number) + "  " + recipe.title + '\n';
  }
  if (!list.together.empty()) {
    out += "\nTogether\n";
    for (const ShoppingItem& item : list.together) {
      out += IngredientColumns(item.ingredient) + "  (" + Numbers(item.numbers) + ")\n";
    }
  }
  for (const ShoppingList::Source& recipe : list.recipes) {
    // A recipe whose ingredients all went under "Together" gets no section of its own; it is still
    // named in the list at the top.
    if (recipe.items.empty()) continue;
    out += '\n' + std::to_string(recipe.number) + "  " + recipe.title + '\n';
    for (const ShoppingItem& item : recipe.items) out += IngredientColumns(item.ingredient) + '\n';
  }
  return out;
}

// Same order and same omissions as ShoppingText, but each ingredient is a single running line
// instead of columns, since Markdown would not keep the column spacing.
std::string ShoppingMarkdown(const ShoppingList& list) {
  std::string out = "# Shopping list\n\n";
  for (const ShoppingList::Source& recipe : list.recipes) {
    out += "- " + std::to_string(recipe.number) + ". " + recipe.title + '\n';
  }
  if (!list.together.empty()) {
    out += "\n## Together\n\n";
    for (const ShoppingItem& item : list.together) {
      out += "- [ ] " + ItemLine(item) + " (" + Numbers(item.numbers) + ")\n";
    }
  }
  for (const ShoppingList::Source& recipe : list.recipes) {
    if (recipe.items.empty()) continue;
    out += "\n## " + std::to_string(recipe.number) + ". " + recipe.title + "\n\n";
    for (const ShoppingItem& item : recipe.items) out += "- [ ] " + ItemLine(item) + '\n';
  }
  return out;
}

namespace {

// The ordered kind of JSON object writes its keys as inserted, so the order of these lines is the
// order in the output.
nlohmann::ordered_json ItemJson(const ShoppingItem& item) {
  nlohmann::ordered_json json;
  json["amount"] = item.ingredient.amount;
  json["unit"] = item.ingredient.unit;
  json["text"] = item.ingredient.text;
  json["menus"] = item.numbers;
  return json;
}

}  // namespace

std::string ShoppingJson(const ShoppingList& list) {
  nlohmann::ordered_json json;
  json["recipes"] = nlohmann::ordered_json::array();
  for (const ShoppingList::Source& recipe : list.recipes) {
    nlohmann::ordered_json entry;
    entry["number"] = recipe.number;
    entry["title"] = recipe.title;
    // Set to an array before the loop, so that a recipe without lines of its own writes [] and not
    // a missing key.
    entry["items"] = nlohmann::ordered_json::array();
    for (const ShoppingItem& item : recipe.items) entry["items"].push_back(ItemJson(item));
    json["recipes"].push_back(std::move(entry));
  }
  json["together"] = nlohmann::ordered_json::array();
  for (const ShoppingItem& item : list.together) json["together"].push_back(ItemJson(item));
  // Indents by two spaces and leaves non-ASCII characters as UTF-8 instead of escapes. With the
  // replace handler, bytes that are not valid UTF-8 become the replacement character; the default
  // handler would throw.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

}  // namespace kc::recipe
