// Which menu file the rule picks: each source present or not, in any letter case, with
// KELVCOOK_FILE, --file and --data-home, and what it says of a file not there yet.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "menufile/MenuLocation.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// Runs the test in a directory of its own, and goes back afterwards.
class MenuLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    saved_ = buffer;
    ASSERT_EQ(::chdir(here_.Path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(saved_.c_str()), 0); }

  TempDir here_;  // the current directory
  TempDir home_;  // the data home
  TempDir other_;
  std::string saved_;
};

TEST_F(MenuLocationTest, TheRuleTakesTheFirstSourceThatApplies) {
  const std::string home = home_.Path();
  const std::string named = other_.File("named.txt");
  const std::string fromEnv = other_.File("env.txt");
  const struct {
    const char* name;
    const char* hereFile;  // the menu file's name in the current directory, or none
    const char* homeFile;  // the same in the data home
    bool namedExists;      // whether named and fromEnv exist
    bool fileOption;
    bool dataHomeOption;
    bool environment;
    bool haveDataHome;  // whether there is a data directory at all (HOME set)
    MenuSource source;
    std::string path;
    bool exists;
  } cases[] = {
      {"nothing anywhere", nullptr, nullptr, false, false, false, false, true, MenuSource::NewHere,
       "./KelvCook.Txt", false},
      {"here", "KelvCook.Txt", nullptr, false, false, false, false, true,
       MenuSource::CurrentDirectory, "./KelvCook.Txt", true},
      {"here in other letters", "KELVCOOK.TXT", nullptr, false, false, false, false, true,
       MenuSource::CurrentDirectory, "./KELVCOOK.TXT", true},
      {"here before the data home", "kelvcook.txt", "KelvCook.Txt", false, false, false, false,
       true, MenuSource::CurrentDirectory, "./kelvcook.txt", true},
      {"the data home when none is here", nullptr, "KelvCook.Txt", false, false, false, false, true,
       MenuSource::DataHome, home + "/KelvCook.Txt", true},
      {"the data home in other letters", nullptr, "KELVCOOK.TXT", false, false, false, false, true,
       MenuSource::DataHome, home + "/KELVCOOK.TXT", true},
      {"no data directory at all", nullptr, nullptr, false, false, false, false, false,
       MenuSource::NewHere, "./KelvCook.Txt", false},
      {"--file before everything", "KelvCook.Txt", "KelvCook.Txt", true, true, true, true, true,
       MenuSource::FileOption, named, true},
      {"--file not there yet", "KelvCook.Txt", nullptr, false, true, false, false, true,
       MenuSource::FileOption, named, false},
      {"--data-home before KELVCOOK_FILE and here", "KelvCook.Txt", "KELVCOOK.TXT", true, false,
       true, true, true, MenuSource::DataHomeOption, home + "/KELVCOOK.TXT", true},
      {"--data-home, its file not there yet", "KelvCook.Txt", nullptr, false, false, true, false,
       true, MenuSource::DataHomeOption, home + "/KelvCook.Txt", false},
      {"KELVCOOK_FILE before here", "KelvCook.Txt", "KelvCook.Txt", true, false, false, true, true,
       MenuSource::Environment, fromEnv, true},
      {"KELVCOOK_FILE not there yet", "KelvCook.Txt", nullptr, false, false, false, true, true,
       MenuSource::Environment, fromEnv, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh directories for each case.
    for (const char* name : {"KelvCook.Txt", "KELVCOOK.TXT", "kelvcook.txt"}) {
      (void)::unlink(here_.File(name).c_str());
      (void)::unlink(home_.File(name).c_str());
    }
    (void)::unlink(named.c_str());
    (void)::unlink(fromEnv.c_str());
    if (c.hereFile != nullptr) WriteFileBytes(here_.File(c.hereFile), "\"A\"\r\n\"**\"\r\n");
    if (c.homeFile != nullptr) WriteFileBytes(home_.File(c.homeFile), "\"B\"\r\n\"**\"\r\n");
    if (c.namedExists) {
      WriteFileBytes(named, "");
      WriteFileBytes(fromEnv, "");
    }

    MenuSources sources;
    if (c.fileOption) sources.fileOption = named;
    sources.dataHomeOption = c.dataHomeOption;
    if (c.environment) sources.environmentFile = fromEnv;
    if (c.haveDataHome) sources.dataHome = home;
    const MenuLocation location = LocateMenuFile(sources);
    EXPECT_EQ(MenuSourceText(location.source), MenuSourceText(c.source));
    EXPECT_EQ(location.source, c.source);
    EXPECT_EQ(location.path, c.path);
    EXPECT_EQ(location.exists, c.exists);
    // A path the user named is used as it stands; the others are searched by letter case in
    // their directory, where a save creates the file.
    const bool named_path =
        c.source == MenuSource::FileOption || c.source == MenuSource::Environment;
    EXPECT_EQ(location.exactPath, named_path ? c.path : "");
    if (!named_path) {
      EXPECT_EQ(
          location.directory,
          c.source == MenuSource::DataHome || c.source == MenuSource::DataHomeOption ? home : ".");
    }
  }
}

TEST_F(MenuLocationTest, AFileThatCannotBeReadIsStillTheOneThere) {
  // A directory stands where the menu file would be: the rule takes it (the read then says
  // what is wrong) rather than going on to the data home's file.
  ASSERT_EQ(::mkdir(here_.File("KelvCook.Txt").c_str(), 0700), 0);
  WriteFileBytes(home_.File("KelvCook.Txt"), "\"B\"\r\n\"**\"\r\n");
  MenuSources sources;
  sources.dataHome = home_.Path();
  const MenuLocation location = LocateMenuFile(sources);
  EXPECT_EQ(location.source, MenuSource::CurrentDirectory);
  EXPECT_EQ(location.path, "./KelvCook.Txt");
  ASSERT_EQ(::rmdir(here_.File("KelvCook.Txt").c_str()), 0);
}

TEST_F(MenuLocationTest, AbsolutePathsDropTheDotParts) {
  const std::string here = AbsoluteMenuPath(".");
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(here.front(), '/');
  const struct {
    std::string given;
    std::string absolute;
  } cases[] = {
      {"./KelvCook.Txt", here + "/KelvCook.Txt"},
      {"menus/./a.txt", here + "/menus/a.txt"},
      {"../x.txt", here + "/../x.txt"},  // ".." kept: a link may stand before it
      {"/data//kelvcook/./KelvCook.Txt", "/data/kelvcook/KelvCook.Txt"},
      {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsoluteMenuPath(c.given), c.absolute) << c.given;
}

}  // namespace
}  // namespace kc
