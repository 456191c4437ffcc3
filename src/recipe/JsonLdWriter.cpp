/*
 * Builds an ordered JSON object of schema.org terms from a Recipe, and turns times as people write
 * them into ISO 8601 durations. RecipeJsonLd fills the object field by field and passes the three
 * times through IsoDuration, leaving out a time that does not read as one. IsoDuration adds up
 * pairs of number and unit: ReadNumber gives the number in sixtieths, SecondsPer the unit in
 * seconds, and DurationOf writes the sum. The arithmetic is in whole numbers throughout, and
 * nothing is kept between calls.
 */
#include "recipe/JsonLdWriter.h"

#include <array>
#include <cctype>

#include "recipe/Ingredient.h"

namespace kc::recipe {

namespace {

using Json = nlohmann::ordered_json;

// std::tolower is undefined for negative values, which a plain char above 0x7F can have, hence the
// cast to unsigned char first.
char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The unit of a time word in seconds, or 0.
long SecondsPer(std::string word) {
  for (char& c : word) c = Lower(c);
  // One full stop comes off, so "min." matches "min". An empty word, as after a bare "20", matches
  // nothing and gives 0, which IsoDuration takes as a failure.
  if (!word.empty() && word.back() == '.') word.pop_back();
  struct Word {
    std::string_view name;
    long seconds;
  };
  static constexpr std::array kWords = {
      Word{"s", 1},       Word{"sec", 1},      Word{"secs", 1},     Word{"second", 1},
      Word{"seconds", 1}, Word{"m", 60},       Word{"min", 60},     Word{"mins", 60},
      Word{"minute", 60}, Word{"minutes", 60}, Word{"h", 3600},     Word{"hr", 3600},
      Word{"hrs", 3600},  Word{"hour", 3600},  Word{"hours", 3600}, Word{"d", 86400},
      Word{"day", 86400}, Word{"days", 86400},
  };
  for (const Word& w : kWords) {
    if (w.name == word) return w.seconds;
  }
  return 0;
}

// A number at the start of text (1, 1.5, 1/2, 1 1/2, ½, 1½) in sixtieths, and its length.
bool ReadNumber(std::string_view text, size_t& pos, long& sixtieths) {
  // pos and sixtieths are written only after the whole amount has been read, so a failed read
  // leaves both as they were.
  const size_t length = AmountLength(text.substr(pos));
  if (length == 0) return false;
  std::string_view number = text.substr(pos, length);
  // No ranges: "10-15 minutes" is no one duration.
  if (number.find('-') != number.npos || number.find(" to ") != number.npos ||
      number.find(" or ") != number.npos) {
    return false;
  }
  // The parts of a mixed number add up: "1 1/2" gives 60 for the 1 and 30 for the 1/2, 90 in all.
  // Sixtieths hold halves, thirds, quarters, fifths and tenths exactly.
  long total = 0;
  size_t i = 0;
  while (i < number.size()) {
    if (number[i] == ' ') {
      ++i;
      continue;
    }
    long whole = 0;
    size_t digits = 0;
    while (i < number.size() && IsDigit(number[i])) {
      whole = whole * 10 + (number[i] - '0');
      ++i;
      ++digits;
    }
    if (i < number.size() && number[i] == '/' && digits > 0) {
      long den = 0;
      for (++i; i < number.size() && IsDigit(number[i]); ++i) den = den * 10 + (number[i] - '0');
      // Only denominators that divide 60 come out as whole sixtieths, so "1/8" is refused rather
      // than rounded. The test for zero must come first, as it guards the remainder.
      if (den == 0 || 60 % den != 0) return false;
      total += whole * 60 / den;
    } else if (i < number.size() && (number[i] == '.' || number[i] == ',')) {
      long tenths = 0;
      ++i;
      if (i < number.size() && IsDigit(number[i])) tenths = number[i++] - '0';
      while (i < number.size() && IsDigit(number[i])) ++i;
      // A tenth is six sixtieths: "1.5" gives 60 + 5 * 6 = 90.
      total += whole * 60 + tenths * 6;
    } else {
      total += whole * 60;
      // A vulgar fraction character (two or three bytes) after the digits.
      static constexpr std::array<std::pair<std::string_view, long>, 7> kFractions = {{
          {"\u00bd", 30},
          {"\u00bc", 15},
          {"\u00be", 45},
          {"\u2153", 20},
          {"\u2154", 40},
          {"\u2159", 10},
          {"\u215a", 50},
      }};
      // Digits alone are a number, and so is a fraction character alone. With neither, i would not
      // move and the loop would never end, so that case returns false.
      bool found = digits > 0;
      for (const auto& [glyph, value] : kFractions) {
        if (number.substr(i).starts_with(glyph)) {
          total += value;
          i += glyph.size();
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
  }
  pos += length;
  sixtieths = total;
  return true;
}

// Writes days, then T and the time parts that are not zero: 5400 gives "PT1H30M", 90000 gives
// "P1DT1H", 86400 gives "P1D" without a T. Zero still needs one part and gives "PT0S".
std::string DurationOf(long seconds) {
  std::string out = "P";
  const long days = seconds / 86400;
  seconds %= 86400;
  if (days > 0) out += std::to_string(days) + "D";
  if (seconds > 0 || days == 0) {
    out += 'T';
    const long hours = seconds / 3600;
    const long minutes = seconds % 3600 / 60;
    const long rest = seconds % 60;
    if (hours > 0) out += std::to_string(hours) + "H";
    if (minutes > 0) out += std::to_string(minutes) + "M";
    if (rest > 0 || (hours == 0 && minutes == 0)) out += std::to_string(rest) + "S";
  }
  return out;
}

// Accepts text that is a duration already, so that IsoDuration can hand it back unchanged. number
// is true while digits wait for their letter: a letter without digits fails, and so do digits left
// over at the end. After the T the letters are H, M and S, before it Y, M, W and D.
bool IsIsoDuration(std::string_view text) {
  if (text.size() < 3 || text[0] != 'P') return false;
  bool time = false;
  bool number = false;
  bool any = false;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      number = true;
    } else if (c == 'T' && !time && !number) {
      time = true;
    } else if (number && (time ? std::string_view("HMS") : std::string_view("YMWD")).find(c) !=
                             std::string_view::npos) {
      number = false;
      any = true;
    } else {
      return false;
    }
  }
  return any && !number;
}

// Writes no key at all for a time that does not read as a duration, the empty string included.
void AddIfDuration(Json& json, const char* key, const std::string& time) {
  if (const auto duration = IsoDuration(time)) json[key] = *duration;
}

Json Steps(const std::vector<std::string>& paragraphs) {
  Json steps = Json::array();
  for (const std::string& paragraph : paragraphs) {
    // nlohmann::json reads a braced list of pairs that each start with a string as an object, so
    // each paragraph becomes one step object in the array.
    if (!paragraph.empty()) steps.push_back({{"@type", "HowToStep"}, {"text", paragraph}});
  }
  return steps;
}

}  // namespace

std::optional<std::string> IsoDuration(std::string_view time) {
  while (!time.empty() && time.front() == ' ') time.remove_prefix(1);
  while (!time.empty() && time.back() == ' ') time.remove_suffix(1);
  if (IsIsoDuration(time)) return std::string(time);
  long seconds = 0;
  size_t pos = 0;
  // Set once a pair has been read. It lets "and " stand only between pairs, and makes empty text
  // or commas alone give nullopt.
  bool any = false;
  while (pos < time.size()) {
    while (pos < time.size() && (time[pos] == ' ' || time[pos] == ',')) ++pos;
    if (pos < time.size() && any && time.substr(pos).starts_with("and ")) pos += 4;
    if (pos >= time.size()) break;
    long sixtieths = 0;
    if (!ReadNumber(time, pos, sixtieths)) return std::nullopt;
    while (pos < time.size() && time[pos] == ' ') ++pos;
    // The unit word ends at the first character that is not a letter, so "1h30m" splits into 1 h
    // and 30 m without spaces.
    size_t end = pos;
    while (end < time.size() && std::isalpha(static_cast<unsigned char>(time[end]))) ++end;
    if (end < time.size() && time[end] == '.') ++end;
    const long per = SecondsPer(std::string(time.substr(pos, end - pos)));
    if (per == 0) return std::nullopt;
    // Multiplying before dividing keeps the fraction: "1 1/2 hours" is 90 * 3600 / 60 = 5400
    // seconds.
    seconds += sixtieths * per / 60;
    pos = end;
    any = true;
  }
  if (!any) return std::nullopt;
  return DurationOf(seconds);
}

nlohmann::ordered_json RecipeJsonLd(const Recipe& recipe) {
  Json json = {{"@context", "https://schema.org"}, {"@type", "Recipe"}, {"name", recipe.title}};
  Json categories = Json::array();
  for (const std::string& category : recipe.categories) {
    if (!category.empty()) categories.push_back(category);
  }
  // categories is tested after its empty names were skipped, so a list of nothing but empty names
  // adds no key.
  if (!categories.empty()) json["recipeCategory"] = std::move(categories);
  if (!recipe.yield.empty()) json["recipeYield"] = recipe.yield;
  AddIfDuration(json, "prepTime", recipe.prepTime);
  AddIfDuration(json, "cookTime", recipe.cookTime);
  AddIfDuration(json, "totalTime", recipe.totalTime);
  if (!recipe.source.empty()) {
    if (recipe.source.starts_with("http://") || recipe.source.starts_with("https://")) {
      json["isBasedOn"] = recipe.source;
    } else {
      json["isBasedOn"] = {{"@type", "CreativeWork"}, {"name", recipe.source}};
    }
  }
  if (!recipe.notes.empty()) {
    std::string description;
    for (const std::string& note : recipe.notes) {
      if (!description.empty()) description += '\n';
      description += note;
    }
    json["description"] = std::move(description);
  }

  Json ingredients = Json::array();
  Json groups = Json::array();
  bool headings = false;
  for (const IngredientGroup& group : recipe.ingredients) {
    Json lines = Json::array();
    for (const Ingredient& ingredient : group.items) {
      std::string line = IngredientLine(ingredient);
      if (line.empty()) continue;
      // The line is copied here and moved on the next statement; in the other order this list
      // would get a moved-from string.
      ingredients.push_back(line);
      lines.push_back(std::move(line));
    }
    // One heading anywhere is enough for the grouped form to be written, and then the groups
    // without a heading are in it too, with an empty name, so that it holds the full list.
    headings = headings || !group.heading.empty();
    groups.push_back({{"name", group.heading}, {"recipeIngredient", std::move(lines)}});
  }
  json["recipeIngredient"] = std::move(ingredients);
  if (headings) json["recipeIngredientGroups"] = std::move(groups);

  Json instructions = Json::array();
  for (const DirectionSection& section : recipe.directions) {
    Json steps = Steps(section.paragraphs);
    // Steps of a section without a heading go straight into the instructions, so plain steps and
    // HowToSection objects can stand side by side in the recipe's order.
    if (section.heading.empty()) {
      for (Json& step : steps) instructions.push_back(std::move(step));
    } else {
      instructions.push_back({{"@type", "HowToSection"},
                              {"name", section.heading},
                              {"itemListElement", std::move(steps)}});
    }
  }
  json["recipeInstructions"] = std::move(instructions);
  return json;
}

}  // namespace kc::recipe
