// The menu file: reading items, opening it and how that fails, the title index and finding
// menus, and appending a menu.
#include "menufile/MenuFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/Error.h"
#include "support/AppendCheck.h"
#include "support/TestSupport.h"

extern char** environ;

namespace kc {
namespace {

using test::FileExists;
using test::MenuBytes;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

using namespace std::string_literals;

// The items of a file read one by one until ReadItem fails, and the number it failed with.
struct Items {
  std::vector<std::string> items;
  int error = 0;
};

Items ReadAll(MenuFile& file) {
  Items result;
  file.OpenForReading();
  for (int guard = 0; guard < 1000; ++guard) {
    try {
      result.items.push_back(file.ReadItem());
    } catch (const Error& e) {
      result.error = e.number;
      break;
    }
  }
  return result;
}

// The error number an operation throws, 0 when it throws none.
template <typename F>
int ErrorOf(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number;
  }
  return 0;
}

class MenuFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.File("KelvCook.Txt"); }
  void Write(std::string_view bytes) const { WriteFileBytes(Path(), bytes); }
  TempDir dir;
  MenuFile file{dir.Path()};
};

TEST(TextArrayTest, GrowsAsWrittenAndReadsEmptyBeyond) {
  TextArray a;
  EXPECT_EQ(a.Size(), 0u);
  EXPECT_EQ(a.Get(1), "");
  a.At(3) = "three";
  EXPECT_EQ(a.Size(), 3u);
  EXPECT_EQ(a.Get(3), "three");
  EXPECT_EQ(a.Get(2), "");
  EXPECT_EQ(a.Get(4), "");
  EXPECT_EQ(a.Get(0), "");
  a.At(250) = "far";
  EXPECT_EQ(a.Get(250), "far");
  EXPECT_EQ(a.Get(3), "three");
  a.Clear();
  EXPECT_EQ(a.Get(3), "");
  EXPECT_EQ(ErrorOf([&] { a.At(0); }), err::kIllegalFunctionCall);
}

// --- Items ---------------------------------------------------------------------------------------

struct ItemCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> items;
  int error;  // what the read after the last item fails with
};

class ItemRules : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemRules, ReadsItems) {
  TempDir dir;
  WriteFileBytes(dir.File("KelvCook.Txt"), GetParam().bytes);
  MenuFile file(dir.Path());
  const Items got = ReadAll(file);
  EXPECT_EQ(got.items, GetParam().items);
  EXPECT_EQ(got.error, GetParam().error);
}

const ItemCase kItemCases[] = {
    {"Empty", "", {}, err::kInputPastEnd},
    {"OnlySpaces", "    ", {}, err::kInputPastEnd},
    {"OnlySpacesAndZeros", " \0 \0"s, {}, err::kInputPastEnd},
    {"CrLfLines", "\"a\"\r\n\"b c\"\r\n", {"a", "b c"}, err::kInputPastEnd},
    {"LoneCrLines", "\"a\"\r\"b\"\r\"**\"\r", {"a", "b", "**"}, err::kInputPastEnd},
    // After the first item a LF starts an unquoted item that swallows the rest of the file; its
    // value is the text inside the first quotes.
    {"LoneLfLines", "\"a\"\n\"b\"\n\"**\"\n", {"a", "b"}, err::kInputPastEnd},
    {"NoLineEndAtEnd", "\"a\"\r\n\"b\"", {"a", "b"}, err::kInputPastEnd},
    {"UnclosedQuote", "\"abc", {"abc"}, err::kInputPastEnd},
    {"UnquotedAtEnd", "abc", {"abc"}, err::kInputPastEnd},
    {"EmptyQuoted", "\"\"\r\n\"\"\r\n", {"", ""}, err::kInputPastEnd},
    {"LineEndsInsideQuotes", "\"a\r\nb\nc\rd\"\r\n", {"a\r\nb\nc\rd"}, err::kInputPastEnd},
    {"OneQuoteInsideLine", "\"ab\" cd\"\r\n\"x\"\r\n", {"ab", "cd\"", "x"}, err::kInputPastEnd},
    {"CommaQuotedKept", "\"salt, pepper\"\r\n", {"salt, pepper"}, err::kInputPastEnd},
    {"CommaUnquotedSplits", "salt, pepper\r\n", {"salt", "pepper"}, err::kInputPastEnd},
    {"CommaAfterQuoted", "\"a\"  ,\"b\"\r\n", {"a", "b"}, err::kInputPastEnd},
    {"EmptyUnquotedItems", ",,x", {"", "", "x"}, err::kInputPastEnd},
    {"OtherByteAfterQuoted", "\"a\"b\r\n", {"a", "b"}, err::kInputPastEnd},
    {"ZerosDropped",
     "\"a\0b\"\r\n\0c\0d\r\n\0\0\"e\"\r\0\n"s,
     {"ab", "cd", "e"},
     err::kInputPastEnd},
    {"SpacesKeptQuoted", "\"  a  b  \"\r\n", {"  a  b  "}, err::kInputPastEnd},
    {"SpacesTrimmedUnquoted", "   a  b   \r\n", {"a  b"}, err::kInputPastEnd},
    {"TabsLeadingTrimmedTrailingKept", "\t \tx\t \r\n", {"x\t"}, err::kInputPastEnd},
    {"UnquotedTerminator", "  **  \r\n", {"**"}, err::kInputPastEnd},
    {"QuoteAfterLeadingTab", "\t\"ab\"cd,e\r\n", {"ab", "e"}, err::kInputPastEnd},
    {"LfInsideUnquotedDropped", "a\nb\r\nc", {"ab", "c"}, err::kInputPastEnd},
    {"CrAfterDroppedLfDropped", "a\n\rb\r\n", {"ab"}, err::kInputPastEnd},
    {"SecondCrAfterLfEnds", "a\n\r\rb", {"a", "b"}, err::kInputPastEnd},
    {"LoneCrEndsUnquoted", "a\rb", {"a", "b"}, err::kInputPastEnd},
    {"CtrlZEndsData", "\"a\"\r\n\x1a\"b\"\r\n", {"a"}, err::kInputPastEnd},
    {"CtrlZInsideQuoted",
     "\"ab\x1a"
     "cd\"\r\n",
     {"ab"},
     err::kInputPastEnd},
    {"CtrlZInsideUnquoted",
     "ab\x1a"
     "cd\r\n",
     {"ab"},
     err::kInputPastEnd},
    {"CodePage437Bytes", "\"\x82\xe9\xfe\xff\"\r\n", {"\x82\xe9\xfe\xff"}, err::kInputPastEnd},
};

INSTANTIATE_TEST_SUITE_P(MenuFile, ItemRules, ::testing::ValuesIn(kItemCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(MenuFileTest, ItemLimitIs32767Bytes) {
  const std::string fits(MenuFile::kMaxItem, 'x');
  const std::string over(MenuFile::kMaxItem + 1, 'x');
  struct Case {
    std::string bytes;
    int error;  // of the first ReadItem
  } cases[] = {
      {"\"" + fits + "\"\r\n", 0},
      {"\"" + over + "\"\r\n", err::kIllegalFunctionCall},
      {fits + "\r\n", 0},
      {over + "\r\n", err::kIllegalFunctionCall},
      {fits + "      \r\n", 0},                 // trailing spaces are not part of the value
      {"\"" + fits + "\0\0\"\r\n"s, 0},         // nor are dropped zero bytes
      {"\"" + fits + "\"" + over + "\r\n", 0},  // the following item is its own
  };
  for (const Case& c : cases) {
    Write(c.bytes);
    file.OpenForReading();
    std::string item;
    EXPECT_EQ(ErrorOf([&] { item = file.ReadItem(); }), c.error) << c.bytes.size();
    if (c.error == 0) {
      EXPECT_EQ(item, fits);
    }
  }
}

TEST_F(MenuFileTest, AtEndOfDataIsExactAndConsumesNothing) {
  struct Case {
    std::string bytes;
    bool atEnd;  // after the first menu was read
  } cases[] = {
      {MenuBytes("A", {}), true},
      {MenuBytes("A", {}) + " ", false},
      {MenuBytes("A", {}) + "\r\n", false},
      {MenuBytes("A", {}) + "\0"s, false},
      {MenuBytes("A", {}) + "\x1a", true},
      {MenuBytes("A", {}) + "\x1a" + MenuBytes("B", {}), true},
  };
  for (const Case& c : cases) {
    Write(c.bytes);
    file.OpenForReading();
    EXPECT_FALSE(file.AtEndOfData());
    EXPECT_EQ(file.ReadItem(), "A");
    file.SkipMenu();
    EXPECT_EQ(file.AtEndOfData(), c.atEnd);
    EXPECT_EQ(file.AtEndOfData(), c.atEnd);
  }
  Write("");
  file.OpenForReading();
  EXPECT_TRUE(file.AtEndOfData());
  Write("\"x\"");
  file.OpenForReading();
  EXPECT_FALSE(file.AtEndOfData());
  EXPECT_FALSE(file.AtEndOfData());
  EXPECT_EQ(file.ReadItem(), "x");
  EXPECT_TRUE(file.AtEndOfData());
}

TEST_F(MenuFileTest, QuotedStarsAreNotTheTerminator) {
  Write("\"A\"\r\n\"  **  \"\r\n\"**\"\r\n");
  file.OpenForReading();
  EXPECT_EQ(file.ReadItem(), "A");
  EXPECT_EQ(file.ReadItem(), "  **  ");
  file.OpenForReading();
  file.ReadItem();
  file.SkipMenu();
  EXPECT_TRUE(file.AtEndOfData());
}

TEST_F(MenuFileTest, ReadsAcrossBlocks) {
  // Items that straddle the reader's blocks, including a CR LF split between two of them.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; bytes.size() < 300'000; ++i) {
    std::string text(static_cast<size_t>(i % 97) + 1, static_cast<char>('a' + i % 26));
    expected.push_back(text);
    bytes += i % 3 == 0 ? text + "\r\n" : "\"" + text + "\"\r\n";
  }
  Write(bytes);
  file.OpenForReading();
  for (const std::string& text : expected) ASSERT_EQ(file.ReadItem(), text);
  EXPECT_TRUE(file.AtEndOfData());
}

TEST_F(MenuFileTest, ReadingWhenClosedIsEndOfData) {
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.AtEndOfData());
  EXPECT_EQ(ErrorOf([&] { file.ReadItem(); }), err::kInputPastEnd);
  file.CloseAll();  // closing a closed file does nothing
  Write(MenuBytes("A", {}));
  file.OpenForReading();
  EXPECT_TRUE(file.IsOpen());
  file.CloseAll();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ErrorOf([&] { file.ReadItem(); }), err::kInputPastEnd);
}

// --- Opening -------------------------------------------------------------------------------------

TEST_F(MenuFileTest, OpenFailures) {
  EXPECT_EQ(ErrorOf([&] { file.OpenForReading(); }), err::kFileNotFound);
  EXPECT_FALSE(file.IsOpen());

  // A path component that is a regular file.
  WriteFileBytes(dir.File("plain"), "x");
  MenuFile underFile(dir.File("plain"));
  EXPECT_EQ(ErrorOf([&] { underFile.OpenForReading(); }), err::kPathNotFound);
  EXPECT_EQ(underFile.ResolvePath(), dir.File("plain") + "/KelvCook.Txt");

  // A directory of the menu file's name.
  ASSERT_EQ(::mkdir(Path().c_str(), 0755), 0);
  EXPECT_EQ(ErrorOf([&] { file.OpenForReading(); }), err::kPathFileAccess);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(MenuFileTest, FifoOfTheNameIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(Path().c_str(), 0666), 0);
  EXPECT_EQ(ErrorOf([&] { file.OpenForReading(); }), err::kPathFileAccess);
  // The probe fails, and the file is not created afresh over what is there.
  EXPECT_EQ(file.AppendMenu("A", {"**"}), AppendResult::Failed(err::kPathFileAccess));
  struct stat st {};
  ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(MenuFileTest, OpenUnreadableFileIsAccessError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files regardless of their permission bits";
  Write(MenuBytes("A", {}));
  ASSERT_EQ(::chmod(Path().c_str(), 0), 0);
  EXPECT_EQ(ErrorOf([&] { file.OpenForReading(); }), err::kPathFileAccess);
}

// Lowers the limit of open descriptors so that the next open fails; restores it when it goes.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest = ::dup(0);
    ::close(lowest);
    rlimit tight = saved_;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ok_ = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
  }
  ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

TEST_F(MenuFileTest, TooManyFiles) {
  const std::string before = MenuBytes("A", {});
  Write(before);
  int openError = 0;
  AppendResult appended = test::kNoAppendYet;
  {
    NoFreeDescriptors limit;
    ASSERT_TRUE(limit.ok());
    openError = ErrorOf([&] { file.OpenForReading(); });
    appended = file.AppendMenu("B", {"**"});
  }
  EXPECT_EQ(openError, err::kTooManyFiles);
  EXPECT_EQ(appended, AppendResult::Failed(err::kTooManyFiles));
  EXPECT_EQ(ReadFileBytes(Path()), before);
}

TEST_F(MenuFileTest, FileNameMatchedWithoutRegardToCase) {
  const std::string upper = dir.File("KELVCOOK.TXT");
  EXPECT_EQ(file.ResolvePath(), Path());  // nothing there: the exact name
  WriteFileBytes(upper, MenuBytes("Upper", {}));
  EXPECT_EQ(file.ResolvePath(), upper);
  file.OpenForReading();
  EXPECT_EQ(file.ReadItem(), "Upper");

  // The found file is the one appended to; no file of the exact name appears.
  EXPECT_EQ(file.AppendMenu("Next", {"**"}), AppendResult::Ok());
  EXPECT_EQ(ReadFileBytes(upper), MenuBytes("Upper", {}) + MenuBytes("Next", {}));
  EXPECT_FALSE(FileExists(Path()));

  // With both present the exact name wins.
  Write(MenuBytes("Exact", {}));
  EXPECT_EQ(file.ResolvePath(), Path());
  file.OpenForReading();
  EXPECT_EQ(file.ReadItem(), "Exact");

  // Several other spellings: the smallest name is taken, whatever the directory's order.
  TempDir other;
  for (const char* name : {"kelvcook.txt", "KelvCook.TXT", "kELVCOOK.TXT", "KELVCOOK.TXT",
                           "KELVCOOK.txt", "kelvCOOK.Txt"}) {
    WriteFileBytes(other.File(name), "\"x\"");
  }
  EXPECT_EQ(MenuFile(other.Path()).ResolvePath(), other.File("KELVCOOK.TXT"));
  // A name of another length or with other letters is not taken.
  TempDir third;
  WriteFileBytes(third.File("KelvCook.Txt~"), "x");
  WriteFileBytes(third.File("KelvCoop.Txt"), "x");
  EXPECT_EQ(MenuFile(third.Path()).ResolvePath(), third.File("KelvCook.Txt"));
}

// --- Loading the title index ---------------------------------------------------------------------

struct LoadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> titles;  // the count is their number
  int error;
};

class LoadTitles : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTitles, CountsAndTitles) {
  TempDir dir;
  WriteFileBytes(dir.File("KelvCook.Txt"), GetParam().bytes);
  MenuFile file(dir.Path());
  TitleIndex titles;
  double count = 99;
  EXPECT_EQ(ErrorOf([&] { file.LoadTitleIndex(titles, count); }), GetParam().error);
  ASSERT_EQ(count, static_cast<float>(GetParam().titles.size()));
  for (size_t i = 0; i < GetParam().titles.size(); ++i) {
    EXPECT_EQ(titles.Get(i + 1), GetParam().titles[i]) << i + 1;
  }
  EXPECT_EQ(titles.Get(GetParam().titles.size() + 1), "");
  if (GetParam().error == 0) {
    EXPECT_FALSE(file.IsOpen());
  }
}

const std::string kTwo = MenuBytes("Soup", {"boil", ""}) + MenuBytes("Cake", {});

const LoadCase kLoadCases[] = {
    {"Empty", "", {""}, err::kInputPastEnd},
    {"OnlySpaces", "   ", {""}, err::kInputPastEnd},
    {"TwoMenus", kTwo, {"Soup", "Cake"}, 0},
    {"TitleOnlyMenu", MenuBytes("A", {}), {"A"}, 0},
    {"LastTerminatorMissing",
     MenuBytes("A", {}) + "\"B\"\r\n\"x\"\r\n",
     {"A", "B"},
     err::kInputPastEnd},
    {"BlankLineAfterLast", kTwo + "\r\n", {"Soup", "Cake", ""}, err::kInputPastEnd},
    {"StrayTextAfterLast", kTwo + "junk", {"Soup", "Cake", "junk"}, err::kInputPastEnd},
    {"CtrlZAfterLast", kTwo + "\x1a", {"Soup", "Cake"}, 0},
    {"CtrlZHidesTheRest", MenuBytes("A", {}) + "\x1a" + MenuBytes("B", {}), {"A"}, 0},
    {"LoneCrLineEnds", "\"A\"\r\"x\"\r\"**\"\r\"B\"\r\"**\"\r", {"A", "B"}, 0},
    {"LoneLfLineEnds", "\"A\"\n\"x\"\n\"**\"\n\"B\"\n\"**\"\n", {"A"}, err::kInputPastEnd},
    {"UnquotedTerminator", "\"A\"\r\n  **  \r\n\"B\"\r\n**\r\n", {"A", "B"}, 0},
    {"QuoteInTitle", "\"Mom\"s pie\"\r\n\"**\"\r\n", {"Mom"}, 0},
    {"TitleTooLong",
     "\"" + std::string(MenuFile::kMaxItem + 1, 't') + "\"\r\n",
     {""},
     err::kIllegalFunctionCall},
    {"LineTooLong",
     "\"A\"\r\n" + std::string(MenuFile::kMaxItem + 1, 'l') + "\r\n",
     {"A"},
     err::kIllegalFunctionCall},
};

INSTANTIATE_TEST_SUITE_P(MenuFile, LoadTitles, ::testing::ValuesIn(kLoadCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Loading the title index item by item through ReadItem, as the loading is described: the
// titles (the count is their number) and the error that ended it.
struct Loaded {
  std::vector<std::string> titles;
  int error = 0;
};

Loaded LoadByItems(MenuFile& file) {
  Loaded out;
  try {
    file.OpenForReading();
    for (;;) {
      out.titles.emplace_back();
      out.titles.back() = file.ReadItem();
      while (file.ReadItem() != "**") {
      }
      if (file.AtEndOfData()) break;
    }
  } catch (const Error& e) {
    out.error = e.number;
  }
  file.CloseAll();
  return out;
}

// A whole menu of exactly `size` bytes (at least 15), its lines filled with 'x'.
std::string FillerMenu(size_t size) {
  std::string bytes = "\"F\"\r\n";
  size_t left = size - bytes.size() - 6;
  while (left > 0) {
    // A line takes its text and 4 bytes; never leave less than a line can fill.
    size_t text = std::min<size_t>(left - 4, 30'000);
    if (left - (text + 4) > 0 && left - (text + 4) < 4) text -= 4;
    bytes += "\"" + std::string(text, 'x') + "\"\r\n";
    left -= text + 4;
  }
  return bytes + "\"**\"\r\n";
}

// The loading and the search take a quicker way through the common items; whatever the bytes
// and wherever the reader's blocks end, they must find what reading item by item finds.
TEST(MenuFileLoadTest, LoadAndFindAgreeWithItemByItemReading) {
  std::vector<std::string> tails;
  for (const ItemCase& c : kItemCases) {
    tails.push_back(c.bytes);  // the items as titles
    tails.push_back("\"T\"\r\n" + c.bytes + "\"**\"\r\n\"U\"\r\n\"**\"\r\n");  // inside a menu
  }
  tails.push_back("\"A\"  \0,\"**\"\r\0\n\"B\"\r\n\"**\"  \r\n"s);
  tails.push_back("\"**\"\r\n\"**\"\r\n\"**\"\r\n");
  // Lines that look like the common one but are not: a line end without its CR, a text that
  // begins with the terminator, a zero byte or a Ctrl-Z in front of a line end inside quotes.
  for (const std::string& line : {"\"a\"b\n"s, "\"**x\"\r\n"s, "\"***\"\r\n"s, "\"*\"\r\n"s,
                                  "\"x\0\r\n\"\r\n"s, "\"x\x1a\r\n\"\r\n"s}) {
    tails.push_back("\"T\"\r\n" + line + "\"**\"\r\n\"U\"\r\n\"**\"\r\n");
  }
  // Zero bytes after the last terminator are dropped on the way, so the data ends there.
  for (const std::string& after : {"\0"s, "\r\0"s, "  \0\x1a"s, "\r\0\n\0"s}) {
    tails.push_back("\"A\"\r\n\"**\"" + after);
  }
  tails.push_back("\"A\"\r\n\"*\0*\"\r\n\"B\"\r\n\"**\"\r\n"s);
  tails.push_back("\"A\"\r\n" + MenuBytes("", {}) + "\"" +
                  std::string(MenuFile::kMaxItem + 1, 'l') + "\"\r\n\"**\"\r\n");
  TempDir dir;
  MenuFile file(dir.Path());
  size_t checked = 0;
  for (const std::string& tail : tails) {
    // The tail begins up to 20 bytes before the end of the first block, and well after it.
    for (size_t before = 0; before <= 21; ++before) {
      const size_t lead = before == 21 ? 100 : MenuFile::kBlockSize - before;
      const std::string bytes = FillerMenu(lead) + tail;
      WriteFileBytes(dir.File("KelvCook.Txt"), bytes);
      const Loaded expected = LoadByItems(file);
      TitleIndex titles;
      double count = 0;
      const int error = ErrorOf([&] { file.LoadTitleIndex(titles, count); });
      file.CloseAll();
      const std::string where = testing::PrintToString(tail) + " at " + std::to_string(before);
      ASSERT_EQ(error, expected.error) << where;
      ASSERT_EQ(count, static_cast<float>(expected.titles.size())) << where;
      for (size_t i = 0; i < expected.titles.size(); ++i) {
        ASSERT_EQ(titles.Get(i + 1), expected.titles[i]) << where << " title " << i + 1;
      }
      // Every loaded menu is found, standing in front of its title.
      for (size_t n = 2; n <= expected.titles.size(); ++n) {
        std::string title;
        const int findError = ErrorOf([&] {
          if (file.FindMenu(static_cast<float>(n))) title = file.ReadItem();
        });
        if (n < expected.titles.size() || expected.error == 0) {
          ASSERT_EQ(findError, 0) << where << " menu " << n;
          ASSERT_EQ(title, expected.titles[n - 1]) << where << " menu " << n;
        }
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, tails.size() * 22);
}

TEST(TitleIndexTest, GrowsAsWrittenKeepsOldEntriesAndHoldsLittleMore) {
  TitleIndex index;
  EXPECT_EQ(index.Size(), 0u);
  EXPECT_EQ(index.Get(1), "");
  index.Set(3, "three");
  EXPECT_EQ(index.Size(), 3u);
  EXPECT_EQ(index.Get(3), "three");
  EXPECT_EQ(index.Get(2), "");
  EXPECT_EQ(index.Get(4), "");
  EXPECT_EQ(index.Get(0), "");
  index.Set(1, "one");
  index.Set(3, "");
  index.Set(2, std::string(MenuFile::kMaxItem, 'm'));
  EXPECT_EQ(index.Get(1), "one");
  EXPECT_EQ(index.Get(2), std::string(MenuFile::kMaxItem, 'm'));
  EXPECT_EQ(index.Get(3), "");
  EXPECT_EQ(ErrorOf([&] { index.Set(0, "x"); }), err::kIllegalFunctionCall);
  index.Clear();
  EXPECT_EQ(index.Size(), 0u);
  EXPECT_EQ(index.Get(1), "");

  // Ten thousand titles of 20 bytes: the bytes themselves and one 8-byte entry each.
  for (size_t i = 1; i <= 10'000; ++i) index.Set(i, std::string(20, 't'));
  index.ShrinkToFit();
  EXPECT_EQ(index.MemoryBytes(), 10'000u * (20 + 8));
  EXPECT_EQ(index.Get(10'000), std::string(20, 't'));
}

TEST(TitleIndexTest, KeepsTitlesOfEveryLengthByteForByte) {
  // Each length up to 70, set in order as the loading sets them, and again over the first ones.
  auto title = [](size_t length, size_t seed) {
    std::string t(length, ' ');
    for (size_t i = 0; i < length; ++i) t[i] = static_cast<char>('!' + (i * 7 + seed) % 90);
    return t;
  };
  TitleIndex index;
  for (size_t length = 0; length <= 70; ++length) index.Set(length + 1, title(length, length));
  for (size_t length = 0; length <= 10; ++length) index.Set(length + 1, title(length, 3));
  for (size_t length = 0; length <= 70; ++length) {
    EXPECT_EQ(index.Get(length + 1), title(length, length <= 10 ? 3 : length)) << length;
  }
}

TEST(TitleIndexTest, ResetEmptiesItAndKeepsItsRoomForTheNextFilling) {
  for (const size_t titles : {size_t{100}, size_t{100'000}}) {  // on the heap; mapped
    TitleIndex index;
    for (size_t i = 1; i <= titles; ++i) index.Set(i, "title " + std::to_string(i));
    index.ShrinkToFit();
    const size_t room = index.MemoryBytes();
    index.Reset();
    EXPECT_EQ(index.Size(), 0u) << titles;
    EXPECT_EQ(index.Get(1), "") << titles;
    EXPECT_EQ(index.Get(titles), "") << titles;
    EXPECT_EQ(index.MemoryBytes(), room) << titles;
    // An entry set beyond the end leaves the ones before it empty, not as they were.
    index.Set(3, "three");
    EXPECT_EQ(index.Size(), 3u) << titles;
    EXPECT_EQ(index.Get(1), "") << titles;
    EXPECT_EQ(index.Get(2), "") << titles;
    EXPECT_EQ(index.Get(3), "three") << titles;
    index.Reset();
    for (size_t i = 1; i <= titles; ++i) index.Set(i, "title " + std::to_string(i));
    index.ShrinkToFit();
    EXPECT_EQ(index.Get(1), "title 1") << titles;
    EXPECT_EQ(index.Get(titles), "title " + std::to_string(titles)) << titles;
    EXPECT_EQ(index.MemoryBytes(), room) << titles;
    const TitleIndex copy = index;
    EXPECT_EQ(copy.Get(titles), "title " + std::to_string(titles)) << titles;
  }
}

TEST(TitleIndexTest, MappedRoomStartsOnAHugePageAndShrinksOnlyWhereMuchIsUnused) {
  constexpr size_t kHugePage = size_t{2} << 20;
  struct Case {
    size_t titles;  // of 20 bytes each
    size_t memory;  // after ShrinkToFit
  } cases[] = {
      {10'000, 10'000 * 28},  // on the heap: cut to the bytes
      // The arena's 2 MiB hold 1.2 MB: cut to its 4 KiB pages.
      {60'000, 1'200'128 + 60'000 * 8},
      // They hold 2 MB: the 97 KB unused stay (cutting would split a huge page for little);
      // the entries' 0.8 MB in 2 MiB are cut to their pages.
      {100'000, kHugePage + 802'816},
      // Entries mapped too: 1.6 MB of 2 MiB, cut; the arena's 4 MB in 4 MiB, kept.
      {200'000, 1'601'536 + 2 * kHugePage},
  };
  for (const Case& c : cases) {
    TitleIndex index;
    for (size_t i = 1; i <= c.titles; ++i) index.Set(i, std::string(20, 't'));
    if (c.titles * 20 >= kHugePage / 2) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(index.Get(1).data()) % kHugePage, 0u) << c.titles;
    }
    index.ShrinkToFit();
    EXPECT_EQ(index.MemoryBytes(), c.memory) << c.titles;
    EXPECT_EQ(index.Get(c.titles), std::string(20, 't')) << c.titles;
  }
  // Grown far, moved or not, the room still starts on a huge page.
  TitleIndex index;
  for (size_t i = 1; i <= 500'000; ++i) index.Set(i, std::to_string(i) + std::string(20, 't'));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(index.Get(1).data()) % kHugePage, 0u);
  EXPECT_EQ(index.Get(1), "1" + std::string(20, 't'));
  EXPECT_EQ(index.Get(500'000), "500000" + std::string(20, 't'));
}

TEST_F(MenuFileTest, LoadKeepsOldTitleWhenItsReadFails) {
  Write(MenuBytes("A", {}) + " ");
  TitleIndex titles;
  titles.Set(2, "old");
  double count = 0;
  EXPECT_EQ(ErrorOf([&] { file.LoadTitleIndex(titles, count); }), err::kInputPastEnd);
  EXPECT_EQ(count, 2.0f);
  EXPECT_EQ(titles.Get(1), "A");
  EXPECT_EQ(titles.Get(2), "old");
}

TEST_F(MenuFileTest, LoadWithoutFileKeepsTheCount) {
  TitleIndex titles;
  titles.Set(1, "kept");
  double count = 7;
  EXPECT_EQ(ErrorOf([&] { file.LoadTitleIndex(titles, count); }), err::kFileNotFound);
  EXPECT_EQ(count, 7.0f);
  EXPECT_EQ(titles.Get(1), "kept");
}

TEST_F(MenuFileTest, LoadsTenThousandMenus) {
  std::string bytes;
  for (int i = 1; i <= 10'000; ++i) {
    bytes += MenuBytes("Menu " + std::to_string(i), {"heat the oven", "wait"});
  }
  Write(bytes);
  TitleIndex titles;
  double count = 0;
  file.LoadTitleIndex(titles, count);
  EXPECT_EQ(count, 10'000.0f);
  EXPECT_EQ(titles.Size(), 10'000u);
  EXPECT_EQ(titles.Get(1), "Menu 1");
  EXPECT_EQ(titles.Get(4321), "Menu 4321");
  EXPECT_EQ(titles.Get(10'000), "Menu 10000");
  EXPECT_TRUE(file.FindMenu(10'000));
  EXPECT_EQ(file.ReadItem(), "Menu 10000");
}

TEST_F(MenuFileTest, FindsMenusPastTheSixteenMillionthExactly) {
  // 16,777,216 of the shortest menus there are (an empty title and the terminator, four bytes),
  // then two more: counted in single precision, the search stops counting at 16,777,216.
  constexpr size_t kMenus = size_t{1} << 24;
  std::string bytes;
  bytes.reserve(kMenus * 4 + 64);
  for (size_t i = 0; i < kMenus; ++i) bytes += ",**,";
  bytes += MenuBytes("Next", {"one"}) + MenuBytes("Last", {});
  Write(bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  for (const auto& [reference, title] :
       {std::pair{16777217.0, "Next"}, std::pair{16777218.0, "Last"}}) {
    ASSERT_TRUE(file.FindMenu(reference)) << reference;
    EXPECT_EQ(file.ReadItem(), title);
  }
}

TEST_F(MenuFileTest, ReadsAMenuOfFiveHundredLines) {
  std::string bytes = "\"Big\"\r\n";
  for (int i = 1; i <= 500; ++i) bytes += "\"line " + std::to_string(i) + "\"\r\n";
  bytes += "\"**\"\r\n";
  Write(bytes);
  ASSERT_TRUE(file.FindMenu(1));
  EXPECT_EQ(file.ReadItem(), "Big");
  std::vector<std::string> lines;
  for (std::string item; (item = file.ReadItem()) != "**";) lines.push_back(item);
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines.front(), "line 1");
  EXPECT_EQ(lines.back(), "line 500");
  EXPECT_TRUE(file.AtEndOfData());
}

// --- Finding a menu ------------------------------------------------------------------------------

TEST_F(MenuFileTest, FindMenuStopsInFrontOfTheTitle) {
  Write(kTwo);
  EXPECT_TRUE(file.FindMenu(1));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.ReadItem(), "Soup");

  EXPECT_TRUE(file.FindMenu(2));
  EXPECT_EQ(file.ReadItem(), "Cake");
  EXPECT_EQ(file.ReadItem(), "**");
  EXPECT_TRUE(file.AtEndOfData());

  // Menu 1 is found without reading, even in an empty file.
  Write("");
  EXPECT_TRUE(file.FindMenu(1));
  EXPECT_TRUE(file.IsOpen());

  // One past the last whole menu is "found" at the end of the data, where reading then fails.
  Write(kTwo);
  EXPECT_TRUE(file.FindMenu(3));
  EXPECT_EQ(ErrorOf([&] { file.ReadItem(); }), err::kInputPastEnd);
}

TEST_F(MenuFileTest, FindMenuWithoutAMatch) {
  Write(kTwo);
  for (float reference : {2.5f, 0.0f, -1.0f, 4.0f}) {
    EXPECT_EQ(ErrorOf([&] { file.FindMenu(reference); }), err::kInputPastEnd) << reference;
  }
  // The data ends right after a skipped title: not in file, and closed.
  Write(MenuBytes("A", {"x"}) + "\"B\"\r\n");
  EXPECT_FALSE(file.FindMenu(3));
  EXPECT_FALSE(file.IsOpen());
  Write(MenuBytes("A", {"x"}) + "\"B\"\r\n\x1a" + MenuBytes("C", {}));
  EXPECT_FALSE(file.FindMenu(3));
  EXPECT_FALSE(file.IsOpen());

  ::unlink(Path().c_str());
  EXPECT_EQ(ErrorOf([&] { file.FindMenu(1); }), err::kFileNotFound);
}

TEST(MenuFilePollTest, PollsInEveryPassOfTheReadingLoops) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 50; ++i) bytes += MenuBytes("T", {"a", "b"});
  WriteFileBytes(dir.File("KelvCook.Txt"), bytes);
  int polls = 0;
  MenuFile file(dir.Path(), [&] { ++polls; });
  TitleIndex titles;
  double count = 0;
  file.LoadTitleIndex(titles, count);
  EXPECT_GE(polls, 50);
  polls = 0;
  ASSERT_TRUE(file.FindMenu(50));
  EXPECT_GE(polls, 50);

  // A poll point may jump away (a key trap); the loop goes no further.
  struct Jump {};
  int left = 10;
  MenuFile jumping(dir.Path(), [&] {
    if (--left == 0) throw Jump{};
  });
  EXPECT_THROW(jumping.LoadTitleIndex(titles, count), Jump);
  EXPECT_GT(count, 0.0f);
  EXPECT_LT(count, 10.0f);
}

// --- Appending -----------------------------------------------------------------------------------

TEST_F(MenuFileTest, AppendCreatesMissingFileWithExactlyTheMenu) {
  EXPECT_EQ(file.AppendMenu("Soup", {"boil", "", " salt, pepper ", "**"}), AppendResult::Ok());
  EXPECT_EQ(ReadFileBytes(Path()), MenuBytes("Soup", {"boil", "", " salt, pepper "}));
  EXPECT_FALSE(file.IsOpen());
  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  EXPECT_EQ(file.AppendMenu("Cake", {"**"}), AppendResult::Ok());
  EXPECT_EQ(ReadFileBytes(Path()),
            MenuBytes("Soup", {"boil", "", " salt, pepper "}) + MenuBytes("Cake", {}));

  // And it reads back as written.
  TitleIndex titles;
  double count = 0;
  file.LoadTitleIndex(titles, count);
  EXPECT_EQ(count, 2.0f);
  ASSERT_TRUE(file.FindMenu(1));
  EXPECT_EQ(file.ReadItem(), "Soup");
  EXPECT_EQ(file.ReadItem(), "boil");
  EXPECT_EQ(file.ReadItem(), "");
  EXPECT_EQ(file.ReadItem(), " salt, pepper ");
  EXPECT_EQ(file.ReadItem(), "**");
}

TEST_F(MenuFileTest, AppendWhileOpenForReadingClosesFirst) {
  Write(kTwo);
  file.OpenForReading();
  file.ReadItem();
  EXPECT_EQ(file.AppendMenu("C", {"**"}), AppendResult::Ok());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadFileBytes(Path()), kTwo + MenuBytes("C", {}));
}

TEST_F(MenuFileTest, AppendWritesAtCtrlZOnlyNearTheEnd) {
  const std::string menu = MenuBytes("New", {"x"});
  const std::string ended = "\r\n\"**\"\r\n";  // ends the unquoted title "x" and its menu
  struct Case {
    const char* name;
    std::string before;
    size_t writeAt;          // where the new bytes go
    std::string completion;  // what goes in front of the new menu
  } cases[] = {
      {"NoCtrlZ", kTwo, kTwo.size(), ""},
      {"CtrlZLast", kTwo + "\x1a", kTwo.size(), ""},
      {"CtrlZWithShortJunk", kTwo + "\x1a" + "junk", kTwo.size(), ""},
      {"CtrlZFirstOfTwo", kTwo + "\x1a" + "ab\x1a" + "cd", kTwo.size(), ""},
      {"CtrlZAtStartOfShortFile", "\x1a" + kTwo, 0, ""},
      {"CtrlZ128FromEnd", "x\x1a" + std::string(127, 'j'), 1, ended},
      // The tail after the Ctrl-Z is longer than the menu: the file is not shortened, and what
      // the menu does not cover stays hidden behind a Ctrl-Z.
      {"LongTailAfterCtrlZ", "\x1a" + std::string(100, 'j'), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.before);
    ASSERT_EQ(file.AppendMenu("New", {"x", "**"}), AppendResult::Ok());
    std::string written = c.completion + menu;
    if (c.writeAt + written.size() < c.before.size()) written += '\x1a';
    std::string expected = c.before;
    if (expected.size() < c.writeAt + written.size()) expected.resize(c.writeAt + written.size());
    expected.replace(c.writeAt, written.size(), written);
    EXPECT_EQ(ReadFileBytes(Path()), expected);
  }
}

TEST_F(MenuFileTest, AppendRefusesWhenAnEarlyCtrlZWouldHideTheMenu) {
  // Everything after the first Ctrl-Z is unread; one more than 128 bytes before the end is
  // further back than an append can write, so nothing is written at all.
  const std::string pad(200, 'p');
  for (const std::string& before :
       {"x\x1a" + std::string(128, 'j'), kTwo + "\x1a" + pad, kTwo + "\x1a" + pad + "\x1a"}) {
    Write(before);
    EXPECT_EQ(file.AppendMenu("New", {"x", "**"}), AppendResult::EndHiddenByCtrlZ());
    EXPECT_EQ(ReadFileBytes(Path()), before);
  }
  EXPECT_EQ(AppendResult::EndHiddenByCtrlZ().Text(), "Ctrl-Z hides the end of the file");
}

TEST_F(MenuFileTest, AppendedMenuAfterLateCtrlZIsRead) {
  Write(kTwo + "\x1a");
  ASSERT_EQ(file.AppendMenu("Pie", {"**"}), AppendResult::Ok());
  TitleIndex titles;
  double count = 0;
  file.LoadTitleIndex(titles, count);
  EXPECT_EQ(count, 3.0f);
  EXPECT_EQ(titles.Get(3), "Pie");
}

// --- Appending that fails ------------------------------------------------------------------------

TEST_F(MenuFileTest, AppendCannotCreateUnderAFile) {
  WriteFileBytes(dir.File("plain"), "x");
  MenuFile underFile(dir.File("plain"));
  EXPECT_EQ(underFile.AppendMenu("A", {"**"}), AppendResult::Failed(err::kPathNotFound));
  EXPECT_EQ(ReadFileBytes(dir.File("plain")), "x");

  MenuFile missingDir(dir.File("missing"));
  EXPECT_EQ(missingDir.AppendMenu("A", {"**"}), AppendResult::Failed(err::kPathNotFound));
  EXPECT_FALSE(FileExists(dir.File("missing")));
}

TEST_F(MenuFileTest, AppendInReadOnlyDirectory) {
  if (::geteuid() == 0) GTEST_SKIP() << "root creates files in read-only directories";
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  EXPECT_EQ(file.AppendMenu("A", {"**"}), AppendResult::Failed(err::kPathFileAccess));
  EXPECT_FALSE(FileExists(Path()));
}

TEST_F(MenuFileTest, AppendToReadOnlyFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files (see AppendToBusyFile)";
  Write(kTwo);
  ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
  EXPECT_EQ(file.AppendMenu("A", {"**"}), AppendResult::Failed(err::kPathFileAccess));
  EXPECT_EQ(ReadFileBytes(Path()), kTwo);
}

TEST_F(MenuFileTest, AppendToUnreadableFileDoesNotRecreateIt) {
  // The probe fails, so the file counts as missing; the creation must not touch the file that is
  // there.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files regardless of their permission bits";
  Write(kTwo);
  ASSERT_EQ(::chmod(Path().c_str(), 0200), 0);
  EXPECT_EQ(file.AppendMenu("A", {"**"}), AppendResult::Failed(err::kPathFileAccess));
  ASSERT_EQ(::chmod(Path().c_str(), 0600), 0);
  EXPECT_EQ(ReadFileBytes(Path()), kTwo);
}

TEST_F(MenuFileTest, AppendToBusyFile) {
  // A running program's file cannot be opened for writing, not even by root: the probe succeeds
  // and the open for appending fails.
  const std::string program = ReadFileBytes("/bin/sleep");
  if (program.empty()) GTEST_SKIP() << "no /bin/sleep to run";
  Write(program);
  ASSERT_EQ(::chmod(Path().c_str(), 0755), 0);
  const std::string path = Path();
  char arg0[] = "sleep";
  char arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
  const int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const int probeErrno = errno;
  if (probe >= 0) ::close(probe);
  const AppendResult result = probe >= 0 ? test::kNoAppendYet : file.AppendMenu("A", {"**"});
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  if (probe >= 0) GTEST_SKIP() << "this system lets a running program's file be written";
  ASSERT_EQ(probeErrno, ETXTBSY);
  EXPECT_EQ(result, AppendResult::Failed(err::kPermissionDenied));
  EXPECT_EQ(ReadFileBytes(Path()), program);
}

// Simulates a full disk: files may not grow beyond `limit` bytes, and the signal that would end
// the process is ignored, so writes fail with EFBIG. Both are restored when the object goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit tight = saved_;
    tight.rlim_cur = limit;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  sighandler_t oldHandler_ = SIG_DFL;
  bool ok_ = false;
};

TEST_F(MenuFileTest, AppendOnFullDiskLeavesFileAsItWas) {
  const std::string longLine(300, 'L');
  struct Case {
    const char* name;
    std::string before;
    rlim_t room;  // bytes the file may grow beyond its length
  } cases[] = {
      {"AtEnd", kTwo, 0},
      {"AtEndPartlyWritten", kTwo, 25},
      // The write starts at the Ctrl-Z and overwrites the tail before it runs out of room.
      {"AtLateCtrlZ", kTwo + "\x1a" + std::string(60, 'j'), 0},
      {"AtLateCtrlZPartlyGrown", kTwo + "\x1a" + "tail", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.before);
    AppendResult result = test::kNoAppendYet;
    {
      FileSizeLimit limit(c.before.size() + c.room);
      ASSERT_TRUE(limit.ok());
      result = file.AppendMenu("Too big", {longLine, "**"});
    }
    EXPECT_EQ(result, AppendResult::Failed(err::kDiskFull));
    EXPECT_EQ(ReadFileBytes(Path()), c.before);
  }
  // And after the disk has room again, the append works.
  Write(kTwo + "\x1a");
  EXPECT_EQ(file.AppendMenu("Fits", {"**"}), AppendResult::Ok());
  EXPECT_EQ(ReadFileBytes(Path()), kTwo + MenuBytes("Fits", {}));
}

TEST_F(MenuFileTest, CreateOnFullDiskLeavesNoFile) {
  for (rlim_t room : {rlim_t{0}, rlim_t{10}}) {
    AppendResult result = test::kNoAppendYet;
    {
      FileSizeLimit limit(room);
      ASSERT_TRUE(limit.ok());
      result = file.AppendMenu("Soup", {"boil", "**"});
    }
    EXPECT_EQ(result, AppendResult::Failed(err::kDiskFull));
    EXPECT_FALSE(FileExists(Path()));
  }
}

}  // namespace
}  // namespace kc
