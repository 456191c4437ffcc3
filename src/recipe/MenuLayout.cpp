#include "recipe/MenuLayout.h"

#include <algorithm>
#include <array>
#include <optional>

#include "recipe/Ingredient.h"

namespace kc::recipe {

namespace {

constexpr size_t kAmountWidth = 7;
constexpr size_t kUnitWidth = 5;
constexpr size_t kTextColumn = kAmountWidth + 1 + kUnitWidth + 1;
// Where the rest of a long ingredient text goes on: under the text, two columns in, so that it
// never reads as an ingredient of its own.
constexpr size_t kIngredientGoOn = kTextColumn + 2;
constexpr size_t kHeaderGoOn = 2;
// A paragraph goes on indented, so that lines typed one under the other never read as one.
constexpr size_t kParagraphGoOn = 2;
// The narrowest text a line gets after an overlong amount and unit.
constexpr size_t kNarrowest = 16;
// A paragraph is indented by at most this many spaces to keep it from reading as a mark: from
// kTextColumn + 1 on it can be no ingredient line (its text would start with a space).
constexpr size_t kMostIndent = kTextColumn + 2;
constexpr std::string_view kNotesLine = "Notes:";
constexpr std::string_view kMenuEnd = "**";
constexpr std::array<std::string_view, 6> kFields = {"Categories", "Yield", "Source",
                                                     "Prep",       "Cook",  "Total"};
constexpr std::string_view kCategorySeparator = ", ";

size_t Columns(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The bytes of the first `columns` characters of text.
size_t BytesOfColumns(std::string_view text, size_t columns) {
  size_t pos = 0;
  for (size_t seen = 0; pos < text.size(); ++pos) {
    if ((static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) {
      if (seen == columns) break;
      ++seen;
    }
  }
  return pos;
}

std::string Spaces(size_t n) {
  return std::string(n, ' ');
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The text without spaces at its ends and with one space wherever there were more.
std::string SingleSpaced(std::string_view text) {
  text = Trim(text);
  bool doubled = false;
  for (size_t i = 1; i < text.size() && !doubled; ++i)
    doubled = text[i] == ' ' && text[i - 1] == ' ';
  if (!doubled) return std::string(text);  // the common case
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != ' ' || out.back() != ' ') out += c;
  }
  return out;
}

size_t LeadingSpaces(std::string_view text) {
  return std::min(text.find_first_not_of(' '), text.size());
}

// The width left for text after a prefix of that many columns.
size_t WidthAfter(size_t prefix) {
  return prefix + kNarrowest > kLayoutWidth ? kNarrowest : kLayoutWidth - prefix;
}

size_t ParagraphWidth(size_t indent) {
  return kLayoutWidth - std::min(indent, kLayoutWidth - kNarrowest);
}

// --- Marks ----------------------------------------------------------------------------------

struct HeaderField {
  size_t index;  // in kFields
  std::string_view value;
};

// A header field of kFields[from] or a later one: "Yield: 4 servings".
std::optional<HeaderField> ReadHeaderField(std::string_view line, size_t from) {
  for (size_t i = from; i < kFields.size(); ++i) {
    const std::string_view name = kFields[i];
    if (line.size() > name.size() + 2 && line.starts_with(name) &&
        line.substr(name.size(), 2) == ": " && line[name.size() + 2] != ' ') {
      return HeaderField{i, line.substr(name.size() + 2)};
    }
  }
  return std::nullopt;
}

// The heading inside "-- heading --" (ingredient groups) or "== heading ==" (direction sections).
std::optional<std::string_view> ReadHeading(std::string_view line, std::string_view mark) {
  const std::string open = std::string(mark) + ' ';
  const std::string close = ' ' + std::string(mark);
  if (line.size() < open.size() + close.size() + 1 || !line.starts_with(open) ||
      !line.ends_with(close)) {
    return std::nullopt;
  }
  const std::string_view inner = line.substr(open.size(), line.size() - open.size() - close.size());
  if (inner.front() == ' ' || inner.back() == ' ') return std::nullopt;
  return inner;
}

constexpr std::string_view kGroupMark = "--";
constexpr std::string_view kSectionMark = "==";

std::string Heading(std::string_view heading, std::string_view mark) {
  heading = heading.substr(0, BytesOfColumns(heading, kHeadingLimit));
  while (!heading.empty() && heading.back() == ' ') heading.remove_suffix(1);
  return std::string(mark) + ' ' + std::string(heading) + ' ' + std::string(mark);
}

// The ingredient line's prefix: the amount right-aligned in its columns, the unit left-aligned in
// its, each pushing the rest right when wider.
std::string IngredientPrefix(const Ingredient& ingredient) {
  const size_t amount = Columns(ingredient.amount);
  const size_t unit = Columns(ingredient.unit);
  std::string prefix = amount < kAmountWidth ? Spaces(kAmountWidth - amount) : std::string();
  prefix += ingredient.amount;
  prefix += ' ';
  prefix += ingredient.unit;
  if (unit < kUnitWidth) prefix += Spaces(kUnitWidth - unit);
  prefix += ' ';
  return prefix;
}

std::vector<std::string> IngredientLines(const Ingredient& ingredient) {
  std::string prefix = IngredientPrefix(ingredient);
  if (ingredient.text.empty()) {
    return {std::string(prefix.substr(0, prefix.find_last_not_of(' ') + 1))};
  }
  std::vector<std::string> lines =
      WrapText(ingredient.text, WidthAfter(Columns(prefix)), kLayoutWidth - kIngredientGoOn);
  lines.front().insert(0, prefix);
  for (size_t i = 1; i < lines.size(); ++i) lines[i].insert(0, Spaces(kIngredientGoOn));
  return lines;
}

// The first line of an ingredient read back: the ingredient with the text of this line, and the
// column its text starts in.
struct IngredientStart {
  Ingredient ingredient;
  size_t textColumn = 0;
};

std::optional<IngredientStart> ReadIngredientLine(std::string_view line) {
  IngredientStart out;
  size_t amountEnd = BytesOfColumns(line, kAmountWidth);
  if (!line.empty() && line.front() != ' ') {
    // An amount wider than its columns ends where the amount ends; amounts are single-spaced,
    // so it ends before the padding of an empty unit.
    const std::string_view head = line.substr(0, line.find("  "));
    const size_t length = AmountLength(head);
    if (Columns(head.substr(0, length)) > kAmountWidth) amountEnd = length;
  }
  out.ingredient.amount = Trim(line.substr(0, amountEnd));
  std::string_view rest = line.substr(amountEnd);
  if (rest.empty()) return out;
  if (rest.front() != ' ') return std::nullopt;
  rest.remove_prefix(1);
  if (Columns(rest) <= kUnitWidth) {
    out.ingredient.unit = Trim(rest);
    return out;
  }
  const size_t unitEnd = BytesOfColumns(rest, kUnitWidth);
  if (rest[unitEnd] == ' ') {
    out.ingredient.unit = Trim(rest.substr(0, unitEnd));
    rest.remove_prefix(unitEnd + 1);
  } else {
    // A unit wider than its columns: one word.
    const size_t space = std::min(rest.find(' '), rest.size());
    out.ingredient.unit = rest.substr(0, space);
    rest.remove_prefix(std::min(space + 1, rest.size()));
  }
  out.ingredient.text = rest;
  out.textColumn = Columns(line) - Columns(rest);
  return out;
}

// Whether the line is the first line of an ingredient as LayOutRecipe writes one, with an amount
// and a unit as cooks write them: what begins the ingredients after the header.
bool IsIngredientStart(std::string_view line) {
  const std::optional<IngredientStart> start = ReadIngredientLine(line);
  if (!start) return false;
  const Ingredient& ingredient = start->ingredient;
  if (ingredient.amount.empty() && ingredient.unit.empty() && ingredient.text.empty()) {
    return false;
  }
  if (!ingredient.amount.empty() && AmountLength(ingredient.amount) != ingredient.amount.size()) {
    return false;
  }
  if (!ingredient.unit.empty() && !IsUnit(ingredient.unit)) return false;
  if (ingredient.text.starts_with(' ')) return false;
  const std::vector<std::string> lines = IngredientLines(ingredient);
  return lines.size() == 1 && lines.front() == line;
}

// An ingredient as freehand reading sees one: an amount and a known unit.
bool IsFreehandIngredient(std::string_view line) {
  const Ingredient ingredient = ParseIngredient(line);
  return !ingredient.amount.empty() && !ingredient.unit.empty();
}

// Whether the first line of a paragraph would read as something else. Freehand reading trims the
// line, so an indented line is only checked for the marks of the layout.
bool ReadsAsMark(std::string_view line) {
  return ReadHeaderField(line, 0) || ReadHeading(line, kGroupMark) ||
         ReadHeading(line, kSectionMark) || line == kNotesLine || line == kMenuEnd ||
         IsIngredientStart(line) || (!line.starts_with(' ') && IsFreehandIngredient(line));
}

// A paragraph's lines: wrapped, going on indented, the first indented as far as it takes not to
// read as a mark.
std::vector<std::string> ParagraphLines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t indent = 0; indent <= kMostIndent; ++indent) {
    lines = WrapText(text, ParagraphWidth(indent), kLayoutWidth - kParagraphGoOn);
    lines.front().insert(0, Spaces(indent));
    if (!ReadsAsMark(lines.front())) break;
  }
  for (size_t i = 1; i < lines.size(); ++i) lines[i].insert(0, Spaces(kParagraphGoOn));
  return lines;
}

std::string JoinCategories(const std::vector<std::string>& categories) {
  std::string out;
  for (const std::string& category : categories) {
    if (category.empty()) continue;
    if (!out.empty()) out += kCategorySeparator;
    out += category;
  }
  return out;
}

std::vector<std::string> SplitCategories(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const size_t comma = text.find(kCategorySeparator);
    out.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + kCategorySeparator.size());
  }
}

// The recipe's text of header field kFields[index] (the categories aside).
std::string& FieldOf(Recipe& recipe, size_t index) {
  switch (index) {
    case 1:
      return recipe.yield;
    case 2:
      return recipe.source;
    case 3:
      return recipe.prepTime;
    case 4:
      return recipe.cookTime;
    default:
      return recipe.totalTime;
  }
}

void AppendBlock(std::vector<std::string>& lines, const std::vector<std::string>& block) {
  if (block.empty()) return;
  if (!lines.empty()) lines.emplace_back();
  lines.insert(lines.end(), block.begin(), block.end());
}

// --- Reading back ---------------------------------------------------------------------------

class LayoutReader {
 public:
  explicit LayoutReader(const std::vector<std::string>& lines) : lines_(lines) {}

  Recipe Read(std::string_view title) {
    recipe_.title = title;
    Header();
    Ingredients();
    DirectionsAndNotes();
    return std::move(recipe_);
  }

  // Whether the menu began in the layout: with a header that an empty line ends, or with
  // ingredients in the columns.
  bool BegunInLayout() const { return begunInLayout_; }

 private:
  bool More() const { return next_ < lines_.size(); }
  const std::string& Line() const { return lines_[next_]; }

  void Header() {
    size_t from = 0;
    bool any = false;
    while (More()) {
      const std::optional<HeaderField> field = ReadHeaderField(Line(), from);
      if (!field) break;
      const std::string_view name = kFields[field->index];
      std::vector<std::string> pieces{std::string(field->value)};
      for (++next_; More() && Line().starts_with(Spaces(kHeaderGoOn)); ++next_) {
        pieces.push_back(Line().substr(kHeaderGoOn));
      }
      std::string value =
          SingleSpaced(JoinText(pieces, WidthAfter(name.size() + 2), kLayoutWidth - kHeaderGoOn));
      if (field->index == 0) {
        recipe_.categories = SplitCategories(value);
      } else {
        FieldOf(recipe_, field->index) = std::move(value);
      }
      from = field->index + 1;
      any = true;
    }
    if (any && More() && Line().empty()) {
      ++next_;
      begunInLayout_ = true;
    }
  }

  void Ingredients() {
    if (!More() || !(ReadHeading(Line(), kGroupMark) || IsIngredientStart(Line()))) return;
    // A line of nothing but spaces (edited by hand) ends the ingredients as an empty one does:
    // it is no ingredient.
    for (; More() && !Trim(Line()).empty(); ++next_) {
      const std::string& line = Line();
      if (const auto heading = ReadHeading(line, kGroupMark)) {
        EndIngredient();
        recipe_.ingredients.push_back({SingleSpaced(*heading), {}});
        continue;
      }
      if (!pieces_.empty() && line.starts_with(Spaces(kIngredientGoOn))) {
        pieces_.push_back(line.substr(kIngredientGoOn));
        continue;
      }
      EndIngredient();
      // A line that does not begin with an amount in the columns (edited by hand) is all text.
      std::optional<IngredientStart> read = ReadIngredientLine(line);
      const bool amount =
          read && (read->ingredient.amount.empty() ||
                   AmountLength(read->ingredient.amount) == read->ingredient.amount.size());
      IngredientStart start =
          amount ? std::move(*read) : IngredientStart{{"", "", std::string(Trim(line))}, 0};
      if (recipe_.ingredients.empty()) recipe_.ingredients.emplace_back();
      start.ingredient.amount = SingleSpaced(start.ingredient.amount);
      start.ingredient.unit = SingleSpaced(start.ingredient.unit);
      recipe_.ingredients.back().items.push_back(std::move(start.ingredient));
      std::string& text = recipe_.ingredients.back().items.back().text;
      if (!text.empty()) {
        pieces_.push_back(std::move(text));
        textColumn_ = start.textColumn;
      }
    }
    EndIngredient();
    begunInLayout_ = true;
    if (More()) ++next_;
  }

  void EndIngredient() {
    if (pieces_.empty()) return;
    recipe_.ingredients.back().items.back().text =
        SingleSpaced(JoinText(pieces_, WidthAfter(textColumn_), kLayoutWidth - kIngredientGoOn));
    pieces_.clear();
  }

  void DirectionsAndNotes() {
    bool notes = false;
    while (More()) {
      const std::string& line = Line();
      // A line of nothing but spaces (edited by hand) is an empty line: no paragraph.
      if (Trim(line).empty()) {
        ++next_;
        continue;
      }
      if (!notes && line == kNotesLine) {
        notes = true;
        ++next_;
        continue;
      }
      if (const auto heading = ReadHeading(line, kSectionMark); heading && !notes) {
        recipe_.directions.push_back({SingleSpaced(*heading), {}});
        ++next_;
        continue;
      }
      const size_t indent = LeadingSpaces(line);
      std::vector<std::string> pieces{line.substr(indent)};
      for (++next_; More() && Line().starts_with(Spaces(kParagraphGoOn)); ++next_) {
        pieces.push_back(Line().substr(kParagraphGoOn));
      }
      std::string text =
          SingleSpaced(JoinText(pieces, ParagraphWidth(indent), kLayoutWidth - kParagraphGoOn));
      if (notes) {
        recipe_.notes.push_back(std::move(text));
      } else {
        if (recipe_.directions.empty()) recipe_.directions.emplace_back();
        recipe_.directions.back().paragraphs.push_back(std::move(text));
      }
    }
  }

  const std::vector<std::string>& lines_;
  size_t next_ = 0;
  bool begunInLayout_ = false;
  Recipe recipe_;
  std::vector<std::string> pieces_;  // the text of the ingredient being read, line by line
  size_t textColumn_ = 0;
};

}  // namespace

std::vector<std::string> WrapText(std::string_view text, size_t firstWidth, size_t width) {
  firstWidth = std::max<size_t>(firstWidth, 2);
  width = std::max<size_t>(width, 2);
  std::vector<std::string> lines;
  std::string line;
  size_t columns = 0;
  const auto lineWidth = [&] { return lines.empty() ? firstWidth : width; };
  bool first = true;
  for (size_t pos = 0;;) {
    const size_t end = std::min(text.find(' ', pos), text.size());
    std::string_view word = text.substr(pos, end - pos);
    size_t wordColumns = Columns(word);
    if (!first) {
      if (columns + 1 + wordColumns <= lineWidth()) {
        line += ' ';
        line += word;
        columns += 1 + wordColumns;
        word = {};
        wordColumns = 0;
      } else {
        // A full line would join the next without a space: the space starts the next line.
        const bool full = columns >= lineWidth();
        lines.push_back(std::move(line));
        line = full ? " " : "";
        columns = full ? 1 : 0;
      }
    }
    first = false;
    while (columns + wordColumns > lineWidth()) {
      const size_t take = lineWidth() - columns;
      const size_t bytes = BytesOfColumns(word, take);
      line += word.substr(0, bytes);
      lines.push_back(std::move(line));
      line.clear();
      columns = 0;
      word.remove_prefix(bytes);
      wordColumns -= take;
    }
    line += word;
    columns += wordColumns;
    if (end >= text.size()) break;
    pos = end + 1;
  }
  lines.push_back(std::move(line));
  return lines;
}

std::string JoinText(const std::vector<std::string>& pieces, size_t firstWidth, size_t width) {
  firstWidth = std::max<size_t>(firstWidth, 2);
  width = std::max<size_t>(width, 2);
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 && Columns(pieces[i - 1]) < (i == 1 ? firstWidth : width)) out += ' ';
    out += pieces[i];
  }
  return out;
}

namespace {

// Whether the recipe is nothing but steps of one line each that read as themselves, as a menu
// typed on the entry screen is: then they are its lines, one under the other, as they were typed
// (a menu typed freehand, exported and imported again, comes back as it was).
bool IsPlainSteps(const Recipe& recipe) {
  if (!recipe.categories.empty() || !recipe.yield.empty() || !recipe.source.empty() ||
      !recipe.prepTime.empty() || !recipe.cookTime.empty() || !recipe.totalTime.empty() ||
      !recipe.ingredients.empty() || !recipe.notes.empty() || recipe.directions.size() != 1 ||
      !recipe.directions.front().heading.empty()) {
    return false;
  }
  for (const std::string& paragraph : recipe.directions.front().paragraphs) {
    if (paragraph.empty() || Columns(paragraph) > kLayoutWidth ||
        SingleSpaced(paragraph) != paragraph || ReadsAsMark(paragraph)) {
      return false;
    }
  }
  return true;
}

}  // namespace

MenuText LayOutRecipe(const Recipe& recipe) {
  MenuText out{recipe.title, {}};
  if (IsPlainSteps(recipe)) {
    out.lines = recipe.directions.front().paragraphs;
    return out;
  }
  std::vector<std::string> header;
  const std::array<std::string, 6> values = {JoinCategories(recipe.categories),
                                             recipe.yield,
                                             recipe.source,
                                             recipe.prepTime,
                                             recipe.cookTime,
                                             recipe.totalTime};
  for (size_t i = 0; i < kFields.size(); ++i) {
    if (values[i].empty()) continue;
    const std::string name = std::string(kFields[i]) + ": ";
    std::vector<std::string> lines =
        WrapText(values[i], WidthAfter(name.size()), kLayoutWidth - kHeaderGoOn);
    header.push_back(name + lines.front());
    for (size_t k = 1; k < lines.size(); ++k) header.push_back(Spaces(kHeaderGoOn) + lines[k]);
  }
  AppendBlock(out.lines, header);

  std::vector<std::string> ingredients;
  for (const IngredientGroup& group : recipe.ingredients) {
    if (!group.heading.empty()) ingredients.push_back(Heading(group.heading, kGroupMark));
    for (const Ingredient& ingredient : group.items) {
      if (ingredient.amount.empty() && ingredient.unit.empty() && ingredient.text.empty()) continue;
      const std::vector<std::string> lines = IngredientLines(ingredient);
      ingredients.insert(ingredients.end(), lines.begin(), lines.end());
    }
  }
  AppendBlock(out.lines, ingredients);

  std::vector<std::string> directions;
  for (const DirectionSection& section : recipe.directions) {
    bool underHeading = false;
    if (!section.heading.empty()) {
      if (!directions.empty()) directions.emplace_back();
      directions.push_back(Heading(section.heading, kSectionMark));
      underHeading = true;
    }
    for (const std::string& paragraph : section.paragraphs) {
      if (paragraph.empty()) continue;
      if (!directions.empty() && !underHeading) directions.emplace_back();
      underHeading = false;
      const std::vector<std::string> lines = ParagraphLines(paragraph);
      directions.insert(directions.end(), lines.begin(), lines.end());
    }
  }
  AppendBlock(out.lines, directions);

  std::vector<std::string> notes;
  for (const std::string& note : recipe.notes) {
    if (note.empty()) continue;
    notes.emplace_back(notes.empty() ? kNotesLine : "");
    const std::vector<std::string> lines = ParagraphLines(note);
    notes.insert(notes.end(), lines.begin(), lines.end());
  }
  AppendBlock(out.lines, notes);
  return out;
}

Recipe ReadFreehandMenu(std::string_view title, const std::vector<std::string>& lines) {
  Recipe recipe;
  recipe.title = title;
  for (const std::string& line : lines) {
    const std::string text = SingleSpaced(line);
    if (text.empty()) continue;
    Ingredient ingredient = ParseIngredient(text);
    if (!ingredient.amount.empty() && !ingredient.unit.empty()) {
      if (recipe.ingredients.empty()) recipe.ingredients.emplace_back();
      recipe.ingredients.back().items.push_back(std::move(ingredient));
    } else {
      if (recipe.directions.empty()) recipe.directions.emplace_back();
      recipe.directions.back().paragraphs.emplace_back(text);
    }
  }
  return recipe;
}

Recipe ReadMenuLayout(std::string_view title, const std::vector<std::string>& lines) {
  LayoutReader reader(lines);
  Recipe recipe = reader.Read(title);
  if (reader.BegunInLayout() || LayOutRecipe(recipe).lines == lines) return recipe;
  return ReadFreehandMenu(title, lines);
}

bool IsLaidOut(const std::vector<std::string>& lines) {
  LayoutReader reader(lines);
  const Recipe recipe = reader.Read("");
  return reader.BegunInLayout() || LayOutRecipe(recipe).lines == lines;
}

std::optional<Ingredient> ReadIngredientColumns(std::string_view line) {
  const std::optional<IngredientStart> start = ReadIngredientLine(line);
  if (!start) return std::nullopt;
  const Ingredient& ingredient = start->ingredient;
  if (ingredient.amount.empty() || AmountLength(ingredient.amount) != ingredient.amount.size()) {
    return std::nullopt;
  }
  if (!ingredient.unit.empty() && !IsUnit(ingredient.unit)) return std::nullopt;
  if (IngredientColumns(ingredient) != line) return std::nullopt;
  return ingredient;
}

std::string IngredientColumns(const Ingredient& ingredient) {
  std::string line = IngredientPrefix(ingredient) + ingredient.text;
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

}  // namespace kc::recipe
