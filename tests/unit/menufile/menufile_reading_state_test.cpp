// The reading state an append begins from: taken by the loading of the title index and by every
// save, it lets the next save read only what came after it. Whatever happened to the file
// meanwhile, the save writes the same bytes and counts the same menus as one that reads the
// whole file; where the file is not the one the state saw, it does read the whole file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "menufile/MenuFile.h"
#include "menufile/ReadingState.h"
#include "support/AppendCheck.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

using test::MenuBytes;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

using namespace std::string_literals;

// The bytes this process has read through read(2) and pread(2) so far (rchar of /proc/self/io),
// or -1 where the system does not count them.
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// A file of many small menus, several blocks of the reader long.
std::string ManyMenus(int count) {
  std::string bytes;
  for (int m = 1; m <= count; ++m) {
    bytes += MenuBytes("Menu " + std::to_string(m), {"a line of some length, with a comma"});
  }
  return bytes;
}

void AppendRaw(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

void WriteAtOffset(const std::string& path, off_t offset, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// What a save did to the file: its result, the menus it counted in front, the file after it.
struct Saved {
  AppendResult result = test::kNoAppendYet;
  size_t menusBefore = 0;
  std::string bytes;
  bool operator==(const Saved& other) const {
    return result == other.result && menusBefore == other.menusBefore && bytes == other.bytes;
  }
};

void PrintTo(const Saved& saved, std::ostream* out) {
  PrintTo(saved.result, out);
  *out << " after " << saved.menusBefore << " menus: " << test::Readable(saved.bytes);
}

const std::vector<std::string> kLines = {"one", "two", "**"};

// Another program's save into the menu file in `directory`.
void SaveElsewhere(const std::string& directory, const std::string& title) {
  MenuFile other(directory);
  ASSERT_EQ(other.AppendMenu(title, {"**"}), AppendResult::Ok());
}

// The same save by a program that has read nothing of the file, on a copy of `bytes`.
Saved SaveWithoutState(const std::string& bytes) {
  TempDir copy;
  WriteFileBytes(copy.File("KelvCook.Txt"), bytes);
  MenuFile fresh(copy.Path());
  Saved saved;
  saved.result = fresh.AppendMenu("New", kLines);
  saved.menusBefore = saved.result.menusBefore;
  saved.bytes = ReadFileBytes(copy.File("KelvCook.Txt"));
  return saved;
}

class ReadingStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (BytesReadSoFar() < 0) GTEST_SKIP() << "the system does not count the bytes read";
  }
  std::string Path() const { return dir.File("KelvCook.Txt"); }
  void Write(std::string_view bytes) const { WriteFileBytes(Path(), bytes); }
  // Loads the title index as the start-up does; false when the loading ended in an error.
  static bool Load(MenuFile& own) {
    TitleIndex titles;
    double count = 0;
    try {
      own.LoadTitleIndex(titles, count);
    } catch (const Error&) {
      return false;
    }
    return true;
  }
  void OtherSaves(const std::string& title) const { SaveElsewhere(dir.Path(), title); }
  // The save by `own`, and the bytes it read.
  Saved Save(MenuFile& own, long long& read) const {
    Saved saved;
    const long long before = BytesReadSoFar();
    saved.result = own.AppendMenu("New", kLines);
    read = BytesReadSoFar() - before;
    saved.menusBefore = saved.result.menusBefore;
    saved.bytes = ReadFileBytes(Path());
    return saved;
  }

  TempDir dir;
};

constexpr int kManyMenus = 3000;  // about 200 KB: a whole reading is far above what one block holds
constexpr long long kSmallRead = 8192;

// --- Taking the state ----------------------------------------------------------------------------

TEST_F(ReadingStateTest, TheStateIsTakenOnlyWhereTheReadingGoesOnAsFromAStart) {
  const std::string one = MenuBytes("Soup", {"boil"});
  struct Case {
    const char* name;
    std::string bytes;
    off_t offset;
    bool taken;
  } cases[] = {
      {"AfterCrLf", one, static_cast<off_t>(one.size()), true},
      {"AfterAComma", one.substr(0, one.size() - 2) + ",", static_cast<off_t>(one.size() - 1),
       true},
      {"AfterSpaces", one + "  ", static_cast<off_t>(one.size() + 2), true},
      {"AtTheStart", "", 0, true},
      {"AtTheStartOfAFile", one, 0, true},
      // A CR still looks for its LF, through any zero bytes.
      {"AfterALoneCr", one.substr(0, one.size() - 1), static_cast<off_t>(one.size() - 1), false},
      {"AfterACrAndZeroBytes", one.substr(0, one.size() - 1) + "\0\0"s,
       static_cast<off_t>(one.size() + 1), false},
      {"AfterZeroBytesOnly", one + std::string(100, '\0'), static_cast<off_t>(one.size() + 100),
       false},
      {"AfterAFewZeroBytesFromTheStart", "\0\0"s + one, 2, true},
      {"BeyondTheEnd", one, static_cast<off_t>(one.size() + 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.bytes);
    UniqueFd fd(::open(Path().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    const ReadingState state = ReadingState::Take(fd.Get(), c.offset, 7);
    EXPECT_EQ(state.taken, c.taken);
    if (!state.taken) continue;
    EXPECT_EQ(state.offset, c.offset);
    EXPECT_EQ(state.menus, 7u);
    struct stat st {};
    ASSERT_EQ(::fstat(fd.Get(), &st), 0);
    EXPECT_TRUE(state.StillHolds(fd.Get(), st));
  }
}

TEST_F(ReadingStateTest, TheLoadingTakesTheStateAtTheEndOfItsLastMenu) {
  const std::string one = MenuBytes("Soup", {"boil"});
  const std::string two = one + MenuBytes("Tea", {});
  struct Case {
    const char* name;
    std::string bytes;
    bool taken;
    off_t offset;  // where taken
  } cases[] = {
      {"WholeMenus", two, true, static_cast<off_t>(two.size())},
      {"TerminatorAndComma", two.substr(0, two.size() - 2) + ",", true,
       static_cast<off_t>(two.size() - 1)},
      {"CtrlZAndJunkBehind", two + "\x1a junk", true, static_cast<off_t>(two.size())},
      {"UnquotedTerminator", one + "Tea\r\n**\r\n", true, static_cast<off_t>(one.size() + 9)},
      {"TerminatorWithALoneCr", two.substr(0, two.size() - 1), false, 0},
      {"QuoteThenSpaces", two.substr(0, two.size() - 2) + "  ", false, 0},
      {"NoTerminator", one + "\"Tea\"\r\n", false, 0},
      {"SpacesBehind", two + "   ", false, 0},
      {"ZeroBytesBehind", two + "\0\0"s, false, 0},
      {"Empty", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.bytes);
    MenuFile own(dir.Path());
    Load(own);
    const ReadingState& state = own.AppendReadingState();
    EXPECT_EQ(state.taken, c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(state.offset, c.offset);
    EXPECT_EQ(state.menus, 2u);
  }
}

// --- Saving from the state -----------------------------------------------------------------------

TEST_F(ReadingStateTest, SavesReadOnlyWhatCameAfterTheLoadingOrTheSaveBefore) {
  const std::string base = ManyMenus(kManyMenus);
  Write(base);
  MenuFile own(dir.Path());
  ASSERT_TRUE(Load(own));
  ASSERT_TRUE(own.AppendReadingState().taken);
  EXPECT_EQ(own.AppendReadingState().menus, static_cast<size_t>(kManyMenus));

  long long read = 0;
  const Saved first = Save(own, read);
  EXPECT_EQ(first, SaveWithoutState(base));
  EXPECT_EQ(first.menusBefore, static_cast<size_t>(kManyMenus));
  EXPECT_LT(read, kSmallRead);
  // The state now stands behind the new menu.
  EXPECT_EQ(own.AppendReadingState().offset, static_cast<off_t>(first.bytes.size()));
  EXPECT_EQ(own.AppendReadingState().menus, static_cast<size_t>(kManyMenus) + 1);

  const Saved second = Save(own, read);
  EXPECT_EQ(second, SaveWithoutState(first.bytes));
  EXPECT_EQ(second.menusBefore, static_cast<size_t>(kManyMenus) + 1);
  EXPECT_LT(read, kSmallRead);

  // A program that loaded nothing reads the whole file, and takes the state as it saves.
  MenuFile other(dir.Path());
  const Saved third = Save(other, read);
  EXPECT_EQ(third.menusBefore, static_cast<size_t>(kManyMenus) + 2);
  EXPECT_GE(read, static_cast<long long>(second.bytes.size()));
  EXPECT_EQ(Save(other, read).menusBefore, static_cast<size_t>(kManyMenus) + 3);
  EXPECT_LT(read, kSmallRead);
}

// What happens to the file between the loading and the save: another program's save or damage
// behind the state is read from the state on; anything that changes the file the state saw
// makes the save read the whole file. Either way it writes and counts as a save without a state.
TEST_F(ReadingStateTest, ChangesMeanwhileAreReadAsAWholeReadingWouldReadThem) {
  const std::string base = ManyMenus(kManyMenus);
  const off_t end = static_cast<off_t>(base.size());
  const std::string other = ManyMenus(kManyMenus + 40);
  struct Case {
    const char* name;
    std::function<void(const std::string& directory, const std::string& path)> change;
    bool wholeRead;
  } cases[] = {
      {"AnotherProgramsSaves",
       [](const std::string& directory, const std::string&) {
         SaveElsewhere(directory, "P");
         SaveElsewhere(directory, "Q");
       },
       false},
      {"ADamagedMenuBehind",
       [](const std::string&, const std::string& path) { AppendRaw(path, "\"Cake\"\r\n\"mix"); },
       false},
      {"ACtrlZEndBehind",
       [](const std::string&, const std::string& path) {
         AppendRaw(path, "\"Cake\"\r\n\"**\"\r\n\x1ajunk");
       },
       false},
      {"AnItemTooLongBehind",
       [](const std::string&, const std::string& path) {
         AppendRaw(path, "\"" + std::string(MenuFile::kMaxItem + 1, 'x') + "\"\r\n");
       },
       false},
      {"ACtrlZHidingTheEndBehind",
       [](const std::string&, const std::string& path) {
         AppendRaw(path, "\x1a" + std::string(200, 'j'));
       },
       false},
      {"RewrittenByAnotherProgram",
       [&base](const std::string& directory, const std::string&) {
         MenuFile rewriter(directory);
         ASSERT_TRUE(rewriter.Rewrite(base, ManyMenus(kManyMenus - 100)).IsOk());
       },
       true},
      {"CutShorter",
       [end](const std::string&, const std::string& path) {
         ASSERT_EQ(::truncate(path.c_str(), end / 2), 0);
       },
       true},
      {"CutShorterAndGrownWithOtherBytes",
       [&other](const std::string&, const std::string& path) {
         ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
         WriteAtOffset(path, 1000, "\"x\"\r\n" + other.substr(1000));
       },
       true},
      {"OtherBytesInFrontOfTheState",
       [end](const std::string&, const std::string& path) {
         WriteAtOffset(path, end - 20, "\"Cut\"\r\n");
       },
       true},
      {"OtherBytesAtTheStart",
       [](const std::string&, const std::string& path) {
         WriteAtOffset(path, 0, "\"Cake\"\r\n\"**\"\r\n");
       },
       true},
      {"RemovedAndMadeAnew",
       [&other](const std::string&, const std::string& path) {
         ASSERT_EQ(::unlink(path.c_str()), 0);
         WriteFileBytes(path, other.substr(7));
       },
       true},
      // Another file put in its place, alike at both ends but with one menu more in the middle:
      // only its identity tells it from the one the state saw.
      {"ReplacedByAFileAlikeAtBothEnds",
       [&base](const std::string&, const std::string& path) {
         std::string alike = base;
         const std::string line = "\"a line of some length, with a comma\"\r\n";
         const size_t middle = alike.find(line, alike.size() / 2);
         alike.replace(middle, line.size(), "\"**\"\r\n\" of some length, with a comma\"\r\n");
         ASSERT_EQ(alike.size(), base.size());
         WriteFileBytes(path + ".new", alike);
         ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(base);
    MenuFile own(dir.Path());
    ASSERT_TRUE(Load(own));
    ASSERT_TRUE(own.AppendReadingState().taken);
    c.change(dir.Path(), Path());
    const std::string changed = ReadFileBytes(Path());
    const Saved expected = SaveWithoutState(changed);
    long long read = 0;
    const Saved saved = Save(own, read);
    EXPECT_EQ(saved, expected);
    if (c.wholeRead) {
      EXPECT_GE(read, static_cast<long long>(changed.size()));
    } else {
      EXPECT_LT(read, kSmallRead + static_cast<long long>(changed.size() - base.size()));
    }
  }
}

TEST_F(ReadingStateTest, AFailedSaveLeavesTheStateWhereItWas) {
  using Step = MenuAppender::Step;
  const std::string base = ManyMenus(kManyMenus);
  struct Case {
    const char* name;
    std::vector<Step> failing;
    AppendStatus status;
  } cases[] = {
      {"Write", {Step::Write}, AppendStatus::Failed},
      {"Sync", {Step::Sync}, AppendStatus::Failed},
      {"Close", {Step::Close}, AppendStatus::Failed},
      // The file cannot be put back: the new menu stays in it, and the next save counts it.
      {"SyncAndTruncate", {Step::Sync, Step::Truncate}, AppendStatus::FailedMayHold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(base);
    MenuFile own(dir.Path());
    ASSERT_TRUE(Load(own));
    const ReadingState before = own.AppendReadingState();
    ASSERT_TRUE(before.taken);
    own.SetAppendStepHook([&c](Step step) {
      return std::find(c.failing.begin(), c.failing.end(), step) != c.failing.end() ? EIO : 0;
    });
    long long read = 0;
    const Saved failed = Save(own, read);
    EXPECT_EQ(failed.result.status, c.status);
    EXPECT_TRUE(own.AppendReadingState().SamePlace(before));
    if (c.status == AppendStatus::Failed) {
      EXPECT_EQ(failed.bytes, base);
    }

    own.SetAppendStepHook({});
    OtherSaves("P");
    const std::string changed = ReadFileBytes(Path());
    const Saved saved = Save(own, read);
    EXPECT_EQ(saved, SaveWithoutState(changed));
    EXPECT_LT(read, kSmallRead);
    EXPECT_EQ(own.AppendReadingState().offset, static_cast<off_t>(saved.bytes.size()));
  }
}

TEST_F(ReadingStateTest, AStateAtTheStartOfAnEmptyOrANewFile) {
  // An empty file: the loading finds no menu and takes no state; one taken at its start holds.
  Write("");
  MenuFile own(dir.Path());
  EXPECT_FALSE(Load(own));
  EXPECT_FALSE(own.AppendReadingState().taken);
  {
    UniqueFd fd(::open(Path().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    const ReadingState start = ReadingState::Take(fd.Get(), 0, 0);
    ASSERT_TRUE(start.taken);
    EXPECT_EQ(start.keptSize, 0);
    own.SetAppendReadingState(start);
  }
  OtherSaves("P");
  OtherSaves("Q");
  long long read = 0;
  Saved saved = Save(own, read);
  EXPECT_EQ(saved.result, AppendResult::Ok());
  EXPECT_EQ(saved.menusBefore, 2u);
  EXPECT_EQ(saved.bytes,
            MenuBytes("P", {}) + MenuBytes("Q", {}) + MenuBytes("New", {"one", "two"}));
  EXPECT_EQ(own.AppendReadingState().menus, 3u);

  // The file removed: the save makes it anew, and the state of the old one goes with it.
  ASSERT_EQ(::unlink(Path().c_str()), 0);
  saved = Save(own, read);
  EXPECT_EQ(saved.result, AppendResult::Ok());
  EXPECT_EQ(saved.menusBefore, 0u);
  EXPECT_FALSE(own.AppendReadingState().taken);
  OtherSaves("P");
  saved = Save(own, read);
  EXPECT_EQ(saved.menusBefore, 2u);
  EXPECT_EQ(saved.bytes, MenuBytes("New", {"one", "two"}) + MenuBytes("P", {}) +
                             MenuBytes("New", {"one", "two"}));
  EXPECT_TRUE(own.AppendReadingState().taken);
  EXPECT_EQ(own.AppendReadingState().menus, 3u);
}

TEST_F(ReadingStateTest, ThePlanReadsFromTheStateAsTheSaveDoes) {
  const std::string base = ManyMenus(kManyMenus);
  Write(base);
  MenuFile own(dir.Path());
  ASSERT_TRUE(Load(own));
  OtherSaves("P");
  const long long before = BytesReadSoFar();
  EXPECT_EQ(own.PlanAppend().menusBefore, static_cast<size_t>(kManyMenus) + 1);
  EXPECT_LT(BytesReadSoFar() - before, kSmallRead);
  // A rewrite by this program forgets the state: the file is another one.
  ASSERT_TRUE(own.Rewrite(ReadFileBytes(Path()), MenuBytes("Only", {})).IsOk());
  EXPECT_FALSE(own.AppendReadingState().taken);
  EXPECT_EQ(own.PlanAppend().menusBefore, 1u);
}

// --- The same bytes and counts as without a state
// -------------------------------------------------

// Every prefix of a file with every kind of line and a few ends, loaded (which may take a state
// or not); then bytes written behind by another program and a save, twice. The saves with the
// state they have write and count as saves that read the whole file.
TEST_F(ReadingStateTest, WithAStateEverySaveWritesAndCountsAsOneWithout) {
  const std::string base = MenuBytes("Soup", {"boil"}) +
                           "\"Cake\"\r\n\"flour, sugar\"\r\n\"\"\r\n\"**\"\r\n" +
                           "Pie,crust , \"lid\"  \r\n**\r\"Tea\"\r\n\"a \"quoted\" word\"\r\n" +
                           "\"**\"\n\"Lone\"\r\n \"**\" \r\n\"**\",\"Dip\"\r\n\"**\"\r\0\0"s;
  const std::vector<std::string> ends = {"", "\r",
                                         "\x1a"
                                         "junk"};
  // What another program writes behind the file meanwhile: a whole menu, an LF that would end
  // a line whose CR the file ends with, the same behind zero bytes, a torn title.
  const std::vector<std::string> behind = {"", MenuBytes("P", {}), "\n" + MenuBytes("P", {}),
                                           "\0\n"s, "\"Ca"};
  std::vector<std::string> files;
  for (size_t cut = 0; cut <= base.size(); ++cut) {
    for (const std::string& end : ends) files.push_back(base.substr(0, cut) + end);
  }
  // And the fuzz corpus's files, whole.
  const std::string corpus = std::string(KC_SOURCE_DIR) + "/fuzz/corpus/menufile";
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    files.push_back(ReadFileBytes(entry.path().string()));
  }
  int withState = 0;
  for (const std::string& before : files) {
    for (const std::string& written : behind) {
      SCOPED_TRACE(test::Readable(before) + " then " + test::Readable(written));
      Write(before);
      MenuFile own(dir.Path());
      Load(own);
      for (int save = 0; save < 2; ++save) {
        if (!written.empty()) AppendRaw(Path(), written);
        const std::string changed = ReadFileBytes(Path());
        if (own.AppendReadingState().taken) ++withState;
        long long read = 0;
        const Saved saved = Save(own, read);
        ASSERT_EQ(saved, SaveWithoutState(changed)) << "save " << save + 1;
      }
    }
  }
  EXPECT_GT(withState, 1000);
}

}  // namespace
}  // namespace kc
