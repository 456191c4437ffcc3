// An input read part by part gives what it gives read whole: the encoding judged over parts, and
// the recipes of Meal-Master and plain text files read recipe by recipe, also where a block of
// the file ends inside a recipe; what is or may be JSON or a web page is left to be read whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/Import.h"
#include "recipe/TextEncoding.h"
#include "support/TestSupport.h"

namespace kc::cli {
namespace {

using test::TempDir;
using test::WriteFileBytes;

using namespace std::string_literals;

// The text cut after every line feed, and after every `every`th one.
std::vector<std::string> Parts(const std::string& text, size_t every) {
  std::vector<std::string> parts;
  size_t start = 0;
  size_t feeds = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The count goes up only at a line feed, since the && skips it for other bytes. With every =
    // 2, "a\nb\nc\n" becomes "a\nb\n" and "c\n". The feed stays at the end of its part, so the
    // parts joined together give the text back byte for byte.
    if (text[i] == '\n' && ++feeds % every == 0) {
      parts.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  // What follows the last cut becomes a part of its own, as in NoLastLineEnd, where no line feed
  // ends the text. An empty text gives no parts at all.
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

// Texts of each encoding the judgement tells apart, and bytes it scores at the edges of lines.
const struct {
  const char* name;
  // A letter that is also a hex digit has to be written as an escape when it follows one: in
  // "\xA9e" the e would be taken into the escape, so the Utf8 row spells it \x65.
  std::string bytes;
  std::string_view encoding;  // what the judgement gives
} kEncodings[] = {
    {"Ascii", "Tea\nSteep\n", recipe::kUtf8},
    {"Utf8", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65\n\xC2\xBD cup\n", recipe::kUtf8},
    {"Utf8WithMark", "\xEF\xBB\xBFTea\n\xEF\xBB\xBFSteep\n", recipe::kUtf8},
    {"TwoMarks", "\xEF\xBB\xBF\xEF\xBB\xBFTea\n", recipe::kUtf8},
    {"Cp437", "\xC9\xCD\xCD\xBB\n\xBA Tea \xBA\n1\xAB cups\n\x82t\x82\n", recipe::kCodePage437},
    {"Windows1252", "\x93Quoted\x94 tea\ndon\x92t stir\n\x96 a dash \x96\n50\xB0\n",
     recipe::kWindows1252},
    {"ScoredAtLineStarts", "\x93Start\n\x94\nend\x85\n\xAB\n", recipe::kCodePage437},
    {"Mixed", "Cr\xC3\xA8me \xC3\xA9t\xC3\xA9 \xC3\xA0\n caf\xE9\n", recipe::kWindows1252},
    {"Controls", "a\x14\nb\x1a\nc\r\nd\re\n", recipe::kUtf8},
    {"NoLastLineEnd", "x\n\xE9t\xE9", recipe::kWindows1252},
};

// The parts are gone through twice: the judge must have been given all of them before its decision
// counts for any, and only then is each decoded under that one decision.
TEST(EncodingJudge, PartsJudgeAndDecodeAsTheWhole) {
  for (const auto& c : kEncodings) {
    const recipe::DecodedText whole = recipe::DecodeImportBytes(c.bytes);
    EXPECT_EQ(whole.encoding, c.encoding) << c.name;
    // 1000 is more than the line feeds in any of the texts, so that round hands the judge the
    // whole text as a single part.
    for (const size_t every : {size_t{1}, size_t{2}, size_t{1000}}) {
      SCOPED_TRACE(std::string(c.name) + " every " + std::to_string(every));
      const std::vector<std::string> parts = Parts(c.bytes, every);
      recipe::EncodingJudge judge;
      // One part can mislead. At every = 1 the first part of Mixed is valid UTF-8 by itself, and
      // only the lone \xE9 in the second makes the text Windows-1252.
      for (const std::string& part : parts) judge.Add(part);
      EXPECT_EQ(judge.Decision(), whole.encoding);
      std::string decoded;
      // Only the first part is flagged as the start of the text. Utf8WithMark has a second mark in
      // front of "Steep", which at every = 1 opens a later part and must still decode as it does
      // in the middle of the whole text.
      for (size_t i = 0; i < parts.size(); ++i) decoded += judge.Decode(parts[i], i == 0);
      EXPECT_EQ(decoded, whole.utf8);
    }
  }
}

// The file at path read part by part: judged, and if so read.
struct Streamed {
  // While this is false the other members stay empty, so they say nothing about the input.
  bool judged = false;
  std::vector<recipe::Recipe> recipes;
  std::string error;
  std::string_view encoding;
};
// Judge comes first and decides whether Read may run at all. Read takes no descriptor of its own,
// so fd has to stay open until it has returned. Trouble with reading the file arrives in readError
// and fails the test here, while the import's own error is returned for the caller to compare.
Streamed ReadStreamed(const std::string& path, ImportFormat format) {
  Streamed result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  StreamedInput stream;
  std::string readError;
  result.judged = stream.Judge(fd, format, readError);
  EXPECT_EQ(readError, "");
  if (result.judged) {
    result.encoding = stream.Encoding();
    result.error =
        stream.Read([&](const recipe::Recipe& r) { result.recipes.push_back(r); }, readError);
    EXPECT_EQ(readError, "");
  }
  ::close(fd);
  return result;
}

// The name goes in unescaped, so it must hold no double quote or backslash. The step text has
// escaped quotes and a ] inside a string, which a search for the array's end must not take for the
// end.
std::string JsonRecipe(const std::string& name) {
  return "{\"@type\": \"Recipe\", \"name\": \"" + name +
         "\", \"recipeYield\": \"4\", \"recipeIngredient\": [\"1 cup water\", \"2 tea bags\"], "
         "\"recipeInstructions\": [{\"@type\": \"HowToStep\", \"text\": \"Boil \\\"hard\\\" ]\"}]}";
}

// The header is passed without its line end. The closing line is MMMMM whichever header is used,
// also for the one made of dashes.
std::string MealMasterRecipe(const std::string& title, const std::string& header) {
  return header + "\r\n\r\n      Title: " + title +
         "\r\n Categories: Soups, Quick\r\n      Yield: 4 servings\r\n\r\n"
         "      1 c  Water                              2 ts Salt\r\n"
         "  1 1/2 lb  Potatoes, diced\r\n"
         "MMMMM-----SAUCE-----\r\n      2 tb Butter\r\n\r\n"
         "  Boil the water, add the potatoes.\r\n  Simmer until soft.\r\n\r\n"
         "  NOTES: keeps a day.\r\n\r\nMMMMM\r\n";
}

// Enough recipes to fill several of the 1 MiB blocks the file is read in.
std::string Repeated(const std::string& one, size_t bytes) {
  // Whole copies are added until the size is reached, so the last may run past it and no recipe is
  // cut short. The text to repeat must not be empty, or the loop would not end.
  std::string text;
  while (text.size() < bytes) text += one;
  return text;
}

TEST(StreamedInput, GivesTheRecipesOfTheWholeText) {
  const std::string mm =
      MealMasterRecipe("Potato soup", "MMMMM----- Recipe via Meal-Master (tm) v8.05");
  const std::string dashes =
      MealMasterRecipe("Leek soup", "---------- Recipe via Meal-Master (tm) v8.02");
  // Three recipes: an empty line ends Tea, and a line of only blanks and a tab ends Toast. Rice
  // has lone CRs for line ends.
  const std::string plain =
      "Tea\n1 cup water\nSteep well\n\nToast\n2 slices bread\n  \t\nRice\rBoil\r\r";
  struct Case {
    const char* name;
    std::string bytes;
    ImportFormat format;
    // For repeated texts this is copies times recipes per copy: plain with "\r\n" is 66 bytes,
    // 2300000 bytes take 34849 copies, and three recipes in each make 104547. A change to the
    // sample texts therefore changes these figures. Equal JSON recipes count once: JsonArray holds
    // seven, but Tea and Toast come twice, which leaves 5.
    size_t recipes;  // what the whole reading gives
  } cases[] = {
      {"MealMaster", mm + "between recipes\r\n" + dashes + mm, ImportFormat::Auto, 3},
      {"MealMasterBlocks", Repeated(mm + "junk line\r\n" + dashes, 2700000), ImportFormat::Auto,
       7618},
      {"MealMasterCp437",
       Repeated("MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n"
                "      Title: Caf\x82 \xAB cake\r\n\r\n"
                "      1 c  Flour\r\n\r\n  Bake at 180\xF8.\r\nMMMMM\r\n",
                1500000),
       ImportFormat::Auto, 12500},
      {"MealMasterMarkAndCtrlZ", "\xEF\xBB\xBF" + mm + "\x1a" + mm, ImportFormat::Auto, 2},
      {"MealMasterMarkedLaterHeader", mm + "\xEF\xBB\xBF" + dashes, ImportFormat::Auto, 1},
      {"MealMasterAfterText", "Some words first\nand more\n" + mm, ImportFormat::Auto, 1},
      {"MealMasterNamed", Repeated(mm, 1100000), ImportFormat::MealMaster, 3143},
      {"MealMasterNamedNoHeader", plain, ImportFormat::MealMaster, 0},
      {"MealMasterNamedWithPageTag", "<html>\n" + mm, ImportFormat::MealMaster, 1},
      {"Plain", plain, ImportFormat::Auto, 3},
      {"PlainBlocks", Repeated(plain + "\r\n", 2300000), ImportFormat::Auto, 104547},
      {"PlainNamed", Repeated(plain + "\n", 1200000), ImportFormat::Text, 55386},
      {"PlainWindows1252", "\x93Tea\x94\nSteep\n\nCaf\xE9\nStir\n", ImportFormat::Auto, 2},
      {"PlainMarkAfterBlank", "Tea\n\n\xEF\xBB\xBFToast\nBread\n", ImportFormat::Auto, 2},
      {"JsonArray",
       "\xEF\xBB\xBF\n[" + JsonRecipe("Tea") + ",\r\n " + JsonRecipe("Toast") + ", " +
           JsonRecipe("Tea") + ", [" + JsonRecipe("Rice") + ", " + JsonRecipe("Toast") +
           "], {\"@type\": \"ItemList\", "
           "\"itemListElement\": [{\"@type\": \"ListItem\", \"item\": " +
           JsonRecipe("Jam") + "}]}, {\"name\": \"not a recipe\"}, " + JsonRecipe("Caf\xE9") +
           "]\n",
       ImportFormat::Auto, 5},
      {"JsonArrayBlocks",
       "[" + Repeated(JsonRecipe("Tea") + ",\n" + JsonRecipe("Soup") + ",\n", 2200000) +
           JsonRecipe("Last") + "]",
       ImportFormat::Json, 3},
      {"JsonArrayEmpty", " [ ] ", ImportFormat::Auto, 0},
      {"JsonArrayNoRecipe", "[{\"name\": \"x\"}]", ImportFormat::Json, 0},
      {"Empty", "", ImportFormat::Auto, 0},
      {"OnlyBlank", "\n \n\t\n", ImportFormat::Text, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("input");
    WriteFileBytes(path, c.bytes);
    const ImportedInput whole = ReadImport(c.bytes, c.format);
    const Streamed streamed = ReadStreamed(path, c.format);
    // Stops the test here, as without a judgement there would be only empty results to compare.
    ASSERT_TRUE(streamed.judged);
    EXPECT_EQ(streamed.encoding, whole.encoding);
    EXPECT_EQ(streamed.error, whole.error);
    EXPECT_EQ(streamed.recipes.size(), whole.recipes.size());
    // Ties the whole reading to a fixed number; without it, two readings that both lost the same
    // recipes would still agree.
    EXPECT_EQ(whole.recipes.size(), c.recipes);
    EXPECT_TRUE(streamed.recipes == whole.recipes);
  }
}

// Arrays of plain recipes are streamed in the test above, so each array here differs by one thing:
// an @id, a comment, a trailing comma, an open end or too many levels. The format counts as well:
// the array in ArrayAsText would be streamed under Auto, and a page tag that is let through under
// MealMaster is refused under Text and Auto.
TEST(StreamedInput, LeavesJsonAndPagesToBeReadWhole) {
  const std::string mm =
      MealMasterRecipe("Potato soup", "MMMMM----- Recipe via Meal-Master (tm) v8.05");
  const struct {
    const char* name;
    std::string bytes;
    ImportFormat format;
  } cases[] = {
      {"Object", "  {\"@type\": \"Recipe\", \"name\": \"Tea\"}", ImportFormat::Auto},
      {"ArrayWithIds", "[" + JsonRecipe("Tea") + ", {\"@id\": \"#a\", \"name\": \"x\"}]",
       ImportFormat::Auto},
      {"ArrayWithEscapedIds", "[{\"\\u0040id\": \"#a\", \"@type\": \"Recipe\"}]",
       ImportFormat::Auto},
      {"ArrayWithComment", "[" + JsonRecipe("Tea") + " // tea\n]", ImportFormat::Auto},
      {"ArrayWithTrailingComma", "[" + JsonRecipe("Tea") + ",]", ImportFormat::Auto},
      {"ArrayWithSemicolon", "[" + JsonRecipe("Tea") + "];", ImportFormat::Auto},
      {"ArrayOfStrings", "[\"Tea\"]", ImportFormat::Auto},
      {"ArrayNotJson", "[" + JsonRecipe("Tea") + ", {\"name\": }]", ImportFormat::Auto},
      {"ArrayOpen", "[" + JsonRecipe("Tea"), ImportFormat::Auto},
      {"ArrayTooDeep", "[" + std::string(151, '[') + std::string(151, ']') + "]",
       ImportFormat::Auto},
      {"ArrayAsText", "[" + JsonRecipe("Tea") + "]", ImportFormat::Text},
      {"JsonNamed", "Tea\nSteep\n", ImportFormat::Json},
      {"Page", "<!DOCTYPE html>\n<p>Tea</p>\n", ImportFormat::Auto},
      {"PageAfterFormFeed", "\f<div>Tea</div>\n", ImportFormat::Auto},
      {"TagInMealMaster", mm + "<BODY>\n", ImportFormat::Auto},
      {"TagInText", "Tea\n<head>\n", ImportFormat::Text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("input");
    WriteFileBytes(path, c.bytes);
    // Only the judgement is tested, since ReadStreamed reads no recipes once it is refused.
    EXPECT_FALSE(ReadStreamed(path, c.format).judged);
  }
}

}  // namespace
}  // namespace kc::cli
