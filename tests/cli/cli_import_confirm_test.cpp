// Import and merge know a menu again by its title and lines, never by a hash alone: with a hash
// that files every key under the same number, every command gives the same menus, counts and
// messages as with the real one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Import.h"
#include "cli/MenuReading.h"
#include "menufile/MenuFile.h"
#include "support/CommandRun.h"
#include "support/TestSupport.h"

namespace kc::test {
namespace {

uint64_t OneHashForAll(std::string_view /*bytes*/) {
  return 0x5eed5eed5eed5eedULL;
}

// The hash of the key tables for a scope.
class KeyHashSeam {
 public:
  explicit KeyHashSeam(bool oneForAll)
      : before_(cli::SetKeyHash(oneForAll ? OneHashForAll : nullptr)) {}
  ~KeyHashSeam() { cli::SetKeyHash(before_); }
  KeyHashSeam(const KeyHashSeam&) = delete;
  KeyHashSeam& operator=(const KeyHashSeam&) = delete;

 private:
  cli::KeyHashFunction before_;
};

std::string MealMaster(const std::string& title, const std::string& step) {
  return "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n      Title: " + title +
         "\r\n\r\n      1 c  Flour\r\n\r\n  " + step + "\r\nMMMMM\r\n";
}

std::string JsonRecipe(const std::string& name, const std::string& step) {
  return R"({"@context":"https://schema.org","@type":"Recipe","name":")" + name +
         R"(","recipeIngredient":["1 leek"],"recipeInstructions":")" + step + R"("})";
}

// The same menus laid out otherwise: a zero byte after each line, which the reading drops.
std::string ZeroBytesBetween(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    out += c;
    if (c == '\n') out += '\0';
  }
  return out;
}

struct Scenario {
  const char* name;
  std::string menuFile;                         // the menu file's bytes before the steps
  std::vector<std::vector<std::string>> steps;  // each command; FILE names the menu file
  std::vector<std::string> expected;            // texts the real hash's error or output must hold
};

struct Outcome {
  std::vector<CommandOutcome> runs;
  std::string menuFile;
};

Outcome RunScenario(const TempDir& dir, const Scenario& s) {
  const std::string path = dir.File("KelvCook.Txt");
  ::unlink(path.c_str());
  if (!s.menuFile.empty()) WriteFileBytes(path, s.menuFile);
  Outcome outcome;
  for (std::vector<std::string> args : s.steps) {
    for (std::string& arg : args) {
      if (arg == "FILE") arg = path;
      if (arg.starts_with("@")) arg = dir.File(arg.substr(1));
    }
    outcome.runs.push_back(RunCommand(args));
  }
  outcome.menuFile = ReadFileBytes(path);
  return outcome;
}

TEST(KnownMenus, OneHashForAllKeysGivesWhatTheRealHashGives) {
  TempDir dir;
  const std::string mm = MealMaster("Leek soup", "Boil.") + MealMaster("Bread", "Bake.") +
                         MealMaster("Leek soup", "Boil.") + MealMaster("Leek soup", "Stew.");
  WriteFileBytes(dir.File("a.mmf"), mm);
  WriteFileBytes(dir.File("b.mmf"), MealMaster("Bread", "Bake.") + MealMaster("Jam", "Stir."));
  WriteFileBytes(dir.File("a.txt"), "Tea\nSteep\n\nToast\nGrill\n\nTea\nSteep\n\nTea\nBrew\n");
  WriteFileBytes(dir.File("b.txt"), "Toast\nGrill\n\nPie\nBake\n");
  // An array read element by element, and an object read whole, each with a repeat.
  WriteFileBytes(dir.File("a.json"),
                 "[" + JsonRecipe("Stew", "Simmer.") + "," + JsonRecipe("Salad", "Toss.") + "," +
                     JsonRecipe("Stew", "Simmer.") + "," + JsonRecipe("Stew", "Bake.") + "]");
  WriteFileBytes(dir.File("b.json"), R"({"@graph":[)" + JsonRecipe("Salad", "Toss.") + "," +
                                         JsonRecipe("Salad", "Toss.") + "," +
                                         JsonRecipe("Rice", "Cook.") + "]}");
  const std::string ours = MenuBytes("Soup", {"boil"}) + MenuBytes("Cake", {}) +
                           MenuBytes("Soup", {"boil"}) + MenuBytes("Soup", {"stew"});
  WriteFileBytes(dir.File("other.txt"), MenuBytes("Soup", {"boil"}) + MenuBytes("Pie", {}) +
                                            MenuBytes("Soup", {"boil"}) +
                                            MenuBytes("Soup", {"boil"}) + MenuBytes("Cake", {}) +
                                            MenuBytes("Soup", {"stew"}) + MenuBytes("Pie", {}));

  // The menus of a.txt and a.mmf, laid out otherwise than an import writes them.
  const std::string scratch = dir.File("scratch.txt");
  ASSERT_EQ(RunCommand({"import", "--file", scratch, dir.File("a.txt"), dir.File("a.mmf")}).out,
            "appended 6 menus as numbers 1 to 6\n");
  const std::string laidOut = ZeroBytesBetween(ReadFileBytes(scratch));

  const std::vector<Scenario> scenarios = {
      {"meal-master, repeats inside and against the file",
       "",
       {{"import", "--file", "FILE", "@a.mmf"},
        {"import", "--dry-run", "--file", "FILE", "@b.mmf", "@a.mmf"},
        {"import", "--file", "FILE", "@b.mmf", "@a.mmf"}},
       {"appended 3 menus as numbers 1 to 3", "recipe 3 (Leek soup): skipped: twice in this import",
        "recipe 1 (Bread): skipped: already in the file as number 2",
        "appended 1 menu as number 4"}},
      {"plain text",
       "",
       {{"import", "--file", "FILE", "@a.txt"},
        {"import", "--dry-run", "--file", "FILE", "@b.txt", "@b.txt"},
        {"import", "--file", "FILE", "@b.txt", "@a.txt"}},
       {"appended 3 menus as numbers 1 to 3", "recipe 3 (Tea): skipped: twice in this import",
        "recipe 1 (Toast): skipped: already in the file as number 2",
        "recipe 2 (Pie): skipped: twice in this import"}},
      {"json, an array and a whole document",
       "",
       {{"import", "--file", "FILE", "@a.json"},
        {"import", "--dry-run", "--file", "FILE", "@b.json", "@a.json"},
        {"import", "--file", "FILE", "@b.json", "@a.json"},
        {"import", "--allow-duplicates", "--file", "FILE", "@a.json"}},
       {"appended 3 menus as numbers 1 to 3", "(Salad): skipped: already in the file as number 2",
        "appended 1 menu as number 4", "appended 3 menus as numbers 5 to 7"}},
      {"a file laid out otherwise holds the menus",
       laidOut,
       {{"import", "--dry-run", "--file", "FILE", "@a.txt", "@a.mmf"},
        {"import", "--file", "FILE", "@b.txt", "@a.mmf", "@a.txt"}},
       {"recipe 1 (Tea): skipped: already in the file as number 1",
        "recipe 4 (Leek soup): skipped: already in the file as number 6",
        "kelvcook: nothing new to import; nothing was changed", "appended 1 menu as number 7"}},
      {"merge, copies counted",
       ours,
       {{"merge", "--dry-run", "--file", "FILE", "@other.txt"},
        {"merge", "--file", "FILE", "@other.txt"},
        {"merge", "--file", "FILE", "@other.txt"}},
       {"would take 3 menus of", "skipped 4 already here", "took 3 menus of",
        "as numbers 5 to 7; skipped 4 already here", "took no menus of"}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    Outcome real;
    Outcome one;
    {
      const KeyHashSeam seam(false);
      real = RunScenario(dir, s);
    }
    {
      const KeyHashSeam seam(true);
      one = RunScenario(dir, s);
    }
    std::string all;
    for (const CommandOutcome& run : real.runs) all += run.out + run.err;
    for (const std::string& text : s.expected) {
      EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
    }
    ASSERT_EQ(one.runs.size(), real.runs.size());
    for (size_t i = 0; i < real.runs.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      EXPECT_EQ(one.runs[i].status, real.runs[i].status);
      EXPECT_EQ(one.runs[i].out, real.runs[i].out);
      EXPECT_EQ(one.runs[i].err, real.runs[i].err);
    }
    EXPECT_EQ(one.menuFile, real.menuFile);
  }
}

// Entries filed under one hash are found in the order filed, also after the table has grown
// many times; those a confirmation refuses are passed over.
TEST(KeyTable, FindsTheFirstEntryConfirmedAfterGrowing) {
  cli::KeyTable table;
  constexpr uint32_t kEntries = 20000;
  constexpr uint64_t kShared = uint64_t{0xABCDEF01} << 32;
  for (uint32_t entry = 0; entry < kEntries; ++entry) {
    // Every fourth entry under one hash; the others spread, some of them beside it.
    table.Add(entry % 4 == 0 ? kShared : (uint64_t{entry} << 32) | entry, entry);
  }
  for (const uint32_t wanted : {0U, 4U, 400U, kEntries - 4}) {
    SCOPED_TRACE(wanted);
    std::vector<uint32_t> asked;
    const uint32_t found = table.Find(kShared, [&](uint32_t entry) {
      asked.push_back(entry);
      return entry >= wanted;
    });
    EXPECT_EQ(found, wanted);
    ASSERT_EQ(asked.size(), wanted / 4 + 1);
    for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], i * 4);
  }
  EXPECT_EQ(table.Find(kShared, [](uint32_t) { return false; }), cli::KeyTable::kNone);
  EXPECT_EQ(table.Find(uint64_t{0xFFFFFFF0} << 32, [](uint32_t) { return true; }),
            cli::KeyTable::kNone);
}

// Where each menu starts, as the stream gives it before reading the menu: the byte after the
// line end of the terminator before it, zero bytes between menus and a file's ends of either
// kind alike.
TEST(MenuStream, OffsetIsWhereTheNextMenuStarts) {
  const std::string soup = MenuBytes("Soup", {"boil", "stir"});
  const std::string cake = MenuBytes("Cake", {});
  const std::string pie = MenuBytes("Pie", {"bake"});
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint64_t> starts;
  } cases[] = {
      {"line ends CR LF", soup + cake + pie, {0, soup.size(), soup.size() + cake.size()}},
      {"zero bytes between", soup + std::string(3, '\0') + cake, {0, soup.size()}},
      {"a menu past the first block",
       std::string(70000, '\0') + soup + cake,
       {0, 70000 + soup.size()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("KelvCook.Txt");
    WriteFileBytes(path, c.bytes);
    MenuFile file(".");
    file.UseExactPath(path);
    cli::MenuStream stream(file);
    std::vector<uint64_t> starts;
    for (cli::Menu menu;;) {
      const uint64_t at = stream.Offset();
      if (!stream.Next(menu)) break;
      starts.push_back(at);
    }
    EXPECT_EQ(starts, c.starts);
  }
}

}  // namespace
}  // namespace kc::test
