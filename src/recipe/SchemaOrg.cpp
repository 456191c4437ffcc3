/*
 * Finds schema.org Recipe objects in parsed JSON and turns each one into a Recipe.
 * CollectSchemaRecipes makes two passes over the same value: IndexIds maps each @id to its object,
 * then Collect walks the containers and hands every Recipe node to RecipeOf. The index holds
 * pointers into the JSON, so the value has to stay alive and unchanged until Collect returns. JSON
 * text reaches the result through the helpers of HtmlText.h, which make it plain lines or
 * paragraphs. The recursive walks carry a depth and stop quietly beyond kMaxDepth.
 */
#include "recipe/SchemaOrg.h"

#include <algorithm>
#include <map>

#include "recipe/HtmlText.h"
#include "recipe/Ingredient.h"
#include "recipe/LenientJson.h"

namespace kc::recipe {

namespace {

using Json = nlohmann::json;

// Deeper than any value ParseLenientJson returns: a guard for values made elsewhere.
constexpr int kMaxDepth = kMaxJsonDepth + 8;

// Changes only A to Z, whatever the locale, so the bytes of a UTF-8 character beyond ASCII pass
// through unharmed.
char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameLetters(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

// A node that is not an object gives null just as a missing key does, so callers can look up a
// member without checking the type first. The pointer leads into node and lives no longer than it.
const Json* Member(const Json& node, const char* key) {
  if (!node.is_object()) return nullptr;
  const auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

// Whether node's @type (a string or an array) names type, bare or as an address
// ("http://schema.org/Recipe", "schema:Recipe").
bool IsType(const Json& node, std::string_view type) {
  const Json* types = Member(node, "@type");
  if (types == nullptr) return false;
  const auto matches = [type](const Json& each) {
    if (!each.is_string()) return false;
    std::string_view name = each.get_ref<const std::string&>();
    // The last of the three separators counts: an address has a colon and slashes before the one
    // that precedes the type name. A bare name has none and is compared whole.
    const size_t cut = name.find_last_of("/#:");
    if (cut != name.npos) name.remove_prefix(cut + 1);
    return SameLetters(name, type);
  };
  // A node may have several types at once; one match in the array is enough.
  if (types->is_array()) return std::any_of(types->begin(), types->end(), matches);
  return matches(*types);
}

std::string NumberText(const Json& number) {
  if (number.is_number_float()) {
    const double value = number.get<double>();
    // A whole number stored as a float loses its fraction: 4.0 gives "4", where dump would write
    // "4.0". 2.5 fails the comparison and is dumped as "2.5".
    if (value == static_cast<double>(static_cast<long long>(value))) {
      return std::to_string(static_cast<long long>(value));
    }
  }
  return number.dump();
}

// The raw texts of a value, in order: strings, numbers, the members of arrays, an object's
// name, text or @value.
void RawTexts(const Json& value, std::vector<std::string>& out, int depth) {
  if (depth > kMaxDepth) return;
  if (value.is_string()) {
    out.push_back(value.get<std::string>());
  } else if (value.is_number()) {
    out.push_back(NumberText(value));
  } else if (value.is_array()) {
    for (const Json& each : value) RawTexts(each, out, depth + 1);
  } else if (value.is_object()) {
    // The first key present wins, even if its value yields no text, so an object with both name
    // and text gives only its name. Booleans, nulls and objects with none of these keys add
    // nothing.
    for (const char* key : {"name", "text", "@value"}) {
      if (const Json* member = Member(value, key)) {
        RawTexts(*member, out, depth + 1);
        break;
      }
    }
  }
}

// The plain one-line texts of a value, the empty ones left out.
std::vector<std::string> Lines(const Json* value) {
  std::vector<std::string> raw;
  // Null stands for a missing member and gives an empty list, so the result of Member can be
  // passed straight in.
  if (value != nullptr) RawTexts(*value, raw, 0);
  std::vector<std::string> lines;
  for (const std::string& each : raw) {
    std::string line = TextLine(each);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// Since Lines has dropped the empty texts, this is the first text with something in it, not
// necessarily the first array member; an empty string if there is none.
std::string FirstLine(const Json* value) {
  std::vector<std::string> lines = Lines(value);
  return lines.empty() ? std::string() : std::move(lines.front());
}

bool HasLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Each byte of a non-ASCII character counts as a letter, so a yield worded in Cyrillic is
    // recognised. The cast is needed because char may be signed, and such bytes would then be
    // negative.
    return static_cast<unsigned char>(c) >= 0x80 || (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'z');
  });
}

// The yield that says most: one with words ("4 servings") over a bare number ("4").
std::string YieldOf(const Json* value) {
  const std::vector<std::string> lines = Lines(value);
  // For ["4", "4 servings"] this picks the second text; with bare numbers only, the first is used.
  const auto worded = std::find_if(lines.begin(), lines.end(), HasLetter);
  if (worded != lines.end()) return *worded;
  return lines.empty() ? std::string() : lines.front();
}

// Splits each text at its commas and keeps every category once, in order of first appearance:
// "Dessert, Cake" and then "Cake" give Dessert and Cake. The comparison is exact, so a different
// case makes another category.
std::vector<std::string> CategoriesOf(const Json* value) {
  std::vector<std::string> categories;
  for (const std::string& line : Lines(value)) {
    size_t start = 0;
    // Without a comma the piece runs to the end of the line, and start then becomes size + 1,
    // which ends the loop. For "Soup,Stew" start goes 0, 5, 10. After a trailing comma start
    // equals the size, and the empty piece is dropped below.
    while (start <= line.size()) {
      size_t comma = line.find(',', start);
      if (comma == line.npos) comma = line.size();
      std::string category = TextLine(std::string_view(line).substr(start, comma - start));
      if (!category.empty() &&
          std::find(categories.begin(), categories.end(), category) == categories.end()) {
        categories.push_back(std::move(category));
      }
      start = comma + 1;
    }
  }
  return categories;
}

// Every object with an @id in the document, for the references of a @graph ({"@id": ...}).
using IdIndex = std::map<std::string, const Json*, std::less<>>;

void IndexIds(const Json& value, IdIndex& ids, int depth) {
  if (depth > kMaxDepth) return;
  if (value.is_array()) {
    for (const Json& each : value) IndexIds(each, ids, depth + 1);
  } else if (value.is_object()) {
    const Json* id = Member(value, "@id");
    // An object whose one member is @id is a reference, not a definition. It must stay out,
    // because emplace keeps the first entry for an id and a reference met early would hide the
    // object it names.
    if (id != nullptr && id->is_string() && value.size() > 1) {
      ids.emplace(id->get<std::string>(), &value);
    }
    // Members are searched even below an object that was just indexed, so definitions nested
    // inside others are found too.
    for (const auto& member : value.items()) IndexIds(member.value(), ids, depth + 1);
  }
}

// An object that is only a reference ({"@id": "#person"}) as the object it names.
const Json& Resolved(const Json& value, const IdIndex& ids) {
  const Json* id = Member(value, "@id");
  // Anything beyond the @id makes the object its own definition, and it is returned as it is. One
  // lookup is enough: IndexIds stores only objects with more than one member, so the result is
  // never another reference.
  if (id == nullptr || !id->is_string() || value.size() != 1) return value;
  const auto it = ids.find(id->get_ref<const std::string&>());
  // A reference to an unknown id comes back unchanged. It has no name, text or @value, so
  // AuthorNames gets an empty name from it and adds nothing.
  return it == ids.end() ? value : *it->second;
}

// Takes a string, an object, a reference or an array of these, and appends each name once in the
// order met.
void AuthorNames(const Json& value, const IdIndex& ids, std::vector<std::string>& names,
                 int depth) {
  if (depth > kMaxDepth) return;
  if (value.is_array()) {
    for (const Json& each : value) AuthorNames(each, ids, names, depth + 1);
    return;
  }
  std::string name = FirstLine(&Resolved(value, ids));
  if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(std::move(name));
  }
}

// Relative addresses fail this test, so AddressOf goes on to the page's address instead of showing
// a path without a host.
bool IsAddress(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

// The recipe's own address: url, or the page it is the main entity of (without the fragment
// that names the page's node in a graph, "#webpage").
std::string AddressOf(const Json& recipe) {
  std::string url = FirstLine(Member(recipe, "url"));
  if (IsAddress(url)) return url;
  if (const Json* page = Member(recipe, "mainEntityOfPage")) {
    // mainEntityOfPage may be the address itself or an object carrying it as @id; both end up in
    // id.
    const Json* id = page->is_object() ? Member(*page, "@id") : page;
    if (id != nullptr && id->is_string() && IsAddress(id->get_ref<const std::string&>())) {
      const std::string address = TextLine(id->get_ref<const std::string&>());
      // "pie#webpage" becomes "pie". Without a fragment find gives npos, and substr then keeps the
      // whole address.
      return address.substr(0, address.find('#'));
    }
  }
  return {};
}

// Appends to group, so nested arrays end up in one list in reading order. One text can hold
// several ingredients on separate lines, and each line is parsed by itself.
void AddIngredients(const Json& value, IngredientGroup& group, int depth) {
  if (depth > kMaxDepth) return;
  if (value.is_array()) {
    for (const Json& each : value) AddIngredients(each, group, depth + 1);
    return;
  }
  std::vector<std::string> raw;
  // Depth is passed on rather than started again at 0, so the limit covers the whole descent.
  RawTexts(value, raw, depth);
  for (const std::string& text : raw) {
    for (const std::string& line : TextParagraphs(text, true)) {
      group.items.push_back(ParseIngredient(line));
    }
  }
}

// The directions as they are read: steps go to the section open, and a HowToSection opens one
// of its own; steps after it open an unnamed one.
class Directions {
 public:
  // Keeps a reference to the caller's list, which must outlive this object. While open_ is true
  // the open section is the last one in that list.
  explicit Directions(std::vector<DirectionSection>& sections) : sections_(sections) {}

  void Add(std::string paragraph) {
    // A section is made only when a step needs it, so closing one leaves no empty section behind.
    // Step A, a section "Icing" with step B, then step C give three sections: unnamed with A,
    // "Icing" with B, unnamed with C.
    if (!open_) {
      sections_.emplace_back();
      open_ = true;
    }
    sections_.back().paragraphs.push_back(std::move(paragraph));
  }

  void Open(std::string heading) {
    // The section is there from now on, so a heading with no steps under it is kept.
    sections_.push_back({std::move(heading), {}});
    open_ = true;
  }

  void Close() { open_ = false; }

 private:
  std::vector<DirectionSection>& sections_;
  bool open_ = false;
};

// text without the dots or ellipsis a shortened name ends with, in lower case.
std::string Comparable(std::string_view text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  // Dots and ellipses may follow one another, so both are stripped until neither is left. The
  // ellipsis is three bytes in UTF-8, hence the 3.
  while (text.ends_with("\xE2\x80\xA6")) {  // …
    text.remove_suffix(3);
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  }
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

// Whether a step's name says nothing its text does not: empty, the text, or its beginning.
bool NameRepeatsText(const std::string& name, const std::string& text) {
  const std::string shortName = Comparable(name);
  // The name "Mix the flour..." becomes "mix the flour", which begins the text "Mix the flour and
  // sugar.", so it would only be said twice.
  return shortName.empty() || Comparable(text).starts_with(shortName);
}

// Walks the directions in order and feeds them to directions: strings as paragraphs, arrays member
// by member, objects as a section, a plain list of steps or a single step.
void AddInstructions(const Json& value, Directions& directions, int depth) {
  if (depth > kMaxDepth) return;
  if (value.is_string()) {
    for (std::string& paragraph : TextParagraphs(value.get_ref<const std::string&>(), true)) {
      directions.Add(std::move(paragraph));
    }
  } else if (value.is_array()) {
    for (const Json& each : value) AddInstructions(each, directions, depth + 1);
  } else if (value.is_object()) {
    const Json* steps = Member(value, "itemListElement");
    const std::string name = FirstLine(Member(value, "name"));
    // A list with a name is taken for a section even without the type, so its name becomes a
    // heading. A HowToStep with a list of its own is excepted, or each such step would start a new
    // section.
    if (IsType(value, "HowToSection") ||
        (steps != nullptr && !name.empty() && !IsType(value, "HowToStep"))) {
      directions.Open(name);
      if (steps != nullptr) AddInstructions(*steps, directions, depth + 1);
      if (const Json* text = Member(value, "text")) AddInstructions(*text, directions, depth + 1);
      // Steps that follow the section must not fall under its heading; the next Add starts an
      // unnamed section.
      directions.Close();
      return;
    }
    // What is left here is a list without a name, or a HowToStep made of smaller parts. Their
    // parts go to the section already open.
    if (steps != nullptr) {
      AddInstructions(*steps, directions, depth + 1);
      return;
    }
    std::vector<std::string> raw;
    if (const Json* text = Member(value, "text")) RawTexts(*text, raw, depth + 1);
    std::vector<std::string> paragraphs;
    for (const std::string& each : raw) {
      // One step is one paragraph however its text is broken into lines; its markup's
      // paragraphs and line breaks still break it.
      for (std::string& paragraph : TextParagraphs(each, false)) {
        paragraphs.push_back(std::move(paragraph));
      }
    }
    // Some steps have only a name; it then serves as the step's text.
    if (paragraphs.empty()) {
      if (!name.empty()) directions.Add(name);
      return;
    }
    // An empty name counts as repeating the text, so inside this block name has at least one
    // character and name.back() is valid.
    if (!NameRepeatsText(name, paragraphs.front())) {
      const char last = name.back();
      const bool ends = last == '.' || last == ':' || last == '!' || last == '?';
      // The name "Glaze" before "Brush with egg." gives "Glaze: Brush with egg."; a name that
      // already ends in one of the marks above gets only a space.
      paragraphs.front() = name + (ends ? " " : ": ") + paragraphs.front();
    }
    for (std::string& paragraph : paragraphs) directions.Add(std::move(paragraph));
  }
}

Recipe RecipeOf(const Json& node, const IdIndex& ids, std::string_view pageUrl) {
  Recipe recipe;
  recipe.title = FirstLine(Member(node, "name"));
  // The headline is a fallback, read only when the name gives no text.
  if (recipe.title.empty()) recipe.title = FirstLine(Member(node, "headline"));
  recipe.categories = CategoriesOf(Member(node, "recipeCategory"));
  recipe.yield = YieldOf(Member(node, "recipeYield"));
  if (recipe.yield.empty()) recipe.yield = YieldOf(Member(node, "yield"));
  recipe.prepTime = ReadableDuration(FirstLine(Member(node, "prepTime")));
  recipe.cookTime = ReadableDuration(FirstLine(Member(node, "cookTime")));
  recipe.totalTime = ReadableDuration(FirstLine(Member(node, "totalTime")));

  // The source is the authors' names followed by one address, joined with commas. The page's
  // address is used only when the recipe names none itself.
  std::vector<std::string> source;
  if (const Json* author = Member(node, "author")) AuthorNames(*author, ids, source, 0);
  std::string address = AddressOf(node);
  if (address.empty()) address = TextLine(pageUrl);
  if (!address.empty()) source.push_back(std::move(address));
  for (const std::string& part : source) {
    if (!recipe.source.empty()) recipe.source += ", ";
    recipe.source += part;
  }

  // What the recipe is based on counts only when there is no author and no address, pageUrl
  // included. With a page address given, this branch is therefore not reached.
  if (const Json* basedOn = Member(node, "isBasedOn"); basedOn != nullptr && source.empty()) {
    std::string text =
        basedOn->is_object() ? FirstLine(Member(*basedOn, "name")) : FirstLine(basedOn);
    if (!text.empty()) recipe.source = std::move(text);
  }

  // The ingredients under their headings, as this program's export writes them beside the flat
  // list; other programs read the flat list.
  if (const Json* groups = Member(node, "recipeIngredientGroups");
      groups != nullptr && groups->is_array()) {
    for (const Json& each : *groups) {
      if (!each.is_object()) continue;
      IngredientGroup group;
      group.heading = FirstLine(Member(each, "name"));
      if (const Json* items = Member(each, "recipeIngredient")) AddIngredients(*items, group, 0);
      // A heading without ingredients is kept; only a group with neither is dropped.
      if (!group.items.empty() || !group.heading.empty()) {
        recipe.ingredients.push_back(std::move(group));
      }
    }
  }
  const Json* ingredients = Member(node, "recipeIngredient");
  if (ingredients == nullptr) ingredients = Member(node, "ingredients");
  // The flat list repeats the ingredients of the groups, so it is read only if the groups gave
  // nothing. It becomes one group without a heading.
  if (ingredients != nullptr && recipe.ingredients.empty()) {
    IngredientGroup group;
    AddIngredients(*ingredients, group, 0);
    if (!group.items.empty()) recipe.ingredients.push_back(std::move(group));
  }
  if (const Json* instructions = Member(node, "recipeInstructions")) {
    Directions directions(recipe.directions);
    AddInstructions(*instructions, directions, 0);
  }
  std::vector<std::string> description;
  if (const Json* text = Member(node, "description")) RawTexts(*text, description, 0);
  for (const std::string& each : description) {
    for (std::string& paragraph : TextParagraphs(each, true)) {
      recipe.notes.push_back(std::move(paragraph));
    }
  }
  return recipe;
}

bool IsEmpty(const Recipe& recipe) {
  // Yield, times, notes and source do not count. The source in particular proves nothing, as
  // RecipeOf fills it from the page's address even for a node with no content.
  return recipe.title.empty() && recipe.ingredients.empty() && recipe.directions.empty();
}

void Collect(const Json& value, const IdIndex& ids, std::string_view pageUrl,
             std::vector<Recipe>& recipes, int depth) {
  if (depth > kMaxDepth) return;
  if (value.is_array()) {
    for (const Json& each : value) Collect(each, ids, pageUrl, recipes, depth + 1);
    return;
  }
  if (!value.is_object()) return;
  if (IsType(value, "Recipe")) {
    Recipe recipe = RecipeOf(value, ids, pageUrl);
    // The same recipe can be reached by more than one path, for example in a @graph and again as a
    // mainEntity. Whole recipes are compared, including those the caller had in the list before.
    if (!IsEmpty(recipe) && std::find(recipes.begin(), recipes.end(), recipe) == recipes.end()) {
      recipes.push_back(std::move(recipe));
    }
    // The walk does not go on inside a Recipe, so recipes nested in its members are not collected.
    return;
  }
  // Only these members are followed, in this order, which is also the order of the recipes found.
  for (const char* key : {"@graph", "mainEntity", "mainEntityOfPage", "itemListElement", "item"}) {
    if (const Json* member = Member(value, key)) Collect(*member, ids, pageUrl, recipes, depth + 1);
  }
}

// The unit words of a duration's letters.
const char* DurationUnit(char letter, bool inTime) {
  // Expects a capital letter. M is the one letter with two meanings: "P1M" is a month and "PT1M" a
  // minute, told apart by the T before it.
  switch (letter) {
    case 'Y':
      return "year";
    case 'M':
      return inTime ? "minute" : "month";
    case 'W':
      return "week";
    case 'D':
      return "day";
    case 'H':
      return "hour";
    case 'S':
      return "second";
    default:
      return nullptr;
  }
}

}  // namespace

std::string ReadableDuration(std::string_view duration) {
  std::string text = TextLine(duration);
  // A view into text, which must stay unchanged while rest is in use. It also lets every failure
  // below return text whole, however much has been read by then.
  std::string_view rest = text;
  if (rest.empty() || (rest.front() != 'P' && rest.front() != 'p')) return text;
  rest.remove_prefix(1);
  std::string out;
  bool inTime = false;
  bool any = false;
  while (!rest.empty()) {
    if (rest.front() == 'T' || rest.front() == 't') {
      // A second T means this is no duration, so the text is returned as it stands.
      if (inTime) return text;
      inTime = true;
      rest.remove_prefix(1);
      continue;
    }
    size_t length = 0;
    while (length < rest.size() && ((rest[length] >= '0' && rest[length] <= '9') ||
                                    rest[length] == '.' || rest[length] == ',')) {
      ++length;
    }
    // Each part needs a number and then a letter: "PTM" has no number and "PT15" no letter, and
    // both come back unchanged.
    if (length == 0 || length == rest.size()) return text;
    std::string number(rest.substr(0, length));
    std::replace(number.begin(), number.end(), ',', '.');
    // Clearing bit 0x20 makes an ASCII letter a capital: 'h' (0x68) becomes 'H' (0x48).
    const char* unit = DurationUnit(static_cast<char>(rest[length] & ~0x20), inTime);
    // Hours belong after the T, so "P2H" is returned as text.
    if (unit == nullptr || (!inTime && (rest[length] & ~0x20) == 'H')) return text;
    rest.remove_prefix(length + 1);
    // Set before zero parts are skipped, so "PT0S" counts as read and gives an empty result
    // instead of the raw text.
    any = true;
    // Leading zeros go ("05" is 5), and so does a zero part ("PT0H30M", "0.000S").
    while (number.size() > 1 && number[0] == '0' && number[1] != '.') number.erase(0, 1);
    if (number.find_first_not_of("0.") == number.npos) continue;
    // Zeros at the end go only after a decimal point, or 10 would become 1. "1.50" becomes "1.5",
    // and "2.0" becomes "2." and then "2".
    if (number.find('.') != number.npos) {
      while (number.back() == '0') number.pop_back();
      if (number.back() == '.') number.pop_back();
    }
    if (!out.empty()) out += ' ';
    // Only exactly 1 is singular: "PT1H0.5M" gives "1 hour 0.5 minutes".
    out += number + ' ' + unit + (number == "1" ? "" : "s");
  }
  // "P" or "PT" alone has no parts and is returned as text.
  return any ? out : text;
}

void CollectSchemaRecipes(const nlohmann::json& value, std::string_view pageUrl,
                          std::vector<Recipe>& recipes) {
  IdIndex ids;
  // The whole value is indexed before any recipe is read, because a reference may come earlier in
  // the document than the object it names.
  IndexIds(value, ids, 0);
  Collect(value, ids, pageUrl, recipes, 0);
}

std::vector<Recipe> ReadSchemaJson(std::string_view json, std::string& error) {
  std::vector<Recipe> recipes;
  const Json value = ParseLenientJson(json, error);
  // Text that cannot be parsed ends here, with the error left as ParseLenientJson set it.
  if (value.is_discarded()) return recipes;
  CollectSchemaRecipes(value, {}, recipes);
  // The list began empty in this function, so empty now means that the JSON was readable but gave
  // no recipe with content.
  if (recipes.empty()) error = "no recipe data in the JSON (no schema.org Recipe)";
  return recipes;
}

}  // namespace kc::recipe
