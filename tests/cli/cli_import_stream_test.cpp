// Import and merge at sizes where the menus they know outgrow the first room kept for them:
// every duplicate still found with its number, copies counted, and the file that holds the new
// menus until the append gone afterwards.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/CommandRun.h"
#include "support/TestSupport.h"

namespace kc::test {
namespace {

// Sorted because readdir gives entries in no set order, so callers can compare the whole list. A
// directory that cannot be opened gives an empty list, which fails such a comparison.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Counts matches that do not overlap, since each search starts behind the last match. The text
// looked for must not be empty, or the search would never move on.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// The number stands in the title and in the step, so two recipes are the same menu only for the
// same i. The empty line at the end separates it from the next recipe.
std::string Recipe(size_t i) {
  return "Dish " + std::to_string(i) + "\nStir " + std::to_string(i) + "\n\n";
}

// The second file holds 4000 different dishes and 500 repeats. Dishes 2001 to 3000 are already in
// the menu file, which leaves 3000 new menus, numbers 3001 to 6000, each number equal to its
// dish's.
TEST(ImportAtSize, FindsEveryDuplicateWithItsNumber) {
  TempDir dir;
  const std::string path = dir.File("KelvCook.Txt");
  const std::string first = dir.File("first.txt");
  const std::string second = dir.File("second.txt");
  std::string text;
  for (size_t i = 1; i <= 3000; ++i) text += Recipe(i);
  WriteFileBytes(first, text);
  // Dishes 2001 to 6000, 4001 to 4500 twice.
  text.clear();
  for (size_t i = 2001; i <= 6000; ++i) text += Recipe(i);
  for (size_t i = 4001; i <= 4500; ++i) text += Recipe(i);
  WriteFileBytes(second, text);

  CommandOutcome o = RunCommand({"import", "--file", path, first});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "appended 3000 menus as numbers 1 to 3000\n");

  o = RunCommand({"import", "--dry-run", "--file", path, second});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("kelvcook: 3000 menus would be appended as numbers 3001 to 6000;"),
            std::string::npos);
  EXPECT_EQ(o.out.substr(0, 20), "Dish 3001\nStir 3001\n");
  // The first of the 3000 menus has no line end before it, so the count is one less.
  EXPECT_EQ(Count(o.out, "\nDish "), 2999u);

  o = RunCommand({"import", "--file", path, second});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "appended 3000 menus as numbers 3001 to 6000\n");
  EXPECT_EQ(Count(o.err, "skipped: already in the file as number"), 1000u);
  EXPECT_EQ(Count(o.err, "skipped: twice in this import"), 500u);
  EXPECT_NE(o.err.find("second.txt, recipe 1 (Dish 2001): skipped: already in the file as "
                       "number 2001\n"),
            std::string::npos);
  // Recipes are counted from 1 within second.txt, so recipe 1000 is dish 2000 + 1000, the last one
  // the menu file already has.
  EXPECT_NE(o.err.find("second.txt, recipe 1000 (Dish 3000): skipped: already in the file as "
                       "number 3000\n"),
            std::string::npos);
  // Recipe 4500 is the last of the file: 4000 dishes, then the 500th repeat, dish 4500.
  EXPECT_NE(o.err.find("second.txt, recipe 4500 (Dish 4500): skipped: twice in this import\n"),
            std::string::npos);
  EXPECT_EQ(RunCommand({"show", "--file", path, "6000"}).out, "Dish 6000\nStir 6000\n");
  EXPECT_EQ(RunCommand({"show", "--file", path, "3001"}).out, "Dish 3001\nStir 3001\n");
  // Nothing is left of the file the menus waited in.
  EXPECT_EQ(Names(dir.Path()),
            (std::vector<std::string>{"KelvCook.Txt", "first.txt", "second.txt"}));
}

// The command run with standard input read from the file at input.
CommandOutcome RunWithInput(const std::string& input, std::vector<std::string> args) {
  // Standard input belongs to the whole test process, so it is kept here and put back after the
  // command.
  const int saved = ::dup(STDIN_FILENO);
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  // Descriptor 0 now refers to the open file by itself, so fd can be closed before the command
  // runs.
  EXPECT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
  ::close(fd);
  CommandOutcome o = RunCommand(std::move(args));
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  return o;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A Meal-Master archive of several blocks, in code page 437, with repeats and a recipe changed
// on the way in: the same menus, messages and rejects from standard input as from the file.
TEST(ImportAtSize, StandardInputReadsAsTheFile) {
  std::string archive;
  // A recipe is under 120 bytes, so there are more than 20000 of them, but only 5000 different
  // titles.
  for (size_t i = 0; archive.size() < 2500000; ++i) {
    archive += "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n      Title: Caf\x82 " +
               std::to_string(i % 5000) +
               "\r\n\r\n      1 c  Flour\r\n\r\n  Bake at 180\xF8.\r\nMMMMM\r\n";
    // Added after the eighth recipe, this one is recipe 9, and each later recipe's number is its i
    // plus 2. It also makes the 5001st different menu.
    if (i == 7)
      archive +=
          "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n      Title: \"Q\"\r\n\r\n  "
          "x\r\nMMMMM\r\n";
  }
  TempDir dir;
  const std::string input = dir.File("archive.mmf");
  WriteFileBytes(input, archive);
  const std::string fromFile = dir.File("file.txt");
  const std::string fromInput = dir.File("input.txt");
  const CommandOutcome file =
      RunCommand({"import", "--file", fromFile, "--rejects", dir.File("file.rej"), input});
  // Each run has its own menu file, so neither finds the other's menus already there.
  const CommandOutcome in =
      RunWithInput(input, {"import", "--file", fromInput, "--rejects", dir.File("input.rej"), "-"});
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(in.status, file.status);
  EXPECT_EQ(file.out, "appended 5001 menus as numbers 1 to 5001\n");
  EXPECT_EQ(in.out, file.out);
  EXPECT_NE(file.err.find("not UTF-8; read as code page 437"), std::string::npos) << file.err;
  EXPECT_NE(file.err.find("recipe 9 (''Q''): double quotes became ''"), std::string::npos)
      << file.err.substr(0, 400);
  // Title number 0 comes again at i = 5000, which is recipe 5002. The message shows the code page
  // 437 byte 82 as the two UTF-8 bytes of the same letter.
  EXPECT_NE(file.err.find("recipe 5002 (Caf\xC3\xA9 0): skipped: twice in this import"),
            std::string::npos);
  // The messages may differ only in the name of the input and the path of the rejects file, so
  // both are made equal first. EXPECT_TRUE keeps a failure from printing both long texts.
  EXPECT_TRUE(Replaced(Replaced(in.err, "standard input", input), dir.File("input.rej"),
                       dir.File("file.rej")) == file.err);
  EXPECT_TRUE(ReadFileBytes(fromInput) == ReadFileBytes(fromFile));
  // Neither the skipped repeats nor the recipe with changed quotes counts as a reject.
  EXPECT_EQ(ReadFileBytes(dir.File("input.rej")), "");
  EXPECT_EQ(ReadFileBytes(dir.File("file.rej")), "");
}

// The menu file starts with 3000 menus: dishes 1 to 2000 once and 2001 to 2500 twice. The merge
// takes a second copy of dishes 1 to 1000 and the new dishes 2501 to 3000, which makes 1500; the
// other 2000 of the 3500 menus in other are skipped.
TEST(MergeAtSize, CountsCopiesAndLeavesNothingBehind) {
  TempDir dir;
  const std::string path = dir.File("KelvCook.Txt");
  const std::string other = dir.File("other.txt");
  std::string ours;
  std::string theirs;
  for (size_t i = 1; i <= 2500; ++i) {
    const std::string menu = MenuBytes("Dish " + std::to_string(i), {"Stir"});
    ours += menu;
    // Dishes 1 to 1000 here twice there; 2001 to 2500 twice here, once there.
    if (i <= 2000) theirs += menu;
    if (i <= 1000) theirs += menu;
    if (i > 2000) ours += menu;
  }
  for (size_t i = 2501; i <= 3000; ++i) theirs += MenuBytes("Dish " + std::to_string(i), {"Stir"});
  WriteFileBytes(path, ours);
  WriteFileBytes(other, theirs);

  CommandOutcome o = RunCommand({"merge", "--dry-run", "--file", path, other});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "kelvcook: would take 1500 menus of " + other +
                       " as numbers 3001 to 4500; skipped 2000 already here; nothing was "
                       "changed\n");
  // The first 16 characters reach into the second line, whose number also starts with 300.
  EXPECT_EQ(o.out.substr(0, 16), "3001  Dish 1\n300");
  EXPECT_EQ(Count(o.out, "\n"), 1500u);
  EXPECT_NE(o.out.find("\n4500  Dish 3000\n"), std::string::npos);

  o = RunCommand({"merge", "--file", path, other});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "took 1500 menus of " + other +
                       " as numbers 3001 to 4500; skipped 2000 already here\n");
  // The second copies of dishes 1 to 1000 take numbers 3001 to 4000, so the first new dish follows
  // at 4001.
  EXPECT_EQ(RunCommand({"show", "--file", path, "4001"}).out, "Dish 2501\nStir\n");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"KelvCook.Txt", "other.txt"}));
  // The menu file now has at least as many copies of each menu as other, so all 3500 are skipped.
  o = RunCommand({"merge", "--file", path, other});
  EXPECT_EQ(o.out,
            "took no menus of " + other + "; skipped 3500 already here; nothing was changed\n");
}

}  // namespace
}  // namespace kc::test
