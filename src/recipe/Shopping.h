// A shopping list from the ingredients of several recipes: equal ingredients in the same unit
// added up ("1/2 c sugar" and "3/4 cup sugar" make "1 1/4 c sugar"), the rest listed under the
// recipe they come from. Ingredients are equal when their texts are (any case, single-spaced,
// without a full stop or comma at the end) and their units are the same unit (UnitKey).
#pragma once

#include <string>
#include <vector>

#include "recipe/Recipe.h"

namespace kc::recipe {

// A recipe on the list: its number in the collection and the recipe (scaled already, if so).
struct ShoppingRecipe {
  size_t number = 0;
  Recipe recipe;
};

// One line of the list and the numbers of the recipes it comes from.
struct ShoppingItem {
  Ingredient ingredient;
  std::vector<size_t> numbers;
  bool operator==(const ShoppingItem&) const = default;
};

struct ShoppingList {
  struct Source {
    size_t number = 0;
    std::string title;
    std::vector<ShoppingItem> items;  // what only this recipe needs
  };
  std::vector<ShoppingItem> together;  // what two or more of the recipes need, added up
  std::vector<Source> recipes;         // in the order given
};

// The list for the recipes, in the order of the ingredients' first appearance. Within one recipe
// equal ingredients are added up too. An ingredient with no amount that several recipes need is
// listed once, and beside an amount of the same ingredient in the same unit it adds nothing. An
// amount that is not a number or a range ("a few") is never added: its line stays under its
// recipe.
ShoppingList MakeShoppingList(const std::vector<ShoppingRecipe>& recipes);

// The list as plain text: the recipes, "Together" with the added-up lines (each followed by the
// recipes' numbers), then each recipe's own lines under its number and title; ingredients in the
// menu layout's columns.
std::string ShoppingText(const ShoppingList& list);
// The list in Markdown, each ingredient a task list item ("- [ ] 1 1/4 c sugar").
std::string ShoppingMarkdown(const ShoppingList& list);
// The list as JSON: {"recipes": [{"number", "title", "items"}], "together": [...]}, each item
// {"amount", "unit", "text", "menus": [numbers]}.
std::string ShoppingJson(const ShoppingList& list);

}  // namespace kc::recipe
