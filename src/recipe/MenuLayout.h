// The layout of a recipe in menu lines: what every import writes and every export reads back. It
// reads well in the 80-column menu view and on paper, and a person can type it on the entry
// screen. Widths count characters (UTF-8 code points): the texts are meant to be in characters
// the menu file's code page has, one column each.
//
// The lines, in this order (each part left out when the recipe has none of it):
//
//   Categories: Breads, Italian            the header: these fields in this order, each once;
//   Yield: 1 loaf                          a value too long for the line goes on on lines
//   Source: Grandmother's card box         indented by two spaces
//   Prep: 20 minutes
//   Cook: 45 minutes
//   Total: 1 hour 5 minutes
//                                          an empty line
//   -- For the dough --                    an ingredient group heading
//         2 cups  flour                    ingredients: the amount right-aligned in 7 columns,
//       1/2 t     salt                     a space, the unit left-aligned in 5, a space, the
//                 water                    text; a longer amount or unit pushes the rest right
//                   to the brim            and a long text goes on 16 columns in
//                                          an empty line
//   Mix the flour and the salt, then       direction paragraphs, wrapped at word boundaries to
//     knead for ten minutes.               76 columns, going on indented by two, an empty line
//                                          between them
//
//   == Shaping ==                          a direction section heading, its paragraphs under it
//   Shape the loaf.
//
//   Notes:                                 the notes: paragraphs under a Notes: line
//   Keeps for three days.
//
// No line is "**" (it would end the menu in the file): only a paragraph's first line could be,
// and it is indented like the marks named below.
//
// Wrapping: a word longer than a line is cut. A line filled to its last column (the 76th) goes on
// in the next line without a space (a cut word); any shorter line is joined to the next with one
// space (so a line that is full at the end of a word is followed by a line that starts with a
// space). A paragraph whose first line would read as one of the marks above (a header field, a
// heading, an ingredient line, "Notes:", "**", or, unindented, an ingredient as freehand reading
// sees one) starts with as many spaces as it takes not to; leading spaces of a paragraph's first
// line are dropped.
//
// ReadMenuLayout reads menus in this layout back exactly: a recipe in the normal form below is
// what LayOutRecipe laid it out from. A menu counts as laid out when laying out what it reads
// gives its lines again, line for line, or when it begins in the layout, with header fields
// that an empty line ends or with ingredients in the columns (a laid-out menu edited on the
// entry screen, its paragraphs wrapped anew: read by the same rules). Any other menu, such as
// one typed freehand, is read conservatively, one line at a time: a line that starts with an
// amount and a known unit ("2 c flour", "1 1/2 tbsp oil") is an ingredient, every other
// non-empty line a direction paragraph ("Bake 20 min at 350", "2 eggs"), each single-spaced;
// empty lines separate nothing.
//
// The normal form: texts single-spaced, without spaces at their ends, each one line; no empty
// category, ingredient, paragraph or note; only the first ingredient group and the first
// direction section may have an empty heading, and they then have items; no category holds ", "
// (the separator); no heading is longer than kHeadingLimit; amounts are amounts as AmountLength
// reads them (or none), and a unit wider than 5 columns is one word; the first ingredient line of
// a recipe whose first group has no heading has a unit IsUnit knows (or none).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recipe/Recipe.h"

namespace kc::recipe {

// A recipe as a menu: its title and its lines, UTF-8.
struct MenuText {
  std::string title;
  std::vector<std::string> lines;
  bool operator==(const MenuText&) const = default;
};

// The widest line of the layout, in columns (headings and overlong amounts and units aside).
inline constexpr size_t kLayoutWidth = 76;
// Headings are not wrapped: one longer than this many columns is cut, so that its line stays
// within the 255 a menu line holds.
inline constexpr size_t kHeadingLimit = 249;

// The recipe laid out in menu lines (the title as it is). No line is "**".
MenuText LayOutRecipe(const Recipe& recipe);

// A menu read back into a recipe: laid out, exactly; else as typed freehand (see above).
Recipe ReadMenuLayout(std::string_view title, const std::vector<std::string>& lines);

// Whether ReadMenuLayout reads the menu in the layout (not as typed freehand).
bool IsLaidOut(const std::vector<std::string>& lines);

// The ingredient a line of the layout's ingredient columns begins ("    1/2 c     sugar"), with
// the text as far as this line holds it; nothing when the line is not in those columns with an
// amount.
std::optional<Ingredient> ReadIngredientColumns(std::string_view line);
// The ingredient's first line in the columns, its whole text on it (no wrapping).
std::string IngredientColumns(const Ingredient& ingredient);

// A menu read as typed freehand, whatever its layout: see above.
Recipe ReadFreehandMenu(std::string_view title, const std::vector<std::string>& lines);

// Text wrapped at word boundaries: the first line at most firstWidth columns, the others at most
// width, by the joining rule above (a piece as wide as its line goes on without a space; words
// longer than a line cut). JoinText is its inverse.
std::vector<std::string> WrapText(std::string_view text, size_t firstWidth, size_t width);
std::string JoinText(const std::vector<std::string>& pieces, size_t firstWidth, size_t width);

}  // namespace kc::recipe
