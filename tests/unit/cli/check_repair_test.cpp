// check finds every kind of damage a hand edit leaves in the menu file, and the mended copy reads
// back every menu while check finds nothing in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Check.h"
#include "cli/MenuReading.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "recipe/TextEncoding.h"
#include "support/TestSupport.h"

namespace kc::cli {

// Menus in failure messages: the texts with their control bytes and bytes above 127 in hex.
void PrintTo(const Menu& menu, std::ostream* os) {
  auto show = [&](const std::string& text) {
    *os << '"';
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b >= 0x7F) {
        static const char* const kHex = "0123456789ABCDEF";
        *os << "\\x" << kHex[b >> 4] << kHex[b & 15];
      } else {
        *os << c;
      }
    }
    *os << '"';
  };
  show(menu.title);
  *os << " [";
  for (size_t i = 0; i < menu.lines.size(); ++i) {
    const std::string& line = menu.lines[i];
    if (i == 3 && menu.lines.size() > 6) {
      *os << "... " << menu.lines.size() << " lines ..., ";
      i = menu.lines.size() - 2;
    }
    *os << (line.size() > 200 ? "(long) " : "");
    show(line.size() > 200 ? line.substr(0, 20) : line);
    *os << ", ";
  }
  *os << "]";
}

namespace {

using test::MenuBytes;
using test::TempDir;
using test::WriteFileBytes;

// The menus as the program's reader reads the bytes.
MenuList Read(const std::string& bytes) {
  TempDir dir;
  const std::string path = dir.File("KelvCook.Txt");
  WriteFileBytes(path, bytes);
  MenuFile file(".");
  file.UseExactPath(path);
  return ReadMenus(file);
}

std::vector<Finding> Check(const std::string& bytes) {
  return CheckMenuBytes(bytes, Read(bytes));
}

std::string Texts(const std::vector<Finding>& findings) {
  std::string all;
  for (const Finding& f : findings)
    all += "byte " + std::to_string(f.offset) + ": " + f.text + "\n";
  return all;
}

Menu M(std::string title, std::vector<std::string> lines) {
  return {std::move(title), std::move(lines)};
}

// Forty thousand bytes of words, one line too long for the reader.
std::string LongText() {
  std::string text;
  for (int i = 0; text.size() < 40000; ++i) {
    // Appended piece by piece: "..." + std::string(...) is, to GCC 12 at -O3, an overlapping
    // copy (-Wrestrict, GCC bug 105329).
    if (i != 0) text += ' ';
    text += "simmer";
    text += std::to_string(i % 97);
  }
  return text;
}

// The long text broken at spaces into lines of at most 76 bytes, greedily.
std::vector<std::string> Wrapped(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > 76) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  lines.push_back(line);
  return lines;
}

TEST(CheckRepair, EveryDamageIsFoundAndMended) {
  const std::string good = MenuBytes("A", {"x"});
  const std::string longText = LongText();
  std::vector<std::string> longLines = Wrapped(longText);
  struct Case {
    const char* name;
    std::string bytes;
    std::string finding;      // in what check reports
    std::string mend;         // in what the repair says it did
    std::vector<Menu> menus;  // what the repaired copy reads as
  };
  const std::vector<Case> cases = {
      {"open quote at the end",
       good + "\"B\"\r\n\"mix",
       "byte 21: a quoted text has no closing quote",
       "open quotes: 1 quoted text",
       {M("A", {"x"}), M("B", {"mix"})}},
      {"open quote after a line end",
       good + "\"B\"\r\n\"mix\r\n",
       "has no closing quote",
       "end lines: \"**\" added to 1 menu: 2 (\"B\")",
       {M("A", {"x"}), M("B", {"mix"})}},
      {"open quote on the end line",
       good + "\"B\"\r\n\"y\"\r\n\"**",
       "has no closing quote",
       "open quotes",
       {M("A", {"x"}), M("B", {"y"})}},
      {"stray quote in a quoted line",
       good + "\"B\"\r\n\"a \"b\" c\"\r\n\"**\"\r\n",
       "byte 21: a line with a stray double quote",
       "stray quotes: 1 line made one text",
       {M("A", {"x"}), M("B", {"a ''b'' c"})}},
      {"stray quote in an unquoted line",
       good + "\"B\"\r\nAdd 2\" pieces\r\n\"**\"\r\n",
       "a line with a stray double quote",
       "stray quotes",
       {M("A", {"x"}), M("B", {"Add 2'' pieces"})}},
      {"missing terminator",
       good + "\"B\"\r\n\"y\"\r\n",
       "the last menu, 2 (\"B\"), has no end line",
       "end lines: \"**\" added to 1 menu: 2 (\"B\")",
       {M("A", {"x"}), M("B", {"y"})}},
      {"blank lines at the end",
       good + "\r\n\r\n",
       "has no end line",
       "blank lines: ",
       {M("A", {"x"})}},
      {"LF only",
       "\"A\"\n\"x\"\n\"**\"\n" + good,
       "byte 3: a line ends in LF without CR (2 more",
       "line ends: 3 LF and 0 CR alone made CR LF (the first at byte 3)",
       {M("A", {"x"}), M("A", {"x"})}},
      {"CR only",
       "\"A\"\r\"x\"\r\"**\"\r",
       "byte 3: a line ends in CR without LF",
       "line ends: 0 LF and 3 CR alone",
       {M("A", {"x"})}},
      {"Ctrl-Z hiding data",
       good + "\x1A" + MenuBytes("B", {"y"}) + "\x1A" + MenuBytes("C", {}),
       "byte 16: a Ctrl-Z ends the data here",
       "Ctrl-Z: left out, the 28 bytes behind the one at byte 16 read again: 2 menus brought back",
       {M("A", {"x"}), M("B", {"y"}), M("C", {})}},
      {"Ctrl-Z hiding line ends",
       good + "\x1A\r\n",
       "a Ctrl-Z ends the data here",
       "0 menus brought back",
       {M("A", {"x"})}},
      {"a line over the item limit",
       good + "\"B\"\r\n\"" + longText + "\"\r\n\"**\"\r\n",
       "byte 21: menu 2 holds an item longer than 32767 bytes",
       "long lines: 1 line over 32767 bytes wrapped at spaces into " +
           std::to_string(longLines.size()) + " lines of at most 76",
       {M("A", {"x"}), M("B", longLines)}},
      {"UTF-8 text",
       good + "\"Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9"
              "e\"\r\n\"**\"\r\n",
       "byte 19: UTF-8 text (\"è\") (2 more like it)",
       "UTF-8 text: 1 line turned into code page 437",
       {M("A", {"x"}), M("Cr\x8Ame Br\x96l\x82"
                         "e",
                         {})}},
      {"Latin-1 text",
       good + "\"Cr\xE8me Br\xFBl\xE9"
              "e\"\r\n\"Jalape\xF1o\"\r\n\"**\"\r\n",
       "byte 19: Latin-1 or Windows-1252 text (\"è\") (3 more like it), not code page 437: an "
       "editor "
       "saved the file; the screens show \"Φ\"",
       "Latin-1 or Windows-1252 text: 2 lines turned into code page 437 (the first at byte 16)",
       {M("A", {"x"}), M("Cr\x8Ame Br\x96l\x82"
                         "e",
                         {"Jalape\xA4o"})}},
      {"Latin-1 beside Latin-1 letters",
       good + "\"M\xFCsli mit Cr\xE8me\"\r\n\"**\"\r\n",
       "Latin-1 or Windows-1252 text (\"ü\") (1 more like it)",
       "Latin-1 or Windows-1252 text",
       {M("A", {"x"}), M("M\x81sli mit Cr\x8Ame", {})}},
      {"Windows-1252 double quotes",
       good + "\"B\"\r\n\"Say \x93hi\x94 now\"\r\n\"**\"\r\n",
       "Latin-1 or Windows-1252 text (\"\u201C\")",
       "Latin-1 or Windows-1252 text: 1 line",
       {M("A", {"x"}), M("B", {"Say ''hi'' now"})}},
      {"a text that turns into the end line",
       good + "\"B\"\r\n\"\xDD\x87**\"\r\n\"**\"\r\n",
       "UTF-8 text",
       "UTF-8 text: 1 line turned into code page 437",
       {M("A", {"x"}), M("B", {"** "})}},
      {"a UTF-8 byte order mark",
       "\xEF\xBB\xBF" + good,
       "byte 0: a UTF-8 byte order mark starts the file",
       "byte order mark: left out",
       {M("A", {"x"})}},
      {"a byte order mark before UTF-8 text",
       "\xEF\xBB\xBF\"Cr\xC3\xA8me\"\n\"**\"\n",
       "a UTF-8 byte order mark starts the file",
       "byte order mark: left out",
       {M("Cr\x8Ame", {})}},
      {"Windows-1252 punctuation",
       good + "\"Don\x92t stir \x96 ever\"\r\n\"**\"\r\n",
       "Latin-1 or Windows-1252 text (\"’\")",
       "Latin-1 or Windows-1252 text: 1 line",
       {M("A", {"x"}), M("Don't stir - ever", {})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Finding> findings = Check(c.bytes);
    EXPECT_NE(Texts(findings).find(c.finding), std::string::npos) << Texts(findings);
    const Repair repair = RepairMenu(c.bytes);
    EXPECT_NE(Texts(repair.mends).find(c.mend), std::string::npos) << Texts(repair.mends);
    EXPECT_EQ(Texts(Check(repair.bytes)), "");
    const MenuList mended = Read(repair.bytes);
    EXPECT_EQ(mended.error, 0);
    EXPECT_EQ(mended.menus, c.menus);
    EXPECT_EQ(repair.menus, c.menus.size());
    EXPECT_EQ(RepairMenuBytes(repair.bytes), repair.bytes) << "a second repair changes the copy";
    // Made piece by piece from the bytes handed over one at a time, the same bytes and mends.
    std::string pieces;
    MenuByteRepair mending([&](std::string_view piece) { pieces += piece; });
    for (const char b : c.bytes) mending.Add(std::string_view(&b, 1));
    const RepairSummary summary = mending.Finish();
    EXPECT_EQ(pieces, repair.bytes);
    EXPECT_EQ(Texts(summary.mends), Texts(repair.mends));
    EXPECT_EQ(summary.menus, repair.menus);
  }
}

// Pieces of menu file with every kind of damage, for files put together at random.
std::vector<std::string> DamagedPieces() {
  const std::string longLine = "\"" + LongText() + "\"\r\n";
  return {
      MenuBytes("A", {"x"}),
      "\"B\"\r\n\"y\"\r\n\"**\"\r\n",
      "\"LF\"\n\"only\"\n\"**\"\n",
      "\"CR\"\r\"only\"\r\"**\"\r",
      "\"LF CR\"\n\r\"x\"\n\r\n\"**\"\r\n",
      "\"Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9"
      "e\"\r\n\"**\"\r\n",
      "\"Cr\xE8me\"\r\n\"Jalape\xF1o\"\r\n\"**\"\r\n",
      "\"a \"b\" c\"\r\nAdd 2\" pieces\r\n\"**\"\r\n",
      "  \"spaced\" , \"comma\",unquoted  \r\n\"**\"\r\n",
      std::string("\"NUL\0inside\"\r\n\0\0\"**\"\r\n", 22),
      "\"B\"\r\n" + longLine + "\"**\"\r\n",
      "\"Torn\"\r\n\"no end\"\r\n",
      "\"open",
      "\x1A",
      "\x1A\x1A",
      "\r\n\r\n",
  };
}

// The file put together from 1 to 8 random pieces, a byte order mark in front of some.
std::string RandomFile(std::mt19937& rng, const std::vector<std::string>& pieces, int round) {
  std::string bytes = round % 5 == 0 ? "\xEF\xBB\xBF" : "";
  const int count = std::uniform_int_distribution<int>(1, 8)(rng);
  for (int i = 0; i < count; ++i) {
    bytes += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
  }
  return bytes;
}

// check reads a file a block at a time: whatever the blocks' sizes, and wherever they cut an
// item, a line end (CR | LF), a UTF-8 character, the byte order mark or the data behind a
// Ctrl-Z, it finds what it finds in the bytes handed over whole. Files put together at random
// from pieces with every kind of damage, cut into blocks of random sizes.
TEST(CheckRepair, BlocksOfAnySizeFindWhatTheWholeBytesShow) {
  const std::vector<std::string> pieces = DamagedPieces();
  std::mt19937 rng(20261225);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string bytes = RandomFile(rng, pieces, round);
    const MenuList reading = Read(bytes);
    const std::string whole = Texts(CheckMenuBytes(bytes, reading));
    const size_t most = round % 2 == 0 ? 8 : 70000;
    MenuByteCheck check(EndOfReading(reading));
    for (size_t at = 0; at < bytes.size();) {
      const size_t size = std::uniform_int_distribution<size_t>(1, most)(rng);
      check.Add(std::string_view(bytes).substr(at, size));
      at += size;
    }
    EXPECT_EQ(Texts(check.Finish()), whole) << "of " << bytes.size() << " bytes";
  }
  // Byte by byte, over every piece alone.
  for (const std::string& piece : pieces) {
    const MenuList reading = Read(piece);
    MenuByteCheck check(EndOfReading(reading));
    for (const char c : piece) check.Add(std::string_view(&c, 1));
    EXPECT_EQ(Texts(check.Finish()), Texts(CheckMenuBytes(piece, reading))) << piece.size();
  }
}

// The repair reads a file a block at a time as well: wherever the blocks cut an item, a line
// end, the byte order mark or a run of Ctrl-Z bytes, the mended bytes, the mends and the count
// are those of the bytes handed over whole.
TEST(CheckRepair, BlocksOfAnySizeMendAsTheWholeBytes) {
  const std::vector<std::string> pieces = DamagedPieces();
  std::mt19937 rng(20261226);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string bytes = RandomFile(rng, pieces, round);
    const Repair whole = RepairMenu(bytes);
    const size_t most = round % 2 == 0 ? 8 : 70000;
    std::string mended;
    MenuByteRepair mending([&](std::string_view piece) { mended += piece; });
    for (size_t at = 0; at < bytes.size();) {
      const size_t size = std::uniform_int_distribution<size_t>(1, most)(rng);
      mending.Add(std::string_view(bytes).substr(at, size));
      at += size;
    }
    const RepairSummary summary = mending.Finish();
    EXPECT_EQ(mended, whole.bytes) << "of " << bytes.size() << " bytes";
    EXPECT_EQ(Texts(summary.mends), Texts(whole.mends));
    EXPECT_EQ(summary.menus, whole.menus);
  }
}

TEST(CheckRepair, AWellFormedFileIsLeftAsItIs) {
  const std::vector<std::string> files = {
      MenuBytes("Cr\x8Ame Br\x96l\x82"
                "e",
                {"Jalape\xA4o",
                 "20\xF8"
                 "C",
                 "M\x81sli, \xAB cup"}) +
          MenuBytes("Rice", {}),
      MenuBytes("A", {"x"}) + "\x1A\x1A",  // a Ctrl-Z at the very end hides nothing
      MenuBytes("Box", {"\xC9\xCD\xCD\xBB", "\xC8\xCD\xCD\xBC"}),
  };
  for (const std::string& bytes : files) {
    EXPECT_EQ(Texts(Check(bytes)), "");
    const Repair repair = RepairMenu(bytes);
    EXPECT_EQ(repair.bytes, bytes);
    EXPECT_TRUE(repair.mends.empty()) << Texts(repair.mends);
  }
}

// A CR inside quotes is part of the text for the program's reader; the repair keeps it so, where
// it mends the line ends around it.
TEST(CheckRepair, ACrInsideAQuotedTextStaysInTheText) {
  const std::string bytes = "\"A\"\r\n\"one\rtwo\"\r\n\"**\"\r\n";
  EXPECT_EQ(Texts(Check(bytes)), "");
  ASSERT_EQ(Read(bytes).menus, std::vector<Menu>{M("A", {"one\rtwo"})});
  const std::string lfOnly = "\"A\"\n\"one\rtwo\"\n\"**\"\n";
  const Repair repair = RepairMenu(lfOnly);
  EXPECT_EQ(repair.bytes, bytes);
  EXPECT_EQ(Read(repair.bytes).menus, Read(bytes).menus);
}

// --- Random damage to a valid file -------------------------------------------------------------

// Code page 437 words, some with letters above 127, one with a comma and one with a CR inside.
const std::vector<std::string> kWords = {"Cr\x8Ame",
                                         "Br\x96l\x82"
                                         "e",
                                         "Jalape\xA4o",
                                         "M\x81sli",
                                         "20\xF8"
                                         "C",
                                         "flour",
                                         "Mix,",
                                         "stir",
                                         "2",
                                         "cups",
                                         "salt",
                                         "one\rtwo",
                                         "a  b",
                                         "Bake"};

struct Generated {
  std::vector<Menu> menus;
};

std::string RandomText(std::mt19937& rng, bool allowCr) {
  std::string text;
  const int words = std::uniform_int_distribution<int>(1, 5)(rng);
  for (int i = 0; i < words; ++i) {
    std::string word;
    do {
      word = kWords[std::uniform_int_distribution<size_t>(0, kWords.size() - 1)(rng)];
    } while (!allowCr && word.find('\r') != std::string::npos);
    text += (i == 0 ? "" : " ") + word;
  }
  return text;
}

// Code page 437 text as an editor saves it in UTF-8 or in Latin-1 (every letter of kWords has a
// Latin-1 byte); control bytes stay as they are.
std::string AsEditorSaves(const std::string& cp437, bool latin1) {
  std::string out;
  for (const char c : cp437) {
    if (static_cast<unsigned char>(c) < 0x20) {
      out.push_back(c);
      continue;
    }
    const std::string utf8 = Cp437ToUtf8(std::string(1, c));
    if (!latin1) {
      out += utf8;
      continue;
    }
    size_t pos = 0;
    out.push_back(static_cast<char>(*NextUtf8(utf8, pos)));
  }
  return out;
}

// A text read from the damaged file and its form in the copy: the same bytes, or the code page
// form of its UTF-8 or Latin-1 reading, control bytes kept, as the repair converts.
bool SameOrConvertedText(const std::string& read, const std::string& mended) {
  if (read == mended) return true;
  std::string latin1;
  for (const char c : read) AppendUtf8(latin1, static_cast<unsigned char>(c));
  auto stored = [](const std::string& utf8) {
    std::string out;
    std::string piece;
    for (const char c : utf8 + '\x01') {
      if (static_cast<unsigned char>(c) >= 0x20) {
        piece.push_back(c);
        continue;
      }
      out += StoredText(piece).bytes + c;
      piece.clear();
    }
    out.pop_back();
    return out;
  };
  return stored(read) == mended || stored(latin1) == mended;
}

bool SameOrConverted(const Menu& read, const Menu& mended) {
  if (read.lines.size() != mended.lines.size()) return false;
  if (!SameOrConvertedText(read.title, mended.title)) return false;
  for (size_t i = 0; i < read.lines.size(); ++i) {
    if (!SameOrConvertedText(read.lines[i], mended.lines[i])) return false;
  }
  return true;
}

TEST(CheckRepair, RandomDamageToAValidFileIsMended) {
  std::mt19937 rng(20231225);
  auto chance = [&](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Menu> expected;
    const int count = std::uniform_int_distribution<int>(1, 4)(rng);
    const char* const ends[] = {"\r\n", "\n", "\r"};
    const std::string lineEnd =
        ends[chance(50) ? 0 : std::uniform_int_distribution<int>(1, 2)(rng)];
    bool damaged = lineEnd != "\r\n";
    std::string valid;
    std::string bytes;
    const bool wantCtrlZ = chance(20);
    for (int m = 0; m < count; ++m) {
      Menu menu{RandomText(rng, false), {}};
      const int lineCount = std::uniform_int_distribution<int>(0, 4)(rng);
      for (int l = 0; l < lineCount; ++l) menu.lines.push_back(RandomText(rng, true));
      valid += "\"" + menu.title + "\"\r\n";
      for (const std::string& line : menu.lines) valid += "\"" + line + "\"\r\n";
      valid += "\"**\"\r\n";

      Menu mended = menu;
      auto put = [&](const std::string& text, std::string& shown) {
        // The text as the damage leaves it, and what the repair makes of it.
        std::string out = text;
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        if (kind == 0) {
          out = AsEditorSaves(text, false);
        } else if (kind == 1) {
          // Latin-1 is told by its letters; a text whose bytes read as letters in code page 437
          // too ("M\xFCsli": ⁿ) is left as it is, so only recognisable texts are damaged here.
          const std::string latin1 = AsEditorSaves(text, true);
          if (recipe::DecodeImportBytes(latin1).encoding == recipe::kWindows1252) out = latin1;
        } else if (kind == 2 && text.find('\r') == std::string::npos) {
          // A quote right before a comma would make a line of two texts, which reads as such.
          size_t at = std::uniform_int_distribution<size_t>(0, text.size())(rng);
          while (at < text.size() && text[at] == ',') ++at;
          out.insert(at, "\"");
          shown.insert(at, "''");
        } else if (kind == 3 && &shown != &mended.title) {
          out = LongText();
          shown = "\x01";  // replaced by the wrapped lines below
        }
        damaged = damaged || out != text;
        return "\"" + out + "\"" + lineEnd;
      };
      bytes += put(menu.title, mended.title);
      for (std::string& line : mended.lines) bytes += put(line, line);
      std::vector<std::string> lines;
      for (const std::string& line : mended.lines) {
        if (line != "\x01") {
          lines.push_back(line);
          continue;
        }
        for (const std::string& piece : Wrapped(LongText())) lines.push_back(piece);
      }
      mended.lines = lines;
      expected.push_back(mended);
      bytes += "\"**\"" + lineEnd;
      if (wantCtrlZ && m + 1 < count && chance(50)) {
        bytes += "\x1A";
        damaged = true;
      }
    }
    ASSERT_EQ(Texts(Check(valid)), "") << "a valid file: " << valid;
    const int end = std::uniform_int_distribution<int>(0, 3)(rng);
    if (end == 1) {
      bytes.resize(bytes.size() - 4 - lineEnd.size());  // the terminator left off
      damaged = true;
    } else if (end == 2) {
      bytes.resize(bytes.size() - 1 - lineEnd.size());  // the end line's quote open
      damaged = true;
    } else if (end == 3) {
      bytes += lineEnd + lineEnd;  // blank lines at the end
      damaged = true;
    }
    if (damaged) {
      EXPECT_NE(Texts(Check(bytes)), "") << bytes;
    }
    const Repair repair = RepairMenu(bytes);
    EXPECT_EQ(Texts(Check(repair.bytes)), "");
    EXPECT_EQ(Read(repair.bytes).menus, expected);
    // Every whole menu the reader reads of the damaged file is in the copy, in order, with its
    // texts converted only where they were UTF-8 or Latin-1. (With LF-only line ends the reader
    // reads the lines as one, and a stray quote splits a line, so those menus are left out.)
    if (lineEnd == "\n") continue;
    const MenuList before = Read(bytes);
    const std::vector<Menu> after = Read(repair.bytes).menus;
    const size_t whole = before.error == 0 ? before.menus.size() : before.menus.size() - 1;
    size_t next = 0;
    for (size_t i = 0; i < whole; ++i) {
      const Menu& menu = before.menus[i];
      if (std::any_of(menu.lines.begin(), menu.lines.end(),
                      [](const std::string& l) { return l.find('"') != std::string::npos; }) ||
          menu.title.find('"') != std::string::npos) {
        continue;
      }
      while (next < after.size() && !SameOrConverted(menu, after[next])) ++next;
      EXPECT_LT(next, after.size())
          << "menu " << i + 1 << " of the damaged file is not in the copy";
    }
  }
}

}  // namespace
}  // namespace kc::cli
