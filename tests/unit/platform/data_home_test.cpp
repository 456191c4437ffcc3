// The launcher's data directory: where it is for each XDG_DATA_HOME and HOME, and making it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/DataHome.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

TEST(DataHomePath, FollowsXdgDataHomeThenHome) {
  const struct {
    const char* xdg;
    const char* home;
    const char* path;
  } cases[] = {
      {"/data", "/home/cook", "/data/kelvcook"},
      {nullptr, "/home/cook", "/home/cook/.local/share/kelvcook"},
      {"", "/home/cook", "/home/cook/.local/share/kelvcook"},
      // A relative XDG_DATA_HOME is ignored, as the base directory rules ask.
      {"data", "/home/cook", "/home/cook/.local/share/kelvcook"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"", "home/cook", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DataHomePath(c.xdg, c.home), c.path)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

// Puts the current directory back after a test changed it.
class KeepCurrentDirectory {
 public:
  KeepCurrentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) != nullptr) saved_ = buffer;
  }
  ~KeepCurrentDirectory() {
    // Back where it was; a destructor has no one to tell when that fails (and a cast to void
    // does not quiet the unused-result warning that _FORTIFY_SOURCE turns on).
    if (!saved_.empty() && ::chdir(saved_.c_str()) != 0) saved_.clear();
  }
  KeepCurrentDirectory(const KeepCurrentDirectory&) = delete;
  KeepCurrentDirectory& operator=(const KeepCurrentDirectory&) = delete;

 private:
  std::string saved_;
};

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Creating the directory leaves the current directory alone: the paths of the command line are
// taken from where the program was started.
TEST(CreateDataHome, CreatesTheMissingDirectoriesForTheOwnerAndStaysWhereItIs) {
  KeepCurrentDirectory keep;
  test::TempDir dir;
  const std::string before = CurrentDirectory();
  const std::string path = DataHomePath(nullptr, dir.Path().c_str());
  ASSERT_EQ(CreateDataHome(path), "");
  EXPECT_EQ(CurrentDirectory(), before);
  EXPECT_EQ(Mode(dir.File(".local")), 0700u);
  EXPECT_EQ(Mode(dir.File(".local/share")), 0700u);
  EXPECT_EQ(Mode(path), 0700u);

  // An existing directory is used as it is, its mode untouched.
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  ASSERT_EQ(CreateDataHome(path + "/"), "");
  EXPECT_EQ(Mode(path), 0755u);
  EXPECT_EQ(CurrentDirectory(), before);
}

TEST(CreateDataHome, SaysWhatStandsInTheWay) {
  KeepCurrentDirectory keep;
  test::TempDir dir;
  const std::string before = CurrentDirectory();
  test::WriteFileBytes(dir.File("kelvcook"), "a file, not a directory");
  EXPECT_EQ(CreateDataHome(dir.File("kelvcook")),
            "cannot use " + dir.File("kelvcook") + ": Not a directory");
  EXPECT_EQ(CreateDataHome(dir.File("kelvcook/deeper")),
            "cannot create " + dir.File("kelvcook/deeper") + ": Not a directory");
  EXPECT_EQ(CreateDataHome(""), "neither XDG_DATA_HOME nor HOME names a directory");
  EXPECT_EQ(CurrentDirectory(), before);
}

}  // namespace
}  // namespace kc
