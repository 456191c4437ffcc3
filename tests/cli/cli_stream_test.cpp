// The commands read the menu file menu by menu: the stream counts and stops exactly as the title
// index does over damaged files and gives each menu as the menu view reads it; search's byte
// table folds as the search form does; the export document written piece by piece is the one
// written whole; and the commands print what they printed when they read the whole file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Check.h"
#include "cli/Export.h"
#include "cli/MenuReading.h"
#include "cli/NumberedMenus.h"
#include "cli/SearchMatch.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/Error.h"
#include "recipe/JsonLdWriter.h"
#include "support/CommandRun.h"
#include "support/TestSupport.h"

namespace kc::cli {
namespace {

void WriteMenuFile(const test::TempDir& dir, const std::string& bytes) {
  std::ofstream(dir.File(MenuFile::kFileName), std::ios::binary) << bytes;
}

// Every menu read item by item with the menu file's own calls, as the commands read the file
// before they streamed it: the yardstick the stream is held to.
MenuList ReadItemByItem(MenuFile& file) {
  MenuList list;
  file.OpenForReading();
  for (;;) {
    Menu& menu = list.menus.emplace_back();
    try {
      menu.title = file.ReadItem();
      for (;;) {
        std::string line = file.ReadItem();
        if (line == "**") break;
        menu.lines.push_back(std::move(line));
      }
    } catch (const Error& e) {
      list.error = e.number;
      break;
    }
    if (file.AtEndOfData()) break;
  }
  file.CloseAll();
  return list;
}

std::string Lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += "\"" + text + "\"\r\n";
  return out;
}

struct Damaged {
  const char* name;
  std::string bytes;
};

std::vector<Damaged> DamagedFiles() {
  const std::string good = Lines({"Rice", "1 c rice", "2 c water", "Boil.", "**"});
  const std::string longer =
      Lines({"Stew", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "**"});
  const std::string shorter = Lines({"Tea", "Steep.", "**"});
  return {
      {"empty", ""},
      {"one menu", good},
      {"menus of changing length", longer + shorter + good + longer + Lines({"Bare", "**"})},
      {"no terminator at the end", good + Lines({"Half", "a line"})},
      {"a title alone at the end", good + Lines({"Title only"})},
      {"ctrl-z between menus", good + "\x1A" + good},
      {"ctrl-z after a title", good + "\"Cut\"\r\n\x1A" + good},
      {"ctrl-z inside a line", good + "\"Cut\"\r\n\"half\x1A line\"\r\n\"**\"\r\n"},
      {"line feeds only", "\"Rice\"\n\"boil\"\n\"**\"\n\"Tea\"\n\"**\"\n"},
      {"unquoted items and commas", "Rice,1 c rice,**\r\n\"Tea\",\"a, b\"\r\n\"**\"\r\n"},
      {"an open quote at the end", good + "\"Open\r\n\"line"},
      {"terminator without its line end", good + "\"Last\"\r\n\"**\""},
      {"blank lines behind the last menu", good + "\r\n\r\n"},
      {"zero bytes", good + std::string("\"Ze\0ro\"\r\n\"**\"\r\n", 14)},
      {"an item over the longest",
       good + "\"Long\"\r\n\"" + std::string(40000, 'x') + "\"\r\n" + Lines({"**"}) + good},
      {"only a terminator", Lines({"**"})},
      {"a title over the longest",
       good + "\"" + std::string(40000, 't') + "\"\r\n" + Lines({"**"})},
      {"an open title at the end", good + "\"Open title"},
  };
}

TEST(MenuStream, CountsAndStopsAsTheTitleIndexOverDamagedFiles) {
  for (const Damaged& damaged : DamagedFiles()) {
    SCOPED_TRACE(damaged.name);
    test::TempDir dir;
    WriteMenuFile(dir, damaged.bytes);
    MenuFile file(dir.Path());
    const TitleList titles = ReadTitles(file);
    const MenuList expected = ReadItemByItem(file);
    ASSERT_EQ(expected.menus.size(), titles.count);

    const CountedMenus counted = CountMenus(file);
    EXPECT_EQ(counted.count, titles.count);
    EXPECT_EQ(counted.error, titles.error);

    // The menus one by one, into one reused menu.
    MenuStream stream(file);
    Menu menu;
    std::vector<Menu> menus;
    while (stream.Next(menu)) {
      EXPECT_EQ(stream.Count(), menus.size() + 1);
      menus.push_back(menu);
    }
    EXPECT_FALSE(stream.Next(menu));
    EXPECT_EQ(stream.Count(), titles.count);
    EXPECT_EQ(stream.ErrorNumber(), titles.error);
    EXPECT_EQ(menus, expected.menus);

    // The titles alone, and a count that stops early.
    MenuStream titlesOnly(file);
    size_t seen = 0;
    while (titlesOnly.NextTitle()) {
      ++seen;
      EXPECT_EQ(titlesOnly.Title(), expected.menus[seen - 1].title);
    }
    EXPECT_EQ(seen, titles.count);
    EXPECT_EQ(titlesOnly.ErrorNumber(), titles.error);
    EXPECT_EQ(CountMenus(file, 1).count, 1U);

    const MenuList list = ReadMenus(file);
    EXPECT_EQ(list.menus, expected.menus);
    EXPECT_EQ(list.error, expected.error);
  }
}

TEST(MenuStream, NumberedMenusAreThoseTheMenuViewReads) {
  std::ostringstream out;
  std::ostringstream err;
  const CommandOutput output(out, err);
  for (const Damaged& damaged : DamagedFiles()) {
    SCOPED_TRACE(damaged.name);
    test::TempDir dir;
    WriteMenuFile(dir, damaged.bytes);
    MenuFile file(dir.Path());
    const size_t count = ReadTitles(file).count;
    std::vector<long long> numbers;
    for (size_t n = count; n >= 1; --n) numbers.push_back(static_cast<long long>(n));
    numbers.push_back(1);  // a number twice
    std::vector<FoundMenu> found;
    ASSERT_EQ(ReadNumbered(file, numbers, found, output), kExitDone);
    ASSERT_EQ(found.size(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
      const FoundMenu view = ReadMenu(file, static_cast<size_t>(numbers[i]));
      EXPECT_EQ(found[i].found, view.found) << numbers[i];
      EXPECT_EQ(found[i].menu, view.menu) << numbers[i];
      EXPECT_EQ(found[i].error, view.error) << numbers[i];
    }
  }
}

TEST(MenuStream, NumbersPastTheFileAreSaidWithItsCount) {
  test::TempDir dir;
  WriteMenuFile(dir, Lines({"A", "**", "B", "**", "C", "**"}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", "4"}, {"show", "0"}, {"show", "1", "9"}}) {
    std::vector<std::string> full = args;
    full.insert(full.end(), {"--file", dir.File(MenuFile::kFileName)});
    const test::CommandOutcome o = test::RunCommand(full);
    EXPECT_NE(o.status, 0);
    EXPECT_NE(o.err.find("(the file holds 3)"), std::string::npos) << o.err;
  }
}

// The search form of code page bytes, found in one text, as search compared them before the
// byte table.
bool FoundInForm(const std::string& text, const std::u32string& word) {
  return SearchFormOfCp437(text).find(word) != std::u32string::npos;
}

TEST(MenuMatcher, FoldsEveryByteAsTheSearchForm) {
  // Each character of the code page as a word, against each byte between two letters.
  std::vector<std::u32string> words;
  for (int b = 1; b < 256; ++b) {
    const std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(b)));
    words.push_back(*SearchFormOfUtf8(utf8));
  }
  for (const std::u32string& word : words) {
    MenuMatcher matcher({word});
    for (int b = 1; b < 256; ++b) {
      const std::string text = std::string("x") + static_cast<char>(b) + "Y";
      const Menu menu{"t", {text}};
      ASSERT_EQ(matcher.HoldsEvery(menu), FoundInForm(text, word) || FoundInForm("t", word))
          << "byte " << b;
    }
  }
}

TEST(MenuMatcher, WordsAsSearchTakesThem) {
  const Menu menu{Utf8ToCp437("Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9"
                              "e"),
                  {Utf8ToCp437("Stra\xC3\x9F"
                               "e FRIED"),
                   "pot", "ato", Utf8ToCp437("\xC3\x86gir")}};
  const struct {
    std::vector<std::string> words;
    bool holds;
  } cases[] = {
      {{"creme"}, true},
      {{"CR\xC3\x88ME", "brulee"}, true},
      {{"strasse"}, true},
      {{"stra\xC3\x9F"}, true},
      {{"fried", "creme"}, true},
      {{"fried", "baked"}, false},
      {{"creme"}, true},
      {{"cr\nEME"}, false},
      {{"crememe"}, false},
      {{"creme brulee"}, true},
      {{"potAto"}, false},  // not across two lines ("pot" then "ato")
      {{"ato"}, true},
      {{"\xC3\xA6gir"}, true},
      {{"\xE2\x82\xAC"}, false},  // a character no byte of the code page folds to
  };
  for (const auto& c : cases) {
    std::vector<std::u32string> words;
    for (const std::string& w : c.words) words.push_back(*SearchFormOfUtf8(w));
    MenuMatcher matcher(words);
    EXPECT_EQ(matcher.HoldsEvery(menu), c.holds) << c.words.front();
  }
}

std::vector<Menu> SomeMenus() {
  return {{"Rice", {"1 c rice", "2 c water", "Boil."}},
          {"Empty", {}},
          {Utf8ToCp437("Cr\xC3\xA8"
                       "me \"quoted\""),
           {"line\\with\tcontrol", "**x"}}};
}

TEST(ExportDocument, PiecesMakeTheWholeDocument) {
  for (const ExportFormat format :
       {ExportFormat::Text, ExportFormat::Markdown, ExportFormat::Json, ExportFormat::MealMaster}) {
    const std::vector<Menu> some = SomeMenus();
    for (size_t n = 0; n <= some.size(); ++n) {
      const std::vector<Menu> menus(some.begin(), some.begin() + static_cast<std::ptrdiff_t>(n));
      ExportDocument document(format);
      std::string pieces;
      for (const Menu& menu : menus) document.Add(menu, pieces);
      document.End(pieces);
      EXPECT_EQ(pieces, ExportMenus(menus, format));
      if (format == ExportFormat::Json) {
        // As the whole array's dump writes it.
        nlohmann::ordered_json all = nlohmann::ordered_json::array();
        for (const Menu& menu : menus) all.push_back(recipe::RecipeJsonLd(MenuRecipe(menu)));
        EXPECT_EQ(pieces, all.dump(2) + '\n');
      }
    }
  }
}

TEST(StreamingCommands, PrintWhatTheWholeFileGives) {
  test::TempDir dir;
  std::string bytes;
  std::vector<Menu> menus;
  for (int i = 1; i <= 12; ++i) {
    const Menu menu{"Menu " + std::to_string(i) + (i % 3 == 0 ? " rice" : ""),
                    {"line one", i % 2 == 0 ? "RICE and beans" : "plain"}};
    bytes += MenuFile::MenuBytes(menu.title, [&] {
      std::vector<std::string> lines = menu.lines;
      lines.emplace_back("**");
      return lines;
    }());
    menus.push_back(menu);
  }
  WriteMenuFile(dir, bytes + "\"Torn\"\r\n\"half");
  const std::string path = dir.File(MenuFile::kFileName);
  menus.push_back({"Torn", {"half"}});

  test::CommandOutcome o = test::RunCommand({"list", "--file", path});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.substr(0, 13), " 1  Menu 1\n 2");
  EXPECT_NE(o.out.find("\n13  Torn\n"), std::string::npos);
  EXPECT_NE(o.err.find("reads only into menu 13"), std::string::npos) << o.err;

  o = test::RunCommand({"search", "rice", "--file", path});
  EXPECT_EQ(o.out,
            " 2  Menu 2\n 3  Menu 3 rice\n 4  Menu 4\n 6  Menu 6 rice\n 8  Menu 8\n"
            " 9  Menu 9 rice\n10  Menu 10\n12  Menu 12 rice\n");
  EXPECT_NE(o.err.find("reads only into menu 13"), std::string::npos) << o.err;

  o = test::RunCommand({"export", "--format", "json", "--file", path});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, ExportMenus(menus, ExportFormat::Json));
  o = test::RunCommand({"export", "--format", "markdown", "--file", path, "12", "2", "12"});
  EXPECT_EQ(o.out, ExportMenus({menus[11], menus[1], menus[11]}, ExportFormat::Markdown));

  o = test::RunCommand({"show", "12", "--file", path});
  EXPECT_EQ(o.out, "Menu 12 rice\nline one\nRICE and beans\n");
}

// check reads the file a block at a time and keeps little of what it has scanned; its findings
// are those of the bytes read whole, also where a finding's text quotes bytes of a block long
// gone and where the faults lie far apart.
TEST(StreamingCommands, CheckOfALargeFileFindsWhatTheWholeBytesShow) {
  std::string menu = Lines({"Soup", "a line of the soup, long enough to fill the file soon", "**"});
  std::string bytes;
  bytes.reserve(size_t{20} << 20);
  bytes += Lines({"Cr\xC3\xA8me", "UTF-8 near the start", "**"});
  while (bytes.size() < (size_t{9} << 20)) bytes += menu;
  bytes += "\"Stray \"quote\" here\"\r\n\"**\"\r\n";
  bytes += "\"LF only\"\n\"**\"\n";
  while (bytes.size() < (size_t{18} << 20)) bytes += menu;
  bytes += "\"Latin \xE9\"\r\n\"**\"\r\n\"Torn\"\r\n\"no end\"\r\n\x1A\"Behind\"\r\n";
  test::TempDir dir;
  WriteMenuFile(dir, bytes);
  const std::string path = dir.File(MenuFile::kFileName);
  MenuFile file(dir.Path());
  const std::vector<Finding> findings = CheckMenuBytes(bytes, ReadMenus(file));
  ASSERT_GE(findings.size(), 5U);
  std::string expected;
  for (const Finding& finding : findings) {
    expected += path + ": byte " + std::to_string(finding.offset) + ": " + finding.text + "\n";
  }
  const test::CommandOutcome o = test::RunCommand({"check", "--file", path});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out.substr(0, expected.size()), expected);
  EXPECT_NE(o.out.find("has no end line"), std::string::npos) << o.out;
}

// Another program cuts the file shorter while check reads it (between two of its blocks): the
// check ends with a clean error that says so, never with a signal; bytes appended meanwhile are
// left for the next check, which finds what the bytes as they were at the start show.
TEST(StreamingCommands, AFileChangedWhileCheckReadsItEndsCleanly) {
  std::string bytes;
  while (bytes.size() < (size_t{3} << 20)) {
    bytes += Lines({"Soup", "a line of the soup, long enough to fill the file soon", "**"});
  }
  bytes += "\"Torn\"\r\n\"no end\"\r\n";
  test::TempDir dir;
  WriteMenuFile(dir, bytes);
  const std::string path = dir.File(MenuFile::kFileName);
  const test::CommandOutcome whole = test::RunCommand({"check", "--file", path});
  ASSERT_EQ(whole.status, 1);
  ASSERT_NE(whole.out.find("has no end line"), std::string::npos) << whole.out;
  const struct {
    const char* name;
    size_t cutTo;  // the size the file is cut to after the first block
  } cuts[] = {{"to half", bytes.size() / 2}, {"to nothing", 0}, {"by one byte", bytes.size() - 1}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.name);
    WriteMenuFile(dir, bytes);
    size_t blocks = 0;
    SetCheckBlockSeam([&](size_t) {
      if (blocks++ == 0) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut.cutTo)), 0);
      }
    });
    const test::CommandOutcome o = test::RunCommand({"check", "--file", path});
    SetCheckBlockSeam(nullptr);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(path + ": the file became shorter while it was checked"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_GE(blocks, 1U);
  }
  // Appended after the first block: what the file held at the start is checked.
  WriteMenuFile(dir, bytes);
  size_t blocks = 0;
  SetCheckBlockSeam([&](size_t) {
    if (blocks++ == 0) std::ofstream(path, std::ios::binary | std::ios::app) << "\"**\"\r\n";
  });
  const test::CommandOutcome o = test::RunCommand({"check", "--file", path});
  SetCheckBlockSeam(nullptr);
  EXPECT_GT(blocks, 4U);
  EXPECT_EQ(o.status, whole.status);
  EXPECT_EQ(o.out, whole.out);
}

// The same while check --repair reads the file for the mended copy (the check itself has read
// it whole before): a clean error, no mended copy, never a signal. With --in-place, wherever
// the cut falls among the rewrite's readings, the command ends with an error that says so, or
// with a mended file the check finds nothing in; the file is never replaced by a torn copy.
TEST(StreamingCommands, AFileCutShorterWhileRepairReadsItEndsCleanly) {
  std::string bytes;
  while (bytes.size() < (size_t{3} << 20)) {
    bytes += Lines({"Soup", "a line of the soup, long enough to fill the file soon", "**"});
  }
  bytes += "\"Torn\"\r\n\"no end\"\r\n";
  test::TempDir dir;
  const std::string path = dir.File(MenuFile::kFileName);
  const std::string repaired = path + ".repaired";
  // How many blocks one reading of the file takes.
  WriteMenuFile(dir, bytes);
  size_t perReading = 0;
  SetCheckBlockSeam([&](size_t) { ++perReading; });
  ASSERT_EQ(test::RunCommand({"check", "--file", path}).status, 1);
  SetCheckBlockSeam(nullptr);
  ASSERT_GT(perReading, 2U);

  const size_t cutTo = bytes.size() / 2;
  size_t blocks = 0;
  auto cutAtBlock = [&](size_t at) {
    blocks = 0;
    SetCheckBlockSeam([&, at](size_t) {
      if (++blocks == at) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cutTo)), 0);
      }
    });
  };
  WriteMenuFile(dir, bytes);
  cutAtBlock(perReading + 1);
  const test::CommandOutcome copy = test::RunCommand({"check", "--repair", "--file", path});
  SetCheckBlockSeam(nullptr);
  EXPECT_EQ(copy.status, 1);
  EXPECT_NE(copy.err.find(path + ": the file became shorter while it was read for its repair"),
            std::string::npos)
      << copy.err;
  EXPECT_NE(copy.err.find("no mended copy written"), std::string::npos) << copy.err;
  EXPECT_FALSE(test::FileExists(repaired));

  for (size_t reading = 1; reading <= 3; ++reading) {
    SCOPED_TRACE("cut in reading " + std::to_string(reading));
    ::unlink((path + "~").c_str());
    WriteMenuFile(dir, bytes);
    cutAtBlock(reading * perReading + 1);
    const test::CommandOutcome o =
        test::RunCommand({"check", "--repair", "--in-place", "--file", path});
    SetCheckBlockSeam(nullptr);
    const std::string now = test::ReadFileBytes(path);
    if (o.status == 0) {
      const test::CommandOutcome after = test::RunCommand({"check", "--file", path});
      EXPECT_EQ(after.status, 0) << after.out;
    } else {
      EXPECT_NE(o.err.find("became shorter"), std::string::npos) << o.err;
      EXPECT_EQ(now, bytes.substr(0, cutTo)) << "the file was replaced";
    }
  }
}

}  // namespace
}  // namespace kc::cli
