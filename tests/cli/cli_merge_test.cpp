// kelvcook merge OTHER on menu files in a temporary directory: what it takes and skips, that two
// copies come back together each way, that copies are counted, and what it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "cli/MenuReading.h"
#include "support/CommandRun.h"
#include "support/TestSupport.h"

namespace kc::cli {
namespace {

using test::MenuBytes;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

using Outcome = test::CommandOutcome;

// Parses args (without the program name) as main does and runs the command.
Outcome RunArgs(std::vector<std::string> args) {
  return test::RunCommand(std::move(args));
}

Outcome Merge(const std::string& into, const std::string& other, bool dryRun = false) {
  std::vector<std::string> args = {"merge", other, "--file", into};
  if (dryRun) args.emplace_back("--dry-run");
  return RunArgs(args);
}

// The menus of a file as the commands read them.
std::vector<Menu> MenusOf(const std::string& path) {
  MenuFile file(".");
  file.UseExactPath(path);
  return ReadMenus(file).menus;
}

std::vector<Menu> Sorted(std::vector<Menu> menus) {
  std::sort(menus.begin(), menus.end(), [](const Menu& a, const Menu& b) {
    return std::tie(a.title, a.lines) < std::tie(b.title, b.lines);
  });
  return menus;
}

const std::string kSoup = MenuBytes("Soup", {"Boil the stock", "Add salt"});
const std::string kRice = MenuBytes("Rice", {"Rinse", "Simmer 20 min"});
const std::string kTart = MenuBytes("Lemon Tart", {"Bake at 180 C"});
const std::string kStew = MenuBytes("Stew", {"Brown the meat", "Braise 2 h"});
const std::string kToast = MenuBytes("Toast", {});

// A laptop and a kitchen computer with copies of one file, each with menus of its own since,
// one of them saved on both: merged each way they hold the same menus, nothing lost or doubled,
// and merging again changes nothing.
TEST(MergeCommand, TwoCopiesThatGrewApartComeBackTogether) {
  TempDir dir;
  const std::string laptop = dir.File("laptop.txt");
  const std::string kitchen = dir.File("kitchen.txt");
  const std::string common = kSoup + kRice;
  // A line with a comma outside quotes reads as two lines: the copy taken is written in the
  // line layout and is still known as the same menu on the next merge.
  const std::string split = "\"Salad\"\r\n\"Wash\",\"Dress\"\r\n\"**\"\r\n";
  WriteFileBytes(laptop, common + kTart + kStew);
  WriteFileBytes(kitchen, common + kToast + kTart + split);

  Outcome o = Merge(laptop, kitchen);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "took 2 menus of " + kitchen + " as numbers 5 to 6; skipped 3 already here\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ReadFileBytes(laptop),
            common + kTart + kStew + kToast + MenuBytes("Salad", {"Wash", "Dress"}));

  o = Merge(kitchen, laptop);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "took 1 menu of " + laptop + " as number 6; skipped 5 already here\n");
  EXPECT_EQ(ReadFileBytes(kitchen), common + kToast + kTart + split + kStew);

  EXPECT_EQ(Sorted(MenusOf(laptop)), Sorted(MenusOf(kitchen)));
  EXPECT_EQ(MenusOf(laptop).size(), 6u);

  const std::string laptopNow = ReadFileBytes(laptop);
  const std::string kitchenNow = ReadFileBytes(kitchen);
  for (const auto& [into, other] : {std::pair{laptop, kitchen}, std::pair{kitchen, laptop}}) {
    o = Merge(into, other);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out,
              "took no menus of " + other + "; skipped 6 already here; nothing was changed\n");
  }
  EXPECT_EQ(ReadFileBytes(laptop), laptopNow);
  EXPECT_EQ(ReadFileBytes(kitchen), kitchenNow);
}

// Copies are counted, menus are told apart by every byte of the title and the lines, and what
// is taken keeps OTHER's order.
TEST(MergeCommand, TakesTheCopiesThisFileLacksInOthersOrder) {
  struct Case {
    const char* name;
    std::string here;
    std::string other;
    std::string taken;  // the bytes the merge appends
  };
  const std::vector<Case> cases = {
      {"twice there, once here", kSoup, kSoup + kSoup, kSoup},
      {"twice here, once there", kSoup + kSoup, kSoup, ""},
      {"nothing here", "", kSoup + kRice + kSoup, kSoup + kRice + kSoup},
      {"in OTHER's order", kRice, kStew + kRice + kSoup + kRice, kStew + kSoup + kRice},
      {"the title's letter case", kSoup, MenuBytes("soup", {"Boil the stock", "Add salt"}),
       MenuBytes("soup", {"Boil the stock", "Add salt"})},
      {"a space at a line's end", kSoup, MenuBytes("Soup", {"Boil the stock ", "Add salt"}),
       MenuBytes("Soup", {"Boil the stock ", "Add salt"})},
      {"one line fewer", kSoup, MenuBytes("Soup", {"Boil the stock"}),
       MenuBytes("Soup", {"Boil the stock"})},
      {"an empty line more", kToast, MenuBytes("Toast", {""}), MenuBytes("Toast", {""})},
      {"code page 437 letters",
       MenuBytes("Cr\x8a"
                 "me",
                 {"Mix"}),
       MenuBytes("Cr\x8a"
                 "me",
                 {"Mix"}) +
           MenuBytes("Cr\x82me", {"Mix"}),
       MenuBytes("Cr\x82me", {"Mix"})},
      {"an empty OTHER", kSoup, "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string here = dir.File("here.txt");
    const std::string other = dir.File("other.txt");
    WriteFileBytes(here, c.here);
    WriteFileBytes(other, c.other);
    const Outcome o = Merge(here, other);
    EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
    EXPECT_EQ(ReadFileBytes(here), c.here + c.taken) << c.name;
    EXPECT_EQ(ReadFileBytes(other), c.other) << c.name;  // OTHER is only read
    EXPECT_EQ(Merge(here, other).out.find("took no menus"), 0u) << c.name << ": merged twice";
    EXPECT_EQ(ReadFileBytes(here), c.here + c.taken) << c.name << ": merged twice";
  }
}

TEST(MergeCommand, DryRunListsWhatItWouldTakeAndChangesNothing) {
  TempDir dir;
  const std::string here = dir.File("here.txt");
  const std::string other = dir.File("other.txt");
  const std::string before = kSoup + kRice + kSoup + kRice + kSoup + kRice + kSoup + kRice + kSoup;
  WriteFileBytes(here, before);
  WriteFileBytes(other, kStew + kSoup + kTart);
  const Outcome o = Merge(here, other, true);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "10  Stew\n11  Lemon Tart\n");
  EXPECT_EQ(o.err, "kelvcook: would take 2 menus of " + other +
                       " as numbers 10 to 11; skipped 1 already here; nothing was changed\n");
  EXPECT_EQ(ReadFileBytes(here), before);
}

// OTHER is never the menu file itself, by whatever name it is reached.
TEST(MergeCommand, RefusesTheMenuFileItself) {
  TempDir dir;
  const std::string here = dir.File("here.txt");
  const std::string before = kSoup + "\"Half\"\r\n";  // a merge would complete this end
  WriteFileBytes(here, before);
  ASSERT_EQ(::symlink(here.c_str(), dir.File("link.txt").c_str()), 0);
  ASSERT_EQ(::link(here.c_str(), dir.File("hard.txt").c_str()), 0);
  for (const std::string& other :
       {here, dir.Path() + "/./here.txt", dir.File("link.txt"), dir.File("hard.txt")}) {
    const Outcome o = Merge(here, other);
    EXPECT_EQ(o.status, 1) << other;
    EXPECT_EQ(o.err, "kelvcook: " + other + ": that is the menu file itself; nothing merged\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(ReadFileBytes(here), before) << other;
  }
  // The same refusal when the menu file is the link.
  const Outcome o = Merge(dir.File("link.txt"), here);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(ReadFileBytes(here), before);
}

// A damaged OTHER is read up to its damage; the menu the damage is in is not taken.
TEST(MergeCommand, ADamagedOtherIsTakenUpToItsDamage) {
  TempDir dir;
  const std::string here = dir.File("here.txt");
  const std::string other = dir.File("other.txt");
  WriteFileBytes(here, kSoup);
  WriteFileBytes(other, kRice + kTart + "\"Half\"\r\n\"a line\"\r\n");
  const Outcome o = Merge(here, other);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "took 2 menus of " + other + " as numbers 2 to 3; skipped 0 already here\n");
  EXPECT_EQ(o.err, "kelvcook: warning: " + other +
                       " reads only into menu 3 (Input past end of file); menu 3 is not taken; "
                       "'kelvcook check --file " +
                       other + "' tells why\n");
  EXPECT_EQ(ReadFileBytes(here), kSoup + kRice + kTart);
}

// OTHER is read as it is merged, but its damage is still said before a failure to read the
// menu file here.
TEST(MergeCommand, ADamagedOtherIsSaidBeforeAMenuFileThatCannotBeRead) {
  TempDir dir;
  const std::string here = dir.File("here");
  const std::string other = dir.File("other.txt");
  ASSERT_EQ(::mkdir(here.c_str(), 0700), 0);
  WriteFileBytes(other, kRice + kTart + "\"Half\"\r\n\"a line\"\r\n");
  const Outcome o = Merge(here, other);
  EXPECT_EQ(o.status, 1);
  const std::string warning = "kelvcook: warning: " + other +
                              " reads only into menu 3 (Input past end of file); menu 3 is not "
                              "taken; 'kelvcook check --file " +
                              other + "' tells why\n";
  EXPECT_EQ(o.err.substr(0, warning.size()), warning) << o.err;
  EXPECT_NE(o.err.find("kelvcook: " + here, warning.size()), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

TEST(MergeCommand, TheFilesAtEitherEnd) {
  TempDir dir;
  const std::string here = dir.File("here.txt");
  const std::string other = dir.File("other.txt");
  WriteFileBytes(other, kRice);

  // No OTHER, or one that cannot be read as a file: nothing changes.
  WriteFileBytes(here, kSoup);
  for (const std::string& bad : {dir.File("missing.txt"), dir.Path()}) {
    const Outcome o = Merge(here, bad);
    EXPECT_EQ(o.status, 1) << bad;
    EXPECT_EQ(o.err.find("kelvcook: " + bad + ": "), 0u) << o.err;
    EXPECT_NE(o.err.find("; nothing merged"), std::string::npos) << o.err;
    EXPECT_EQ(ReadFileBytes(here), kSoup);
  }

  // A menu file not there yet is created with OTHER's menus.
  const std::string created = dir.File("new.txt");
  Outcome o = Merge(created, other);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFileBytes(created), kRice);

  // A damaged end here is completed by the same append, so the menu before reads as it did.
  WriteFileBytes(here, kSoup + "\"Half\"\r\n\"a line");
  o = Merge(here, other);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "took 1 menu of " + other + " as number 3; skipped 0 already here\n");
  const std::vector<Menu> menus = MenusOf(here);
  ASSERT_EQ(menus.size(), 3u);
  EXPECT_EQ(menus[1], (Menu{"Half", {"a line"}}));
  EXPECT_EQ(menus[2], (Menu{"Rice", {"Rinse", "Simmer 20 min"}}));

  // Behind an early Ctrl-Z nothing would ever be read: refused, the file as it was.
  const std::string hidden = kSoup + "\x1A" + std::string(200, 'x');
  WriteFileBytes(here, hidden);
  o = Merge(here, other);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("nothing merged, the file is as it was"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFileBytes(here), hidden);
}

TEST(MergeCommand, TakesExactlyOneOther) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"merge"}, std::vector<std::string>{"merge", "a.txt", "b.txt"}}) {
    EXPECT_EQ(RunArgs(args).status, 2) << args.size();
  }
}

}  // namespace
}  // namespace kc::cli
