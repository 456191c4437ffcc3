// Which menu file the commands work on, as the program's command line gives it: --data-home and
// --file before or after the command, KELVCOOK_FILE, the fall back to the data home (said once),
// the user's own paths taken from the shell's directory, and what `where` prints.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "support/CommandRun.h"
#include "support/TestSupport.h"

namespace kc::cli {
namespace {

using test::FileExists;
using test::MenuBytes;
using test::ReadFileBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFileBytes;

using Outcome = test::CommandOutcome;

// Parses args (without the program name) as main does and runs the command.
Outcome RunArgs(std::vector<std::string> args) {
  return test::RunCommand(std::move(args));
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The shell's directory (here_, holding its own menu file unless a test removes it) and a data
// home with another, XDG_DATA_HOME pointing at it and KELVCOOK_FILE unset.
class MenuLocationCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    saved_ = buffer;
    ASSERT_EQ(::chdir(here_.Path().c_str()), 0);
    WriteFileBytes(hereMenus_, MenuBytes("Here Soup", {"Stir"}));
    ASSERT_EQ(::mkdir(dataHome_.c_str(), 0700), 0);
    WriteFileBytes(homeMenus_, MenuBytes("Lemon Tart", {"Bake at 180 C."}));
  }
  void TearDown() override { ASSERT_EQ(::chdir(saved_.c_str()), 0); }

  TempDir here_;
  TempDir xdg_;
  ScopedEnv xdgEnv_{"XDG_DATA_HOME", xdg_.Path().c_str()};
  ScopedEnv fileEnv_{"KELVCOOK_FILE", nullptr};
  std::string dataHome_ = xdg_.File("kelvcook");
  std::string hereMenus_ = here_.File("KelvCook.Txt");
  std::string homeMenus_ = dataHome_ + "/KelvCook.Txt";
  std::string saved_;
};

TEST_F(MenuLocationCommandsTest, DataHomeAndFileAreTakenBeforeAndAfterTheCommand) {
  const std::string other = here_.File("other.txt");
  WriteFileBytes(other, MenuBytes("Other Rice", {"Boil"}));
  const struct {
    std::vector<std::string> args;
    const char* listed;
  } cases[] = {
      {{"list"}, "1  Here Soup\n"},
      {{"list", "--data-home"}, "1  Lemon Tart\n"},
      {{"--data-home", "list"}, "1  Lemon Tart\n"},
      {{"list", "--file", "other.txt"}, "1  Other Rice\n"},
      {{"--file", "other.txt", "list"}, "1  Other Rice\n"},
      // The command's own --file wins over the one before it, and over --data-home.
      {{"--file", "nowhere.txt", "list", "--file", "other.txt"}, "1  Other Rice\n"},
      {{"--data-home", "list", "--file", "other.txt"}, "1  Other Rice\n"},
      {{"--file", "other.txt", "list", "--data-home"}, "1  Other Rice\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    const Outcome o = RunArgs(c.args);
    EXPECT_EQ(o.status, 0) << shown << o.err;
    EXPECT_EQ(o.out, c.listed) << shown;
    EXPECT_EQ(o.err, "") << shown;
  }
}

TEST_F(MenuLocationCommandsTest, DataHomeIsCreatedAndRefusedWhereItCannotBe) {
  // A data directory not there yet is made, for its owner; list creates no menu file.
  TempDir fresh;
  {
    ScopedEnv xdg("XDG_DATA_HOME", fresh.File("share").c_str());
    const Outcome o = RunArgs({"list", "--data-home"});
    EXPECT_EQ(o.status, 1);  // no menu file there yet to list
    struct stat st {};
    ASSERT_EQ(::stat(fresh.File("share/kelvcook").c_str(), &st), 0) << o.err;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(FileExists(fresh.File("share/kelvcook/KelvCook.Txt")));
  }
  // A plain file in the way: said, with the program's status for it, and nothing run.
  WriteFileBytes(fresh.File("blocked"), "");
  ScopedEnv xdg("XDG_DATA_HOME", fresh.File("blocked").c_str());
  const Outcome o = RunArgs({"--data-home", "list"});
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "kelvcook: --data-home: cannot create " + fresh.File("blocked/kelvcook") +
                       ": Not a directory\n");
}

TEST_F(MenuLocationCommandsTest, TheUsersPathsAreTakenFromTheShellsDirectory) {
  // import ./x with --data-home reads the file here and appends to the data home's file.
  WriteFileBytes(here_.File("chili.txt"), "Chili\nSimmer an hour\n");
  Outcome o = RunArgs({"--data-home", "import", "./chili.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFileBytes(homeMenus_),
            MenuBytes("Lemon Tart", {"Bake at 180 C."}) + MenuBytes("Chili", {"Simmer an hour"}));
  EXPECT_EQ(ReadFileBytes(hereMenus_), MenuBytes("Here Soup", {"Stir"}));

  // -o and --rejects land here, never in the data directory.
  o = RunArgs({"export", "--data-home", "-o", "out.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFileBytes(here_.File("out.txt")),
            "Lemon Tart\nBake at 180 C.\n\nChili\nSimmer an hour\n");
  EXPECT_FALSE(FileExists(dataHome_ + "/out.txt"));

  WriteFileBytes(here_.File("empty.json"), "{}");
  o = RunArgs({"import", "--data-home", "empty.json", "--rejects", "rejects.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(FileExists(here_.File("rejects.txt"))) << o.err;
  EXPECT_FALSE(FileExists(dataHome_ + "/rejects.txt"));

  // KELVCOOK_FILE's relative path too.
  ScopedEnv file("KELVCOOK_FILE", "sub/menus.txt");
  ASSERT_EQ(::mkdir(here_.File("sub").c_str(), 0700), 0);
  WriteFileBytes(here_.File("sub/menus.txt"), MenuBytes("Sub Stew", {}));
  o = RunArgs({"list"});
  EXPECT_EQ(o.out, "1  Sub Stew\n") << o.err;
}

TEST_F(MenuLocationCommandsTest, FallingBackToTheDataHomeIsSaidOnce) {
  ASSERT_EQ(::unlink(hereMenus_.c_str()), 0);
  Outcome o = RunArgs({"list"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1  Lemon Tart\n");
  EXPECT_EQ(o.err, "kelvcook: using the menu file in the data home: " + homeMenus_ + "\n");

  // A save goes there too, said once however many menus go in.
  WriteFileBytes(here_.File("two.txt"), "Soup\nBoil\n\nTea\nSteep\n");
  o = RunArgs({"import", "two.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Count(o.err, "using the menu file in the data home"), 1u) << o.err;
  EXPECT_EQ(ReadFileBytes(homeMenus_), MenuBytes("Lemon Tart", {"Bake at 180 C."}) +
                                           MenuBytes("Soup", {"Boil"}) +
                                           MenuBytes("Tea", {"Steep"}));
  EXPECT_FALSE(FileExists(hereMenus_));

  // Asked for, it is no news: --data-home and where say nothing more.
  EXPECT_EQ(RunArgs({"--data-home", "list"}).err, "");
  o = RunArgs({"where"});
  EXPECT_EQ(o.out, homeMenus_ + " (the data home)\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(MenuLocationCommandsTest, WhereSaysWhichFileAndWhy) {
  const std::string here = here_.Path();
  const struct {
    const char* name;
    bool hereFile;
    bool homeFile;
    const char* environment;
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {
      {"here", true, true, nullptr, {"where"}, here + "/KelvCook.Txt (the current directory)\n"},
      {"the data home", false, true, nullptr, {"where"}, homeMenus_ + " (the data home)\n"},
      {"nowhere yet",
       false,
       false,
       nullptr,
       {"where"},
       here + "/KelvCook.Txt (not there yet: created on the first save)\n"},
      {"KELVCOOK_FILE",
       true,
       true,
       "menus.txt",
       {"where"},
       here + "/menus.txt (KELVCOOK_FILE; not there yet: created on the first save)\n"},
      {"--file",
       true,
       true,
       "menus.txt",
       {"where", "--file", "./KelvCook.Txt"},
       here + "/KelvCook.Txt (--file)\n"},
      {"--data-home",
       true,
       true,
       nullptr,
       {"--data-home", "where"},
       homeMenus_ + " (--data-home)\n"},
      {"--data-home, none there",
       true,
       false,
       nullptr,
       {"where", "--data-home"},
       homeMenus_ + " (--data-home; not there yet: created on the first save)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)::unlink(hereMenus_.c_str());
    (void)::unlink(homeMenus_.c_str());
    if (c.hereFile) WriteFileBytes(hereMenus_, MenuBytes("Here Soup", {}));
    if (c.homeFile) WriteFileBytes(homeMenus_, MenuBytes("Lemon Tart", {}));
    ScopedEnv file("KELVCOOK_FILE", c.environment);
    const Outcome o = RunArgs(c.args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, c.printed);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(FileExists(hereMenus_), c.hereFile) << "where creates nothing";
  }
}

}  // namespace
}  // namespace kc::cli
