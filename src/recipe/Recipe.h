// A recipe as cooks know it: what every reader of another program's format produces and every
// writer consumes. Texts are UTF-8, each a single line (no line ends), kept as the source wrote
// them; the conversion to the menu file's code page happens when a recipe is laid out in menu
// lines (see MenuLayout.h).
#pragma once

#include <string>
#include <vector>

namespace kc::recipe {

// One ingredient: the amount and unit as written ("1 1/2", "c"; "2-3", "cups"; both may be
// empty) and the rest ("flour, sifted"). A line with no amount keeps all of it in text.
struct Ingredient {
  std::string amount;
  std::string unit;
  std::string text;
  bool operator==(const Ingredient&) const = default;
};

// The ingredients under one heading ("For the dough"); the first group's heading is often empty.
struct IngredientGroup {
  std::string heading;
  std::vector<Ingredient> items;
  bool operator==(const IngredientGroup&) const = default;
};

// Direction paragraphs under one heading (a HowToSection's name, a Meal-Master section line);
// the first section's heading is often empty. Each paragraph is one step or one paragraph of
// text, a single line however long.
struct DirectionSection {
  std::string heading;
  std::vector<std::string> paragraphs;
  bool operator==(const DirectionSection&) const = default;
};

struct Recipe {
  std::string title;
  std::vector<std::string> categories;
  std::string yield;  // as written: "4 servings", "1 loaf", "6"
  // Times as a person reads them ("20 minutes", "1 hour 15 minutes"); empty when not known.
  std::string prepTime;
  std::string cookTime;
  std::string totalTime;
  std::string source;  // where it came from: a web address, a book, an author
  std::vector<IngredientGroup> ingredients;
  std::vector<DirectionSection> directions;
  std::vector<std::string> notes;  // paragraphs that are neither ingredients nor directions

  bool operator==(const Recipe&) const = default;
};

}  // namespace kc::recipe
