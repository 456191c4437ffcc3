// search's scan of the file's bytes against the menus read one by one and matched with
// HoldsEvery: the same count, error, titles and matches, on damaged files, on generated files
// with every byte of the code page in their texts, and on words that the bytes between two items
// would complete.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/MenuReading.h"
#include "cli/SearchMatch.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "menufile/ItemReader.h"
#include "support/TestSupport.h"

namespace kc::cli {
namespace {

using namespace std::string_literals;

// What one search of a file yields, in a form both ways of searching can fill. The defaulted
// equality compares all four fields, so the two ways must agree on the total, the error, the menu
// numbers and the titles, in file order.
struct Seen {
  size_t count = 0;
  int error = 0;
  std::vector<size_t> matches;
  std::vector<std::string> titles;  // of the matches
  bool operator==(const Seen&) const = default;
};

// Prints a failed comparison. Titles are left out, so two results that print alike differ in their
// titles.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  out << "count " << s.count << ", error " << s.error << ", matches";
  for (const size_t m : s.matches) out << ' ' << m;
  return out;
}

// Each word must have a search form: the result is dereferenced without a check.
std::vector<std::u32string> Words(const std::vector<std::string>& utf8) {
  std::vector<std::u32string> words;
  for (const std::string& w : utf8) words.push_back(*SearchFormOfUtf8(w));
  return words;
}

// The reference result: each menu is read whole into memory and then matched. Count() after a
// successful Next() is the number of that menu, from 1; after the loop it is the total.
Seen ByStream(MenuFile& file, const std::vector<std::u32string>& words) {
  MenuMatcher matcher(words);
  Seen seen;
  MenuStream stream(file);
  Menu menu;
  while (stream.Next(menu)) {
    if (!matcher.HoldsEvery(menu)) continue;
    seen.matches.push_back(stream.Count());
    seen.titles.push_back(menu.title);
  }
  seen.count = stream.Count();
  seen.error = stream.ErrorNumber();
  return seen;
}

// Mirrors ByStream step by step, but the scan decides on the match itself and the title is asked
// for only when Matches() is true.
Seen ByScan(MenuFile& file, const std::vector<std::u32string>& words) {
  MenuMatcher matcher(words);
  Seen seen;
  SearchScan scan(file, matcher);
  while (scan.Next()) {
    if (!scan.Matches()) continue;
    seen.matches.push_back(scan.Count());
    seen.titles.push_back(scan.Title());
  }
  seen.count = scan.Count();
  seen.error = scan.ErrorNumber();
  return seen;
}

// Writes bytes as a menu file and searches it both ways for each word list. A word list must not
// be empty, as the trace names its first word.
void ExpectSameSearch(const std::string& bytes, const std::vector<std::vector<std::string>>& words,
                      const std::string& what) {
  test::TempDir dir;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(dir.File(MenuFile::kFileName), std::ios::binary) << bytes;
  MenuFile file(dir.Path());
  for (const auto& w : words) {
    SCOPED_TRACE(what + ", words " + w.front());
    // ASSERT leaves only this function, so a caller that should stop as well has to ask
    // HasFatalFailure().
    ASSERT_EQ(ByScan(file, Words(w)), ByStream(file, Words(w)));
  }
}

std::string Line(const std::string& text) {
  return "\"" + text + "\"\r\n";
}

TEST(SearchScan, WordsTheItemSeparatorsWouldComplete) {
  // In the file's bytes a quote, CR and LF stand between two lines; no word is found across them,
  // nor in a quote that is no part of a text.
  const std::string bytes = Line("Rice") + Line("pot") + Line("ato") + Line("a,b") + Line("**") +
                            Line("Tea") + Line("steep") + Line("**");
  // Both menus are counted without an error though neither matches: a search reads to the end of
  // the file whatever it finds.
  const Seen none = {2, 0, {}, {}};
  test::TempDir dir;
  std::ofstream(dir.File(MenuFile::kFileName), std::ios::binary) << bytes;
  MenuFile file(dir.Path());
  // "potato" would match if "pot" and "ato" were joined; the others contain a quote or line end
  // that belongs to the file's layout, not to a text.
  for (const char* w : {"pot\"", "\"ato", "pot\"\r\n\"ato", "rice\"", "\"**", "potato", "p\"\r"}) {
    EXPECT_EQ(ByScan(file, Words({w})), none) << w;
    EXPECT_EQ(ByStream(file, Words({w})), none) << w;
  }
  const Seen first = {2, 0, {1}, {"Rice"}};
  // The counterpart: each half is found within its own line, a comma inside a text is matched, and
  // RICE finds the title in other case.
  for (const char* w : {"ato", "a,b", "RICE", "pot"})
    EXPECT_EQ(ByScan(file, Words({w})), first) << w;
  // The words may lie in different items of one menu, here a line and the title, in either order.
  EXPECT_EQ(ByScan(file, Words({"steep", "tea"})), (Seen{2, 0, {2}, {"Tea"}}));
  // Each word occurs in the file, but in different menus, so no menu holds both.
  EXPECT_EQ(ByScan(file, Words({"steep", "rice"})), none);
}

TEST(SearchScan, DamagedFilesAsTheStreamReadsThem) {
  // Byte 0x8A is è in code page 437; the words below ask for it both as è and as a plain e.
  const std::string good = Line(
                               "Cr\x8a"
                               "me") +
                           Line("1 c rice") + Line("**");
  // No outcome is written down for these files, only that both ways agree. Where an intact menu
  // follows the damage, its number and title also show whether both resume at the same place.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty", ""},
      {"one", good},
      {"no terminator", good + Line("Half") + Line("a rice line")},
      {"title alone", good + Line("Rice only")},
      {"ctrl-z in a line", good + Line("Cut") +
                               "\"ri\x1a"
                               "ce\"\r\n" +
                               good},
      {"zero byte in a word", good + Line("Z") + "\"ri\0ce\"\r\n"s + Line("**") + good},
      {"unquoted lines", good + "Plain, rice\r\nmore\r\n\"**\"\r\n" + good},
      {"lone LF in an unquoted word", good + "T\r\nri\nce\r\n\"**\"\r\n"},
      {"space after a quote", good + Line("T") + "\"rice\" \r\n\"**\"\r\n" + good},
      {"line over the limit",
       good + Line("T") + Line(std::string(ItemReader::kMaxItem + 1, 'r')) + Line("**") + good},
      {"terminator spaced", good + Line("T") + " \"**\"\r\n" + good},
  };
  const std::vector<std::vector<std::string>> words = {
      {"rice"}, {"creme"}, {"rice", "creme"}, {"r"}, {"cut"}, {"e"}, {"\xC3\xA8"}};
  for (const auto& [what, bytes] : files) ExpectSameSearch(bytes, words, what);
}

TEST(SearchScan, GeneratedFilesWithEveryByte) {
  // With a fixed seed, a failing round comes back on the next run with the same library.
  std::mt19937 random(1225);
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> kind(0, 99);
  std::uniform_int_distribution<int> length(0, 40);
  // Letters mostly, with any byte of the code page among them.
  auto text = [&] {
    std::string s(static_cast<size_t>(length(random)), ' ');
    for (char& c : s) {
      // Of 100 values, 70 give a to f, 10 give A to F and 20 give a byte from 1 to 255. So few
      // letters make short words such as "ab" turn up often.
      const int k = kind(random);
      c = k < 70   ? static_cast<char>('a' + k % 6)
          : k < 80 ? static_cast<char>('A' + k % 6)
                   : static_cast<char>(byte(random));
      // A quote or Ctrl-Z inside a text would change where items or the file end; CR and LF may
      // still occur.
      if (c == '"' || c == 0x1a) c = 'x';
    }
    return s;
  };
  // Words of letters, accented letters and folded pairs, one and two at a time.
  std::vector<std::vector<std::string>> words = {{"ab"}, {"CAB"},    {"\xC3\xA9"}, {"ss"},
                                                 {"ae"}, {"a", "f"}, {"fed", "b"}, {"1/2"}};
  // Every seventh byte of the upper half, 0x80, 0x87 and so on to 0xFE: 19 words.
  for (int b = 0x80; b < 0x100; b += 7)
    words.push_back({Cp437ToUtf8(std::string(1, static_cast<char>(b)))});
  for (int round = 0; round < 12; ++round) {
    std::string bytes;
    for (int m = 0; m < 300; ++m) {
      bytes += Line(text());
      for (int l = kind(random) % 8; l > 0; --l) {
        const int k = kind(random);
        // Of 100 lines, about 95 are quoted with CR LF, 3 are unquoted and 2 are quoted but end in
        // a lone LF.
        bytes += k < 95 ? Line(text()) : k < 98 ? text() + "\r\n" : "\"" + text() + "\"\n";
      }
      bytes += Line("**");
    }
    ExpectSameSearch(bytes, words, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST(SearchScan, MenusAcrossTheBlockBoundary) {
  // A matching menu placed so that the block boundary falls at each of its bytes.
  const std::string menu = Line("Soup") + Line("add cream") + Line("**");
  std::string filler;
  // Stops within 400 bytes of the block's end, which leaves room for the pad menu and keeps the
  // subtraction below from going under zero.
  for (int m = 0; filler.size() + 400 < ItemReader::kBlockSize; ++m) {
    filler += Line("Menu " + std::to_string(m)) + Line("stir well") + Line("**");
  }
  for (size_t before = 0; before <= menu.size(); ++before) {
    // The 17 bytes are the pad menu without its p's: 7 for the title line, 4 for the quotes and
    // line end around the p's, 6 for the terminator. The menu thus starts exactly `before` bytes
    // ahead of the boundary: at 0 it opens the new block, at 27, its full size, it ends the old
    // one.
    const size_t pad = ItemReader::kBlockSize - before - filler.size() - 17;
    const std::string bytes =
        filler + Line("Pad") + Line(std::string(pad, 'p')) + Line("**") + menu + menu;
    // Checks the arithmetic above, since a misplaced menu would let the test pass without touching
    // the boundary.
    ASSERT_EQ(bytes.substr(ItemReader::kBlockSize - before, 3), menu.substr(0, 3));
    ExpectSameSearch(bytes, {{"cream"}, {"soup"}}, "boundary " + std::to_string(before));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace kc::cli
