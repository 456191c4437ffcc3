// Replacing the whole menu file: the new bytes in place and the old ones kept, nothing changed on
// a failure, saves of another program during rewrites neither lost nor doubled, and a rewrite
// killed at any of its steps leaving the old or the new file whole and no temporary file; where
// the file system has no unnamed files, the same through a named temporary.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "menufile/MenuFile.h"
#include "menufile/PosixFile.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

using test::MenuBytes;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The names in a directory, "." and ".." left out.
std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(dir);
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Every title the reader finds, in file order; throws what the reading throws.
std::vector<std::string> Titles(MenuFile& file) {
  TitleIndex titles;
  double count = 0;
  file.LoadTitleIndex(titles, count);
  std::vector<std::string> out;
  for (size_t i = 1; i <= static_cast<size_t>(count); ++i) out.emplace_back(titles.Get(i));
  return out;
}

class RewriteTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.File("KelvCook.Txt"); }
  TempDir dir;
  MenuFile file{dir.Path()};
  const std::string old_ = MenuBytes("Soup", {"boil"}) + MenuBytes("Rice", {"steam"});
  const std::string new_ = MenuBytes("Rice", {"steam"});
};

TEST_F(RewriteTest, PutsTheNewBytesInPlaceAndKeepsTheOldFile) {
  WriteFileBytes(Path(), old_);
  ASSERT_EQ(::chmod(Path().c_str(), 0640), 0);
  ASSERT_TRUE(file.Rewrite(old_, new_).IsOk());
  EXPECT_EQ(ReadFileBytes(Path()), new_);
  EXPECT_EQ(ReadFileBytes(Path() + "~"), old_);
  EXPECT_EQ(file.BackupPath(), Path() + "~");
  EXPECT_EQ(ModeOf(Path()), 0640u);
  // Nothing else is left beside them.
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"KelvCook.Txt", "KelvCook.Txt~"}));

  // The next rewrite keeps the file it replaces, not the first one.
  const std::string third = MenuBytes("Tea", {});
  ASSERT_TRUE(file.Rewrite(new_, third).IsOk());
  EXPECT_EQ(ReadFileBytes(Path()), third);
  EXPECT_EQ(ReadFileBytes(Path() + "~"), new_);
  // A save after a rewrite lands in the new file.
  ASSERT_TRUE(file.AppendMenu("Jam", {"**"}).IsOk());
  EXPECT_EQ(ReadFileBytes(Path()), third + MenuBytes("Jam", {}));
  EXPECT_EQ(ReadFileBytes(Path() + "~"), new_);
}

TEST_F(RewriteTest, ALinkedFileIsReplacedAndTheLinkStays) {
  ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0755), 0);
  WriteFileBytes(dir.File("real/menus.txt"), old_);
  ASSERT_EQ(::symlink("real/menus.txt", Path().c_str()), 0);
  ASSERT_TRUE(file.Rewrite(old_, new_).IsOk());
  struct stat st {};
  ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(dir.File("real/menus.txt")), new_);
  EXPECT_EQ(ReadFileBytes(dir.File("real/menus.txt~")), old_);
}

TEST_F(RewriteTest, FailuresLeaveTheFileAsItWas) {
  struct Case {
    const char* name;
    std::string expected;
    bool backupBlocked;  // a non-empty directory where the old file would be kept
    RewriteResult result;
  } cases[] = {
      {"FileChangedSinceRead", MenuBytes("Soup", {"boil"}), false, RewriteResult::Changed()},
      {"BackupCannotBeKept", old_, true, RewriteResult::Failed(err::kPathFileAccess)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    MenuFile menus(here.Path());
    const std::string path = here.File("KelvCook.Txt");
    WriteFileBytes(path, old_);
    if (c.backupBlocked) {
      ASSERT_EQ(::mkdir((path + "~").c_str(), 0755), 0);
      WriteFileBytes(path + "~/x", "x");
    }
    const std::set<std::string> before = Names(here.Path());
    const RewriteResult result = menus.Rewrite(c.expected, new_);
    EXPECT_EQ(result.status, c.result.status);
    EXPECT_FALSE(result.Text().empty());
    EXPECT_EQ(ReadFileBytes(path), old_);
    EXPECT_EQ(Names(here.Path()), before);  // no new file left behind
  }
  // A missing file is not made by a rewrite.
  TempDir empty;
  MenuFile none(empty.Path());
  EXPECT_EQ(none.Rewrite("", new_), RewriteResult::Failed(err::kFileNotFound));
  EXPECT_TRUE(Names(empty.Path()).empty());
}

// The new file written as it is made, put in place only when the file under the lock is the one
// it was made from (the same file, size and digest), or that file with bytes added behind, which
// are taken on first. Anything else: Changed, the file as it was and no new file left.
TEST_F(RewriteTest, ATargetIsPutInPlaceOnlyOverTheFileItWasMadeFrom) {
  const std::string added = MenuBytes("Jam", {"stir"});
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> meanwhile;
    bool takesAdded;  // whether the target takes on bytes added behind
    RewriteStatus status;
    std::string after;  // the file afterwards, when Ok
  } cases[] = {
      {"Same", [](const std::string&) {}, true, RewriteStatus::Ok, new_},
      {"Grown", [&](const std::string& p) { WriteFileBytes(p, old_ + added); }, true,
       RewriteStatus::Ok, new_ + added},
      {"GrownNotTaken", [&](const std::string& p) { WriteFileBytes(p, old_ + added); }, false,
       RewriteStatus::Changed, old_ + added},
      // The same size and other bytes, a shorter file, another file under the name.
      {"OtherBytes",
       [&](const std::string& p) {
         std::string other = old_;
         other[1] = 'X';
         WriteFileBytes(p, other);
       },
       true, RewriteStatus::Changed, ""},
      {"Shorter", [&](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 3), 0); }, true,
       RewriteStatus::Changed, old_.substr(0, 3)},
      {"Replaced",
       [&](const std::string& p) {
         WriteFileBytes(p + ".other", old_);
         ASSERT_EQ(::rename((p + ".other").c_str(), p.c_str()), 0);
       },
       true, RewriteStatus::Changed, old_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    MenuFile menus(here.Path());
    const std::string path = here.File("KelvCook.Txt");
    WriteFileBytes(path, old_);
    RewriteSource source;
    {
      const int fd = ::open(path.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(ReadSource(fd, source), 0);
      ::close(fd);
    }
    EXPECT_EQ(source.size, old_.size());
    RewriteTarget target;
    ASSERT_EQ(target.Open(path), 0);
    // Written in pieces, as a command makes it.
    ASSERT_EQ(target.Add(new_.substr(0, 5)), 0);
    ASSERT_EQ(target.Add(new_.substr(5)), 0);
    std::string back;
    ASSERT_EQ(target.Read(2, 4, back), 0);
    EXPECT_EQ(back, new_.substr(2, 4));
    c.meanwhile(path);
    const std::string before = ReadFileBytes(path);
    std::vector<std::pair<uint64_t, uint64_t>> taken;
    const RewriteResult result =
        menus.Commit(target, source, [&](int fd, uint64_t from, uint64_t to, RewriteTarget& t) {
          taken.emplace_back(from, to);
          if (!c.takesAdded) return false;
          std::string bytes(static_cast<size_t>(to - from), '\0');
          EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(from)),
                    static_cast<ssize_t>(bytes.size()));
          return t.Add(bytes) == 0;
        });
    EXPECT_EQ(result.status, c.status) << result.Text();
    if (c.status == RewriteStatus::Ok) {
      EXPECT_EQ(ReadFileBytes(path), c.after);
      EXPECT_EQ(ReadFileBytes(path + "~"), before);
      EXPECT_EQ(Names(here.Path()), (std::set<std::string>{"KelvCook.Txt", "KelvCook.Txt~"}));
    } else {
      EXPECT_EQ(ReadFileBytes(path), before);
      EXPECT_FALSE(test::FileExists(path + "~"));
    }
    const bool grew = before.size() > old_.size() && before.compare(0, old_.size(), old_) == 0;
    using Taken = std::vector<std::pair<uint64_t, uint64_t>>;
    const Taken expected = grew ? Taken{{old_.size(), before.size()}} : Taken{};
    EXPECT_EQ(taken, expected);
  }
  // A target not put in place leaves nothing behind. It has no name while it is made; where the
  // file system has no unnamed files, its temporary name goes with it.
  for (const int fault : {0, EOPNOTSUPP}) {
    SCOPED_TRACE(fault);
    posix::SetUnnamedFault(fault);
    TempDir here;
    WriteFileBytes(here.File("KelvCook.Txt"), old_);
    {
      RewriteTarget target;
      ASSERT_EQ(target.Open(here.File("KelvCook.Txt")), 0);
      ASSERT_EQ(target.Add(new_), 0);
      EXPECT_EQ(Names(here.Path()).size(), fault == 0 ? 1u : 2u);
    }
    EXPECT_EQ(Names(here.Path()), (std::set<std::string>{"KelvCook.Txt"}));
  }
  posix::SetUnnamedFault(0);
}

// A child saving in a loop while this process deletes menus one by one with rewrites, and
// another child reading the titles in a loop: every save is in the file once, in order, every
// deleted menu is gone, and every reading found whole menus only.
TEST_F(RewriteTest, SavesDuringRewritesAreNeitherLostNorDoubled) {
  constexpr int kSaves = 150;
  constexpr int kDeletes = 120;
  std::string start;
  for (int i = 0; i < kDeletes; ++i) start += MenuBytes("Del " + std::to_string(i), {"x"});
  WriteFileBytes(Path(), start);

  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    MenuFile mine(dir.Path());
    for (int i = 0; i < kSaves; ++i) {
      if (!mine.AppendMenu("Save " + std::to_string(i), {"y", "**"}).IsOk()) ::_exit(1);
    }
    ::_exit(0);
  }
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    MenuFile mine(dir.Path());
    // Until the last save is in: each reading is of whole menus of the two kinds.
    for (int pass = 0; pass < 100000; ++pass) {
      std::vector<std::string> titles;
      try {
        titles = Titles(mine);
      } catch (const Error&) {
        ::_exit(2);
      }
      for (const std::string& t : titles) {
        if (t.rfind("Del ", 0) != 0 && t.rfind("Save ", 0) != 0) ::_exit(3);
      }
      if (!titles.empty() && titles.back() == "Save " + std::to_string(kSaves - 1)) ::_exit(0);
    }
    ::_exit(0);
  }

  // A delete after each save that came in, so that the saver has its turns between rewrites
  // (rewrites one after another without end could keep it opening replaced files).
  int deleted = 0;
  int changed = 0;
  size_t savesSeen = 0;
  int status = 0;
  bool saverDone = false;
  while (deleted < kDeletes) {
    const std::string bytes = ReadFileBytes(Path());
    size_t saves = 0;
    for (size_t at = 0; (at = bytes.find("\"Save ", at)) != std::string::npos; ++at) ++saves;
    if (saves == savesSeen && !saverDone) {
      saverDone = ::waitpid(saver, &status, WNOHANG) == saver;
      continue;
    }
    savesSeen = saves;
    const std::string menu = MenuBytes("Del " + std::to_string(deleted), {"x"});
    const size_t at = bytes.find(menu);
    ASSERT_NE(at, std::string::npos) << deleted;
    const std::string without = bytes.substr(0, at) + bytes.substr(at + menu.size());
    const RewriteResult result = file.Rewrite(bytes, without);
    if (result.status == RewriteStatus::Changed) {
      ++changed;  // a save came in between the reading and the lock: made again
      ASSERT_LT(changed, 100000);
      continue;
    }
    ASSERT_TRUE(result.IsOk()) << result.Text();
    ++deleted;
  }
  if (!saverDone) {
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::string expected;
  for (int i = 0; i < kSaves; ++i) expected += MenuBytes("Save " + std::to_string(i), {"y"});
  EXPECT_EQ(ReadFileBytes(Path()), expected);
}

// A rewrite killed after each of its steps: the path names the old file or the new one, whole,
// and the next rewrite and save work.
TEST_F(RewriteTest, KilledAtAnyStepLeavesTheOldOrTheNewFileWhole) {
  using Step = MenuRewriter::Step;
  const std::map<Step, bool> newAfter = {
      {Step::Streamed, false},   {Step::Locked, false}, {Step::NewWritten, false},
      {Step::BackupKept, false}, {Step::Renamed, true}, {Step::Done, true},
  };
  // The new bytes whole, or written into a target as they are made.
  for (const bool streamed : {false, true})
    for (const auto& [step, isNew] : newAfter) {
      SCOPED_TRACE(static_cast<int>(step));
      SCOPED_TRACE(streamed);
      TempDir here;
      const std::string path = here.File("KelvCook.Txt");
      WriteFileBytes(path, old_);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        MenuFile mine(here.Path());
        mine.SetRewriteStepHook([at = step](Step reached) {
          if (reached == at) ::kill(::getpid(), SIGKILL);
        });
        if (streamed) {
          RewriteSource source;
          const int fd = ::open(path.c_str(), O_RDONLY);
          if (fd < 0 || ReadSource(fd, source) != 0) ::_exit(1);
          ::close(fd);
          RewriteTarget target;
          if (target.Open(path) != 0 || target.Add(new_) != 0) ::_exit(1);
          mine.Commit(target, source);
        } else {
          mine.Rewrite(old_, new_);
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      const std::string now = ReadFileBytes(path);
      EXPECT_EQ(now, isNew ? new_ : old_);

      MenuFile after(here.Path());
      after.SetLockTimeoutMs(100);  // the killed program's lock went with it
      const std::string next = MenuBytes("Tea", {});
      ASSERT_TRUE(after.Rewrite(now, next).IsOk());
      ASSERT_TRUE(after.AppendMenu("Jam", {"**"}).IsOk());
      EXPECT_EQ(ReadFileBytes(path), next + MenuBytes("Jam", {}));
      EXPECT_EQ(ReadFileBytes(path + "~"), now);
    }
}

// Unnamed files fail to be made with the error given while it lives, as on a file system
// without them (0: made as the system makes them).
class UnnamedFault {
 public:
  explicit UnnamedFault(int error) { posix::SetUnnamedFault(error); }
  ~UnnamedFault() { posix::SetUnnamedFault(0); }
  UnnamedFault(const UnnamedFault&) = delete;
  UnnamedFault& operator=(const UnnamedFault&) = delete;
};

// Runs a rewrite of old into new in here's KelvCook.Txt, whole or streamed through a target;
// hook is called at every step (Streamed: the target is made and written, the commit begins).
// In a child process, so that the hook may kill it: the child's
// status as waitpid says it.
int RewriteInChild(const TempDir& here, const std::string& old, const std::string& fresh,
                   bool streamed, const std::function<void(MenuRewriter::Step)>& hook) {
  const std::string path = here.File("KelvCook.Txt");
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    MenuFile mine(here.Path());
    mine.SetRewriteStepHook(hook);
    RewriteResult result;
    if (streamed) {
      RewriteSource source;
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0 || ReadSource(fd, source) != 0) ::_exit(1);
      ::close(fd);
      RewriteTarget target;
      if (target.Open(path) != 0 || target.Add(fresh) != 0) ::_exit(1);
      result = mine.Commit(target, source);
    } else {
      result = mine.Rewrite(old, fresh);
    }
    ::_exit(result.IsOk() ? 0 : 2);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return status;
}

// A rewrite killed at any step leaves no temporary file: the new file has no name until it is
// put in place, and the old one is KelvCook.Txt~ only once that is whole.
TEST_F(RewriteTest, KilledAtAnyStepLeavesNoTemporaryFile) {
  using Step = MenuRewriter::Step;
  const std::set<std::string> before = {"KelvCook.Txt"};
  const std::set<std::string> withBackup = {"KelvCook.Txt", "KelvCook.Txt~"};
  const std::map<Step, std::set<std::string>> namesAfter = {
      {Step::Streamed, before},       {Step::Locked, before},      {Step::NewWritten, before},
      {Step::BackupKept, withBackup}, {Step::Renamed, withBackup}, {Step::Done, withBackup},
  };
  for (const bool streamed : {false, true})
    for (const auto& [step, names] : namesAfter) {
      SCOPED_TRACE(static_cast<int>(step));
      SCOPED_TRACE(streamed);
      TempDir here;
      WriteFileBytes(here.File("KelvCook.Txt"), old_);
      const int status = RewriteInChild(here, old_, new_, streamed, [at = step](Step reached) {
        if (reached == at) ::kill(::getpid(), SIGKILL);
      });
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      EXPECT_EQ(Names(here.Path()), names);
      const bool isNew = step == Step::Renamed || step == Step::Done;
      EXPECT_EQ(ReadFileBytes(here.File("KelvCook.Txt")), isNew ? new_ : old_);
      if (names.count("KelvCook.Txt~") != 0) {
        EXPECT_EQ(ReadFileBytes(here.File("KelvCook.Txt~")), old_);
      }
    }
}

// Where the file system has no unnamed files (EOPNOTSUPP; EISDIR from a kernel without them),
// the new file is written under a hidden temporary name and renamed as before; another failure
// to make it is a failure, and leaves the file as it was.
TEST_F(RewriteTest, WithoutUnnamedFilesTheNewFileHasATemporaryName) {
  struct Case {
    const char* name;
    int fault;
    bool temporarySeen;  // a hidden temporary beside the file once the new one is written
    RewriteResult result;
  } cases[] = {
      {"Unnamed", 0, false, RewriteResult::Ok()},
      {"NotSupported", EOPNOTSUPP, true, RewriteResult::Ok()},
      {"OldKernel", EISDIR, true, RewriteResult::Ok()},
      {"Refused", EACCES, false, RewriteResult::Failed(err::kPathFileAccess)},
      {"DiskFull", ENOSPC, false, RewriteResult::Failed(err::kDiskFull)},
  };
  for (const Case& c : cases)
    for (const bool streamed : {false, true}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(streamed);
      TempDir here;
      MenuFile menus(here.Path());
      const std::string path = here.File("KelvCook.Txt");
      WriteFileBytes(path, old_);
      ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
      const UnnamedFault fault(c.fault);
      std::set<std::string> written;
      menus.SetRewriteStepHook([&](MenuRewriter::Step step) {
        if (step == MenuRewriter::Step::NewWritten) written = Names(here.Path());
      });
      RewriteResult result;
      if (streamed) {
        RewriteSource source;
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ReadSource(fd, source), 0);
        ::close(fd);
        RewriteTarget target;
        const int opened = target.Open(path);
        if (opened != 0) {
          result = RewriteResult::Failed(opened);
        } else {
          ASSERT_EQ(target.Add(new_), 0);
          result = menus.Commit(target, source);
        }
      } else {
        result = menus.Rewrite(old_, new_);
      }
      EXPECT_EQ(result, c.result) << result.Text();
      if (c.result.IsOk()) {
        ASSERT_EQ(written.size(), c.temporarySeen ? 2U : 1U);
        if (c.temporarySeen) {
          written.erase("KelvCook.Txt");
          EXPECT_EQ(written.begin()->rfind(".KelvCook.Txt.", 0), 0U) << *written.begin();
        }
        EXPECT_EQ(ReadFileBytes(path), new_);
        EXPECT_EQ(ReadFileBytes(path + "~"), old_);
        EXPECT_EQ(ModeOf(path), 0604u);
        EXPECT_EQ(Names(here.Path()), (std::set<std::string>{"KelvCook.Txt", "KelvCook.Txt~"}));
      } else {
        EXPECT_EQ(ReadFileBytes(path), old_);
        EXPECT_EQ(Names(here.Path()), std::set<std::string>{"KelvCook.Txt"});
      }
    }
}

}  // namespace
}  // namespace kc
