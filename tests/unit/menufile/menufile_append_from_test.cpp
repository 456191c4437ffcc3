// An append whose bytes come from a file: the same bytes in the menu file as the append of the
// same bytes from memory, copied in blocks, and undone at a failure of any step of it.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/Error.h"
#include "menufile/MenuFile.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

using test::MenuBytes;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using Step = MenuAppender::Step;

using namespace std::string_literals;

const std::string kOne = MenuBytes("Soup", {"boil"});
constexpr char kNone[] = "none";  // no menu file

// Menus enough to fill several of the 1 MiB blocks the copy goes in, each its own: a block
// boundary falls inside a menu.
std::string ManyMenus(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) {
    bytes += MenuBytes("Menu " + std::to_string(i),
                       {std::string(200, static_cast<char>('a' + i % 26)), "**"});
  }
  return bytes;
}

// The open file holding bytes, its name already gone, as the import keeps the menus it reads.
class SourceFile {
 public:
  SourceFile(const TempDir& dir, const std::string& bytes) {
    const std::string path = dir.File("source");
    WriteFileBytes(path, bytes);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::unlink(path.c_str());
  }
  ~SourceFile() { ::close(fd_); }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_ = -1;
};

size_t EntriesIn(const std::string& path) {
  size_t count = 0;
  if (DIR* listing = ::opendir(path.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      count += name != "." && name != ".." ? 1 : 0;
    }
    ::closedir(listing);
  }
  return count;
}

struct Before {
  const char* name;
  std::string bytes;  // kNone: no file
};

const Before kStates[] = {
    {"NoFile", kNone},
    {"Empty", ""},
    {"OneMenu", kOne},
    {"OpenQuote", kOne + "\"Cake"},
    {"NoTerminator", kOne + "\"Cake\"\r\n\"mix\"\r\n"},
    {"LoneLf", kOne + "\"Cake\"\n"},
    {"CtrlZShortTail", kOne + "\x1a" + std::string(20, 'j')},
    {"CtrlZLongTail", kOne + "\x1a" + std::string(120, 'j')},
    {"ZeroBytes", kOne + "\0\0"s},
};

// Each state of the file's end, and menus that fit one block or need several: the bytes and
// the numbers are those of the append from memory.
TEST(AppendFrom, WritesWhatTheAppendFromMemoryWrites) {
  const std::string small = MenuBytes("New", {"one", "**"});
  const std::string large = ManyMenus(12000);  // about 2.6 MiB
  ASSERT_GT(large.size(), size_t{2} << 20);
  for (const Before& state : kStates) {
    for (const std::string* added : {&small, &large}) {
      SCOPED_TRACE(std::string(state.name) + (added == &small ? " small" : " large"));
      TempDir memoryDir;
      TempDir fileDir;
      if (state.bytes != kNone) {
        WriteFileBytes(memoryDir.File("KelvCook.Txt"), state.bytes);
        WriteFileBytes(fileDir.File("KelvCook.Txt"), state.bytes);
      }
      MenuFile fromMemory(memoryDir.Path());
      const AppendResult expected = fromMemory.AppendMenus({*added});
      ASSERT_EQ(expected, AppendResult::Ok());

      MenuFile fromFile(fileDir.Path());
      int writes = 0;
      fromFile.SetAppendStepHook([&](Step step) {
        writes += step == Step::Write ? 1 : 0;
        return 0;
      });
      const SourceFile source(fileDir, *added);
      const AppendResult result = fromFile.AppendMenusFrom(source.Get());
      ASSERT_EQ(result, AppendResult::Ok());
      EXPECT_EQ(result.menusBefore, expected.menusBefore);
      EXPECT_EQ(ReadFileBytes(fileDir.File("KelvCook.Txt")),
                ReadFileBytes(memoryDir.File("KelvCook.Txt")));
      EXPECT_EQ(writes, added == &small ? 1 : 3);
      EXPECT_EQ(EntriesIn(fileDir.Path()), 1u);  // no temporary name left
    }
  }
}

TEST(AppendFrom, AnEmptySourceLeavesTheFileAlone) {
  for (const Before& state : kStates) {
    SCOPED_TRACE(state.name);
    TempDir dir;
    const std::string path = dir.File("KelvCook.Txt");
    if (state.bytes != kNone) WriteFileBytes(path, state.bytes);
    MenuFile file(dir.Path());
    const SourceFile source(dir, "");
    EXPECT_EQ(file.AppendMenusFrom(source.Get()), AppendResult::Ok());
    EXPECT_EQ(::access(path.c_str(), F_OK) == 0, state.bytes != kNone);
    if (state.bytes != kNone) {
      EXPECT_EQ(ReadFileBytes(path), state.bytes);
    }
  }
}

// A failure at any step, the second and the last block's write included, leaves the file with
// exactly the bytes it had (or absent, as it was), and no temporary name.
TEST(AppendFrom, AFailedStepLeavesTheFileAsItWas) {
  const std::string large = ManyMenus(12000);
  struct Case {
    const char* name;
    Step step;
    int nth;  // the failing call of that step, counted from 1
  } cases[] = {
      {"FirstWrite", Step::Write, 1}, {"SecondWrite", Step::Write, 2},
      {"LastWrite", Step::Write, 3},  {"Sync", Step::Sync, 1},
      {"Close", Step::Close, 1},      {"Link", Step::Link, 1},
  };
  for (const Before& state : kStates) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(state.name) + " " + c.name);
      const bool created = state.bytes == kNone;
      if (c.step == Step::Link && !created) continue;  // only a new file is linked
      TempDir dir;
      const std::string path = dir.File("KelvCook.Txt");
      if (!created) WriteFileBytes(path, state.bytes);
      MenuFile file(dir.Path());
      int calls = 0;
      file.SetAppendStepHook([&](Step step) {
        if (step != c.step) return 0;
        return ++calls == c.nth ? ENOSPC : 0;
      });
      const SourceFile source(dir, large);
      const AppendResult result = file.AppendMenusFrom(source.Get());
      EXPECT_EQ(result.status, AppendStatus::Failed);
      EXPECT_EQ(result.error, err::kDiskFull) << result.Text();
      EXPECT_EQ(calls, c.nth);
      if (created) {
        EXPECT_NE(::access(path.c_str(), F_OK), 0);
        EXPECT_EQ(EntriesIn(dir.Path()), 0u);
      } else {
        EXPECT_EQ(ReadFileBytes(path), state.bytes);
        EXPECT_EQ(EntriesIn(dir.Path()), 1u);
      }
      // The next append goes in as if nothing had been tried.
      file.SetAppendStepHook({});
      const AppendResult next = file.AppendMenusFrom(source.Get());
      ASSERT_EQ(next, AppendResult::Ok());
    }
  }
}

// Another program's save between the opening and the lock is counted, and kept: the new menus
// follow it. A damage no append can complete refuses, the file as it was.
TEST(AppendFrom, CountsAnotherProgramsSaveAndRefusesAnEndItCannotComplete) {
  TempDir dir;
  const std::string path = dir.File("KelvCook.Txt");
  WriteFileBytes(path, kOne);
  MenuFile file(dir.Path());
  MenuFile otherProgram(dir.Path());
  file.SetAppendStepHook([&](Step step) {
    if (step == Step::Opened) {
      EXPECT_EQ(otherProgram.AppendMenu("Theirs", {"**"}), AppendResult::Ok());
    }
    return 0;
  });
  const std::string added = ManyMenus(6000);
  const SourceFile source(dir, added);
  const AppendResult result = file.AppendMenusFrom(source.Get());
  ASSERT_EQ(result, AppendResult::Ok());
  EXPECT_EQ(result.menusBefore, 2u);
  EXPECT_TRUE(ReadFileBytes(path) == kOne + MenuFile::MenuBytes("Theirs", {"**"}) + added);

  file.SetAppendStepHook({});
  const struct {
    const char* name;
    std::string bytes;
    AppendStatus status;
  } refused[] = {
      {"CtrlZFarFromTheEnd", kOne + "\x1a" + std::string(200, 'j'), AppendStatus::EndHiddenByCtrlZ},
      {"ItemTooLong", "\"" + std::string(MenuFile::kMaxItem + 10, 'a') + "\"\r\n",
       AppendStatus::ItemTooLong},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(file.AppendMenusFrom(source.Get()).status, c.status);
    EXPECT_EQ(ReadFileBytes(path), c.bytes);
  }
}

}  // namespace
}  // namespace kc
