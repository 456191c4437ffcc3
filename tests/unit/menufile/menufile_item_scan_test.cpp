// The item reader's byte kernels (menufile/ItemScan.h): every width gives what the plain bytes
// give, and the reader over them what the item by item reading gives, on the lines where the
// check of common lines decides: quotes next to a CR or an LF inside a value, CR LF inside
// quotes, lines of two bytes, control bytes, and the checked pattern falling across a 64-byte
// word and across a block.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "menufile/ItemReader.h"
#include "menufile/ItemScan.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

using namespace std::string_literals;
using itemscan::Width;

constexpr size_t kBlock = ItemReader::kBlockSize;
const Width kWidths[] = {Width::Avx512, Width::Avx2, Width::Sse2, Width::Plain};
const ItemReader::Marking kMarkings[] = {ItemReader::Marking::Widest, ItemReader::Marking::Avx512,
                                         ItemReader::Marking::Avx2, ItemReader::Marking::Sse2,
                                         ItemReader::Marking::Plain};

std::string Line(const std::string& text) {
  return "\"" + text + "\"\r\n";
}

std::string Menu(const std::string& title, int lines) {
  std::string s = Line(title);
  for (int i = 0; i < lines; ++i) s += Line("step " + std::to_string(i) + ", then stir");
  return s + Line("**");
}

// The bytes with the kernels' padding behind them, which is not theirs: an LF right after the
// block and a terminator line there must never count.
std::vector<uint8_t> Padded(const std::string& bytes) {
  std::vector<uint8_t> b(bytes.begin(), bytes.end());
  for (size_t i = 0; i < itemscan::kPadding; ++i) b.push_back("\n\"**\"\r"[i % 6]);
  return b;
}

struct Skip {
  bool done;
  size_t at;
  bool operator==(const Skip&) const = default;
};

Skip SkipWith(const std::vector<uint8_t>& padded, size_t size, size_t at, Width width) {
  const bool done = itemscan::SkipCommonLines(padded.data(), size, at, width);
  return {done, at};
}

// The lines from `at` read the plain way: where the first terminator line ends when every line
// up to it is common; otherwise the start of the last quoted line reached, where the item by
// item reading goes on.
Skip ExpectedSkip(const std::string& bytes, size_t at) {
  size_t lastStart = at;
  while (at < bytes.size() && bytes[at] == '"') {
    const size_t close = bytes.find('"', at + 1);
    if (close == std::string::npos || close + 2 >= bytes.size()) break;
    const std::string_view text(bytes.data() + at + 1, close - at - 1);
    bool common = bytes[close + 1] == '\r' && bytes[close + 2] == '\n';
    for (const char c : text) common = common && static_cast<unsigned char>(c) > 26;
    if (!common || text.size() > ItemReader::kMaxItem) break;
    if (text == "**") return {true, close + 3};
    at = close + 3;
    if (at < bytes.size() && bytes[at] == '"') lastStart = at;
  }
  return {false, lastStart};
}

TEST(ItemScan, EachWidthRunsWhereTheProcessorHasIt) {
  // A width is run as asked where the processor has it, else the next narrower one: so on a
  // machine with AVX-512BW these tests run every kernel.
  EXPECT_EQ(itemscan::Supported(Width::Plain), Width::Plain);
#if defined(__x86_64__)
  const bool bmi = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  const bool avx2 = __builtin_cpu_supports("avx2") && bmi;
  EXPECT_EQ(itemscan::Supported(Width::Sse2), Width::Sse2);
  EXPECT_EQ(itemscan::Supported(Width::Avx2), avx2 ? Width::Avx2 : Width::Sse2);
  const Width belowAvx512 = avx2 ? Width::Avx2 : Width::Sse2;
  EXPECT_EQ(itemscan::Supported(Width::Avx512),
            __builtin_cpu_supports("avx512bw") && bmi ? Width::Avx512 : belowAvx512);
#endif
}

TEST(ItemScan, EveryWidthSkipsAsThePlainBytesSay) {
  // Each case after a line of every length up to two words and a bit, so that its bytes fall at
  // every offset of a 64-byte word.
  const std::vector<std::string> cases = {
      Line("a") + Line("**"),
      Line("**"),
      Line("ab") + Line("**"),                   // a line of two bytes that is no terminator
      Line("*a") + Line("a*") + Line("**"),      // nor these
      Line("") + Line("**"),                     // an empty value
      Line("a\r\nb") + Line("**"),               // CR LF inside quotes
      "\"\r\n\"\r\n"s + Line("**"),              // a value of CR LF alone
      "\"a\r\"b\"\r\n"s + Line("**"),            // a quote right after a CR inside text
      "\"a\n\"\r\n"s + Line("**"),               // an LF right before a closing quote
      "\"a\"\r\n\"\r\n\"b\"\r\n"s + Line("**"),  // a quote both closing and opening
      Line("a\tb") + Line("**"),                 // a control byte inside text
      "\"a\0b\"\r\n"s + Line("**"),              // a zero byte
      "\"a\x1a\"\r\n"s + Line("**"),             // a Ctrl-Z
      "\"a\"\r\0\n"s + Line("**"),               // a zero byte inside CR LF
      "\"a\"\r\r\n"s + Line("**"),               // CR CR LF
      "\"a\"\n\r"s + Line("**"),                 // LF CR
      "\"a\",\"b\"\r\n"s + Line("**"),           // a comma
      "\"a\" \r\n"s + Line("**"),                // a space after the closing quote
      "\"a\"\r\nX\r\n"s + Line("**"),            // an unquoted line of one byte
      "\"a\"\r\nXY\r\n"s + Line("**"),           // and of two
      Line("a") + "\"**\"\r",                    // the terminator's LF missing
      Line("a") + "\"**\"\r\n\0"s,               // bytes after the terminator are not looked at
      Line("a") + Line("b"),                     // no terminator
      Line("a") + "\"b",                         // an open quote at the end
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    for (size_t lead = 0; lead < 140; ++lead) {
      const std::string bytes = Line(std::string(lead, 'x')) + cases[c];
      const std::vector<uint8_t> padded = Padded(bytes);
      const Skip expected = ExpectedSkip(bytes, 0);
      for (const Width width : kWidths) {
        const Skip got = SkipWith(padded, bytes.size(), 0, width);
        ASSERT_EQ(got.done, expected.done)
            << "case " << c << ", lead " << lead << ", width " << static_cast<int>(width);
        // Done: after the terminator's LF; otherwise at the start of the first line that is
        // not common, or of the last line in the block.
        ASSERT_EQ(got.at, expected.at) << "case " << c << ", lead " << lead;
        ASSERT_EQ(got, SkipWith(padded, bytes.size(), 0, Width::Plain))
            << "case " << c << ", lead " << lead << ", width " << static_cast<int>(width);
      }
    }
  }
}

TEST(ItemScan, TheBlockEndStopsTheRun) {
  // The block cut at every byte of a run: no width reads the bytes past the cut, and a stop is at
  // a line start within the cut.
  const std::string bytes = Menu("title", 6);
  for (size_t size = 1; size <= bytes.size(); ++size) {
    const std::vector<uint8_t> padded = Padded(bytes.substr(0, size));
    const Skip expected = ExpectedSkip(bytes.substr(0, size), 0);
    for (const Width width : kWidths) {
      const Skip got = SkipWith(padded, size, 0, width);
      ASSERT_EQ(got.done, expected.done) << "size " << size;
      ASSERT_EQ(got.done, size == bytes.size()) << "size " << size;
      ASSERT_EQ(got.at, expected.at) << "size " << size;
    }
  }
}

TEST(ItemScan, LongValuesAreLeftToTheItemReading) {
  // A value over the item limit is never passed; one well under it is.
  for (const size_t length : {size_t{200}, ItemReader::kMaxItem / 2, ItemReader::kMaxItem + 1,
                              ItemReader::kMaxItem + 100}) {
    const std::string bytes = Line("a") + Line(std::string(length, 'y')) + Line("**");
    const std::vector<uint8_t> padded = Padded(bytes);
    for (const Width width : kWidths) {
      const Skip got = SkipWith(padded, bytes.size(), 0, width);
      EXPECT_EQ(got.done, length <= ItemReader::kMaxItem) << "length " << length;
      if (!got.done) {
        EXPECT_EQ(got.at, Line("a").size()) << "length " << length;
      }
    }
  }
}

TEST(ItemScan, NextQuoteEndLooksAheadOnTheBlockOnly) {
  std::string bytes = std::string(300, 'a') + "\"";
  const std::vector<uint8_t> padded = Padded(bytes);
  for (const Width width : kWidths) {
    for (size_t from = 0; from < bytes.size(); ++from) {
      const size_t got = itemscan::NextQuoteEnd(padded.data(), bytes.size(), from, width);
      const size_t expected =
          bytes.size() - 1 - from < itemscan::kQuoteLookAhead ? bytes.size() - 1 : SIZE_MAX;
      ASSERT_EQ(got, expected) << "from " << from;
      // Cut before the quote: the padding's quotes are not the block's.
      ASSERT_EQ(itemscan::NextQuoteEnd(padded.data(), bytes.size() - 1, from, width), SIZE_MAX);
    }
    for (const char end : {'\0', '\x1a'}) {
      const std::string b = "abc"s + end + "\"";
      EXPECT_EQ(itemscan::NextQuoteEnd(Padded(b).data(), b.size(), 0, width), 3U);
    }
  }
}

// What a reading of the whole file saw, menu by menu: item by item, the title index's loop over
// SkipMenu, or mixed: of three menus, one read item by item, one skipped after its title, and
// one after its title and a line (the skip starting where other reads left the position), with
// SkipCommonMenu tried first where `common`.
struct Reading {
  std::vector<std::string> titles;
  std::vector<uint64_t> ends;
  std::vector<int> itemEnds;
  int error = 0;
  bool operator==(const Reading&) const = default;
};

enum class How : uint8_t { ItemByItem, Skip, Mixed, MixedCommon };

Reading ReadAll(const std::string& path, How how, ItemReader::Marking marking) {
  Reading r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  ItemReader items(ItemReader::Locking::HeldByCaller);
  items.SetMarking(marking);
  items.Start(fd);
  std::string item;
  try {
    for (size_t menu = 0; !items.AtEndOfData(); ++menu) {
      const size_t way = how == How::Skip ? 1 : how == How::ItemByItem ? 0 : menu % 3;
      if (way > 0) {
        r.titles.emplace_back(items.ReadItemView());
        std::string_view bytes;
        const bool common = how == How::MixedCommon && items.SkipCommonMenu(bytes);
        if (!common && (way == 1 || items.ReadItemView() != "**")) items.SkipMenu();
      } else {
        items.ReadItemInto(item);
        r.titles.push_back(item);
        do {
          items.ReadItemInto(item);
        } while (item != "**");
      }
      r.ends.push_back(items.Offset());
      r.itemEnds.push_back(static_cast<int>(items.LastItemEnd()));
    }
  } catch (const Error& e) {
    r.error = e.number;
  }
  items.Stop();
  ::close(fd);
  return r;
}

void ExpectReadAsItemByItem(const std::string& bytes, const std::string& what) {
  SCOPED_TRACE(what);
  test::TempDir dir;
  const std::string path = dir.Path() + "/menus";
  test::WriteFileBytes(path, bytes);
  const Reading plain = ReadAll(path, How::ItemByItem, ItemReader::Marking::Plain);
  for (const ItemReader::Marking marking : kMarkings) {
    for (const How how : {How::Skip, How::Mixed, How::MixedCommon}) {
      ASSERT_EQ(ReadAll(path, how, marking), plain)
          << "marking " << static_cast<int>(marking) << ", how " << static_cast<int>(how);
    }
  }
}

// Common menus up to exactly `size` bytes.
std::string Filler(size_t size) {
  std::string s;
  for (int m = 0; s.size() + 400 < size; ++m) s += Menu("filler " + std::to_string(m), 7);
  const size_t rest = size - s.size() - Line("pad").size() - Line("**").size() - 4;
  return s + Line("pad") + Line(std::string(rest, 'p')) + Line("**");
}

TEST(ItemScan, ReaderAcrossWordsAndBlocks) {
  const std::vector<std::string> pieces = {
      Line("ab") + Line("**"),
      "\"\r\n\"\r\n"s + Line("**"),
      "\"a\r\"b\"\r\n"s + Line("**"),
      "\"a\"\r\n\"\r\n\"b\"\r\n"s + Line("**"),
      Line("a\tb") + Line("**"),
      "\"a\"\r\0\n"s + Line("**"),
      "\"a\"\r\t\"**\"\r\n"s + Line("**"),
      "\"a\"\r\nX\r\n"s + Line("**"),
      Line("**"),
  };
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The piece at every offset of a word,
    for (size_t lead = 0; lead < 70; ++lead) {
      ExpectReadAsItemByItem(
          Menu("one", 2) + Line("t") + Line(std::string(lead, 'x')) + pieces[i] + Menu("two", 1),
          "piece " + std::to_string(i) + ", lead " + std::to_string(lead));
      if (HasFatalFailure()) return;
    }
    // and across the block's end.
    const std::string piece = Line("t") + pieces[i];
    for (size_t before = 0; before <= piece.size() + 2; ++before) {
      ExpectReadAsItemByItem(Filler(kBlock - before) + piece + Menu("after", 2),
                             "piece " + std::to_string(i) + ", " + std::to_string(before) +
                                 " bytes before the block's end");
      if (HasFatalFailure()) return;
    }
  }
}

TEST(ItemScan, TitleAndLinesOverTheBlock) {
  // A title, and a line, running over the block's end, and a menu of common lines only that
  // ends right at it.
  for (const size_t before :
       {size_t{1}, size_t{5}, size_t{40}, size_t{63}, size_t{64}, size_t{65}, size_t{100}}) {
    const std::string title = Line(std::string(120, 'T'));
    ExpectReadAsItemByItem(
        Filler(kBlock - before) + title + Line("x") + Line("**") + Menu("after", 1),
        "title, " + std::to_string(before) + " before");
    ExpectReadAsItemByItem(Filler(kBlock - before) + Line("t") + Line(std::string(150, 'L')) +
                               Line("**") + Menu("after", 1),
                           "line, " + std::to_string(before) + " before");
    if (HasFatalFailure()) return;
  }
  ExpectReadAsItemByItem(Filler(kBlock) + Menu("next", 3), "a menu ends with the block");
}

}  // namespace
}  // namespace kc
