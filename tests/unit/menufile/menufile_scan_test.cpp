// The fast way over a menu's lines (SkipMenu's kernels over the block's bytes) against the plain
// reading, item by item until the terminator: on damaged files and on generated ones, with a block
// boundary at every offset around the first one. Titles, counts, errors, where each skip ends and
// how its last item ended must all be the same; so must the title index the menu file loads and
// the menus FindMenu finds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "core/Error.h"
#include "menufile/ItemReader.h"
#include "menufile/MenuFile.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

using test::TempDir;
using test::WriteFileBytes;
using namespace std::string_literals;

constexpr size_t kBlock = ItemReader::kBlockSize;

// What a reading of the whole file saw, menu by menu.
struct Reading {
  std::vector<std::string> titles;
  std::vector<long> skipEnds;  // the file offset after each menu's skip
  std::vector<int> itemEnds;   // LastItemEnd after each skip
  int error = 0;
  size_t count = 0;
  bool operator==(const Reading&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Reading& r) {
  out << "count " << r.count << ", error " << r.error << ", skips";
  for (size_t i = 0; i < r.skipEnds.size(); ++i) {
    out << ' ' << r.skipEnds[i] << '/' << r.itemEnds[i];
  }
  return out;
}

// The loop of the title index over an ItemReader; fast: SkipMenu, else item by item.
Reading ReadFile(const std::string& path, bool fast,
                 ItemReader::Marking marking = ItemReader::Marking::Widest) {
  Reading r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  ItemReader items(ItemReader::Locking::HeldByCaller);
  items.SetMarking(marking);
  items.Start(fd);
  std::string item;
  try {
    items.AtEndOfData();  // the first block, as the title index reads it
    for (;;) {
      ++r.count;
      if (fast) {
        r.titles.emplace_back(items.ReadItemView());
        items.SkipMenu();
      } else {
        items.ReadItemInto(item);
        r.titles.push_back(item);
        do {
          items.ReadItemInto(item);
        } while (item != "**");
      }
      r.skipEnds.push_back(static_cast<long>(::lseek(fd, 0, SEEK_CUR)) -
                           static_cast<long>(items.BufferedBytes()));
      r.itemEnds.push_back(static_cast<int>(items.LastItemEnd()));
      if (items.AtEndOfData()) break;
    }
  } catch (const Error& e) {
    r.error = e.number;
  }
  items.Stop();
  ::close(fd);
  return r;
}

// Compares both readings of bytes, then the menu file's own title index and FindMenu with them.
void ExpectSameReadings(const std::string& bytes, const std::string& what) {
  SCOPED_TRACE(what);
  TempDir dir;
  const std::string path = dir.Path() + "/" + std::string(MenuFile::kFileName);
  WriteFileBytes(path, bytes);
  const Reading plain = ReadFile(path, false);
  // Each way of scanning the blocks, as the machines without AVX-512, AVX2 or SSE2 scan them.
  for (const ItemReader::Marking marking :
       {ItemReader::Marking::Widest, ItemReader::Marking::Avx512, ItemReader::Marking::Avx2,
        ItemReader::Marking::Sse2, ItemReader::Marking::Plain}) {
    const Reading fast = ReadFile(path, true, marking);
    ASSERT_EQ(fast, plain) << "marking " << static_cast<int>(marking);
    ASSERT_EQ(fast.titles, plain.titles) << "marking " << static_cast<int>(marking);
  }

  MenuFile file(dir.Path());
  TitleIndex titles;
  double count = 0;
  int error = 0;
  try {
    file.LoadTitleIndex(titles, count);
  } catch (const Error& e) {
    error = e.number;
  }
  file.CloseAll();
  EXPECT_EQ(error, plain.error);
  ASSERT_EQ(static_cast<size_t>(count), plain.count);
  for (size_t i = 0; i < plain.titles.size(); ++i) {
    ASSERT_EQ(titles.Get(i + 1), plain.titles[i]) << "title " << i + 1;
  }
  // FindMenu of a few menus: what is read there is the same title.
  if (plain.error != 0) return;
  for (const size_t k : {size_t{2}, plain.count / 2 + 1, plain.count}) {
    if (k < 2 || k > plain.count) continue;
    ASSERT_TRUE(file.FindMenu(static_cast<double>(k))) << "menu " << k;
    EXPECT_EQ(file.ReadItem(), plain.titles[k - 1]) << "menu " << k;
    file.CloseAll();
  }
  // One past the last: found where the data ends.
  EXPECT_TRUE(file.FindMenu(static_cast<double>(plain.count + 1)));
  EXPECT_TRUE(file.AtEndOfData());
  file.CloseAll();
}

std::string Line(const std::string& text) {
  return "\"" + text + "\"\r\n";
}

std::string SimpleMenu(const std::string& title, int lines) {
  std::string s = Line(title);
  for (int i = 0; i < lines; ++i) s += Line("line " + std::to_string(i) + ", stir");
  return s + Line("**");
}

// Common menus up to exactly `size` bytes (size >= 64).
std::string Filler(size_t size) {
  std::string s;
  for (int m = 0; s.size() + 400 < size; ++m) s += SimpleMenu("filler " + std::to_string(m), 9);
  // A last menu whose one line makes up the rest: title line, padding line, terminator.
  const std::string title = Line("pad");
  const size_t rest = size - s.size() - title.size() - Line("**").size() - 4;
  return s + title + Line(std::string(rest, 'p')) + Line("**");
}

// The odd pieces real files have, each a few items; a menu ends after each.
const std::vector<std::string>& OddPieces() {
  static const std::vector<std::string> pieces = {
      "\"**\"\r\n",                           // a terminator alone
      "\"a\"\r\n\"**\" \r\n",                 // a space after the terminator's quote
      "\"a\"\r\n \"**\"\r\n",                 // a space before it
      "\"a\"\r\n**\r\n",                      // unquoted terminator
      "\"a\"\r\n\"**\",\"b\"\r\n\"**\"\r\n",  // a comma after it: the next item is a title
      "\"a\"\r\n\"*\"\r\n\"***\"\r\n\"**\"\r\n",
      "\"a\" x\r\n\"**\"\r\n",         // text after a closing quote
      "\"a\"  \r\n\"**\"\r\n",         // spaces after a closing quote
      "\"a\"\n\"**\"\r\n",             // a lone LF after a closing quote
      "\"a\"\r\"**\"\r\n",             // a lone CR after a closing quote
      "\"a\r\nb\"\r\n\"**\"\r\n",      // CR LF inside quotes
      "\"a\"\"b\"\r\n\"**\"\r\n",      // two quoted values back to back
      "\"a\"\r\n\"\"\r\n\"**\"\r\n",   // an empty value
      "unquoted, item\r\n\"**\"\r\n",  // unquoted items
      "\t\"**\"\r\n",                  // a tab, then a quoted terminator (unquoted rules)
      "\"a\0b\"\r\n\"**\"\r\n"s,       // a zero byte inside quotes
      "\"a\"\r\n\0\"**\"\r\n"s,        // a zero byte before the terminator
      "\"*\0*\"\r\n"s,                 // a terminator with a zero byte in it
      "\"a\"\r\n\"**\"\0\r\n"s,        // a zero byte after its quote
      "\"a\"\r\n\"**\"\r\0\n"s,        // a zero byte inside its CR LF
      "\"a\"\n\r\"**\"\r\n",           // LF CR
      "\"a\r\n\"**\"\r\n\"**\"\r\n",   // an opening quote with no closing one on the line
      "\"a\",\"b\",\"**\"\r\n",        // items by commas
      "x\n\ny\r\n\"**\"\r\n",          // lone LFs inside an unquoted item
      "\"a\"\rx\"**\"\r\n\"**\"\r\n",  // a CR, then an unquoted item holding "**"
      "\"a\"\r\r\"**\"\r\n",           // CR CR
  };
  return pieces;
}

TEST(MenuScan, OddPiecesReadAsItemByItem) {
  for (size_t i = 0; i < OddPieces().size(); ++i) {
    const std::string& piece = OddPieces()[i];
    ExpectSameReadings(SimpleMenu("one", 3) + Line("t") + piece + SimpleMenu("two", 2),
                       "piece " + std::to_string(i));
  }
}

TEST(MenuScan, EndsOfData) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"ctrl-z after a menu", SimpleMenu("a", 2) + "\x1a" + SimpleMenu("b", 1)},
      {"ctrl-z inside a line", SimpleMenu("a", 2) + "\"t\"\r\n\"li\x1ane\"\r\n\"**\"\r\n"},
      {"ctrl-z inside the terminator", SimpleMenu("a", 2) + "\"t\"\r\n\"*\x1a*\"\r\n"},
      {"no terminator", SimpleMenu("a", 2) + "\"t\"\r\n\"x\"\r\n"},
      {"open quote at the end", SimpleMenu("a", 2) + "\"t\"\r\n\"x"},
      {"no CR LF after the last terminator", SimpleMenu("a", 2) + "\"t\"\r\n\"**\""},
      {"CR only after the last terminator", SimpleMenu("a", 2) + "\"t\"\r\n\"**\"\r"},
      {"a line at the item limit",
       SimpleMenu("a", 1) + Line("t") + Line(std::string(ItemReader::kMaxItem, 'x')) + Line("**")},
      {"a line over the item limit", SimpleMenu("a", 1) + Line("t") +
                                         Line(std::string(ItemReader::kMaxItem + 1, 'x')) +
                                         Line("**")},
      {"a long line under the limit", SimpleMenu("a", 1) + Line("t") +
                                          Line(std::string(ItemReader::kMaxItem - 300, 'x')) +
                                          Line("**")},
  };
  for (const auto& [what, bytes] : cases) ExpectSameReadings(bytes, what);
}

TEST(MenuScan, EveryPieceAcrossTheBlockBoundary) {
  // Each odd piece, and a plain terminator line, placed so that the boundary falls at each of
  // its bytes and a little before and after.
  std::vector<std::string> pieces = OddPieces();
  pieces.push_back(Line("**"));
  pieces.push_back(Line("line") + Line("**"));
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string piece = Line("t") + pieces[i];
    for (size_t before = 0; before <= piece.size() + 8; ++before) {
      const std::string bytes = Filler(kBlock - before) + piece + SimpleMenu("after", 2);
      ExpectSameReadings(bytes, "piece " + std::to_string(i) + ", boundary " +
                                    std::to_string(before) + " bytes before its end");
      if (HasFatalFailure()) return;
    }
  }
}

// A seeded generator of menus with the odd patterns mixed among common lines.
std::string RandomFile(std::mt19937& random, size_t size) {
  std::uniform_int_distribution<int> kind(0, 99);
  std::uniform_int_distribution<int> length(0, 90);
  std::uniform_int_distribution<int> letter(0, 30);
  const std::string letters = "abcdefghijklmnopqrstuvwxyz ,\r\n*";
  auto text = [&] {
    std::string s(static_cast<size_t>(length(random)), ' ');
    for (char& c : s) c = letters[static_cast<size_t>(letter(random))];
    return s;
  };
  std::string s;
  while (s.size() < size) {
    const int k = kind(random);
    if (k < 70) {
      s += Line(text());
    } else if (k < 82) {
      s += Line("**");
    } else if (k < 90) {
      s += OddPieces()[static_cast<size_t>(k) % OddPieces().size()];
    } else if (k < 93) {
      s += text();  // unquoted, ended by whatever comes next
    } else if (k < 95) {
      s += '"';  // a stray quote
    } else if (k < 97) {
      s += k == 95 ? "\r"s : "\n"s;
    } else if (k < 98) {
      s += '\0';
    } else if (k < 99) {
      s += ' ';
    } else if (kind(random) < 3) {
      s += '\x1a';  // rare, as it ends the data
    }
  }
  return s;
}

TEST(MenuScan, GeneratedFilesReadAsItemByItem) {
  std::mt19937 random(20261225);
  for (int round = 0; round < 60; ++round) {
    ExpectSameReadings(RandomFile(random, 3000 + static_cast<size_t>(round) * 3000),
                       "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST(MenuScan, GeneratedPiecesAcrossTheBlockBoundary) {
  std::mt19937 random(7);
  for (size_t before = 0; before < 160; ++before) {
    const std::string bytes = Filler(kBlock - before) + RandomFile(random, 300);
    ExpectSameReadings(bytes, "boundary " + std::to_string(before) + " bytes before");
    if (HasFatalFailure()) return;
  }
}

TEST(MenuScan, CommonFileOverManyBlocks) {
  // Common menus only, over several blocks: the fast way ends every skip where the plain one does.
  std::string bytes;
  for (int m = 0; bytes.size() < 5 * kBlock; ++m) {
    bytes += SimpleMenu("menu " + std::to_string(m), m % 13);
  }
  ExpectSameReadings(bytes, "common");
}

}  // namespace
}  // namespace kc
