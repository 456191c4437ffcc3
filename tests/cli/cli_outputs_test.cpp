// The files the commands write besides the menu file (print's --printer file, export's -o,
// import's --rejects, check's mended copy): never the menu file under any name, letter case or
// link; written whole or not at all, through injected failures of each step; what is wrong with
// a path said as it is. Also import of what is not a plain file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/WholeFiles.h"
#include "menufile/PosixFile.h"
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

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The names in a directory, sorted.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Makes the named step of every output write fail with failure for the life of the object; the
// Write step fails at its second write(), after a first piece of the file went out.
class ScopedFault {
 public:
  ScopedFault(OutputStep step, int failure) {
    SetOutputFault([this, step, failure](OutputStep now) {
      if (now != step) return 0;
      if (now == OutputStep::Write && ++writes_ < 2) return 0;
      return failure;
    });
  }
  ~ScopedFault() { SetOutputFault(nullptr); }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;

 private:
  int writes_ = 0;
};

// One output option of a command: the arguments that write to PATH (put in for "@").
struct OutputUse {
  const char* name;
  std::vector<std::string> args;
};

std::vector<std::string> WithPath(std::vector<std::string> args, const std::string& path) {
  for (std::string& arg : args) {
    if (arg == "@") arg = path;
  }
  return args;
}

// The commands run in a directory of their own (the shell's, where the menu file is looked for
// by letter case), with a data home of their own and no menu file or printer from the
// environment.
class OutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    saved_ = buffer;
    ASSERT_EQ(::chdir(here_.Path().c_str()), 0);
    WriteFileBytes(bad_, "{\"name\": \"Broken\", \"recipeIngredient\": [\n");
  }
  void TearDown() override { ASSERT_EQ(::chdir(saved_.c_str()), 0); }

  static Outcome Run(std::vector<std::string> args) { return test::RunCommand(std::move(args)); }

  // The guard of a command told --file KelvCook.Txt in this directory.
  MenuFileGuard GuardOfMenuFileHere() const {
    return MenuFileGuard(MenuLocation{.source = MenuSource::FileOption,
                                      .directory = ".",
                                      .exactPath = here_.File("KelvCook.Txt"),
                                      .path = here_.File("KelvCook.Txt"),
                                      .exists = true});
  }

  // The outputs a command can be told to write.
  std::vector<OutputUse> Uses() const {
    return {
        {"print", {"print", "1", "--printer", "@"}},
        {"export", {"export", "-o", "@"}},
        {"import", {"import", bad_, "--rejects", "@"}},
    };
  }

  TempDir here_;
  TempDir xdg_;
  TempDir inputs_;  // the files to import, outside the directory looked at
  ScopedEnv xdgEnv_{"XDG_DATA_HOME", xdg_.Path().c_str()};
  ScopedEnv fileEnv_{"KELVCOOK_FILE", nullptr};
  ScopedEnv printerEnv_{"KELVCOOK_PRINTER", nullptr};
  std::string bad_ = inputs_.File("bad.json");
  std::string saved_;
};

const std::string kMenus = MenuBytes("Soup", {"Boil"}) + MenuBytes("Rice", {"Steam", "Salt"});

// The menu file found by letter case as kelvcook.txt here: every output option, named as the
// menu file in any way, is refused with a message naming the path, and nothing is written.
TEST_F(OutputsTest, TheMenuFileUnderAnyNameIsRefusedByEveryOutput) {
  const std::string menu = here_.File("kelvcook.txt");
  struct Name {
    const char* name;
    std::string path;
    std::function<void()> make;  // what the case needs beside the menu file
  };
  const std::vector<Name> names = {
      {"TheNameItIsFoundBy", "kelvcook.txt", [] {}},
      {"ThePathItIsFoundBy", menu, [] {}},
      {"TheExactNameThatWouldHideIt", "KelvCook.Txt", [] {}},
      {"AnotherLetterCase", "KELVCOOK.TXT", [] {}},
      {"ThroughASubdirectory", "sub/../KelvCook.txt", [] { ::mkdir("sub", 0755); }},
      {"ASymbolicLink", "link.txt", [] { ASSERT_EQ(::symlink("kelvcook.txt", "link.txt"), 0); }},
      {"ALinkToTheExactName", "dangling.txt",
       [] { ASSERT_EQ(::symlink("KelvCook.Txt", "dangling.txt"), 0); }},
      {"AHardLink", "hard.txt", [] { ASSERT_EQ(::link("kelvcook.txt", "hard.txt"), 0); }},
  };
  for (const OutputUse& use : Uses()) {
    for (const Name& name : names) {
      SCOPED_TRACE(std::string(use.name) + " " + name.name);
      std::filesystem::remove_all(here_.Path() + "/sub");
      for (const std::string& entry : Entries(here_.Path())) ::unlink(here_.File(entry).c_str());
      WriteFileBytes(menu, kMenus);
      name.make();
      const std::vector<std::string> before = Entries(here_.Path());
      const Outcome o = Run(WithPath(use.args, name.path));
      EXPECT_EQ(o.status, 1) << o.err;
      EXPECT_TRUE(Has(o.err, name.path + ": that is the menu file")) << o.err;
      EXPECT_EQ(ReadFileBytes(menu), kMenus);
      EXPECT_EQ(Entries(here_.Path()), before);
    }
  }
}

// With no menu file here, the data home's is used: a KelvCook.Txt here would be taken before it
// from then on, and so is refused too; so is the data home's own name.
TEST_F(OutputsTest, ANameThatWouldBeTakenBeforeTheDataHomesFileIsRefused) {
  const std::string home = xdg_.File("kelvcook");
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  WriteFileBytes(home + "/KelvCook.Txt", kMenus);
  for (const OutputUse& use : Uses()) {
    for (const std::string& path :
         {std::string("KelvCook.Txt"), std::string("kelvcook.TXT"), home + "/KELVCOOK.txt"}) {
      SCOPED_TRACE(std::string(use.name) + " " + path);
      const Outcome o = Run(WithPath(use.args, path));
      EXPECT_EQ(o.status, 1) << o.err;
      EXPECT_TRUE(Has(o.err, path + ": that is the menu file")) << o.err;
      EXPECT_EQ(Entries(here_.Path()), std::vector<std::string>{});
      EXPECT_EQ(Entries(home), std::vector<std::string>{"KelvCook.Txt"});
    }
  }
  // Another name is written as ever.
  const Outcome o = Run({"export", "-o", "menus.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(FileExists("menus.txt"));
}

// A menu file named with --file, there or not yet: its path, a link to it, and (before it is
// there) another letter case of it are refused.
TEST_F(OutputsTest, AMenuFileNamedByPathIsRefusedThereOrNot) {
  const std::string menu = here_.File("menus.txt");
  ASSERT_EQ(::symlink("menus.txt", here_.File("link").c_str()), 0);
  for (const bool there : {true, false}) {
    if (there) {
      WriteFileBytes(menu, kMenus);
    } else {
      ::unlink(menu.c_str());
    }
    for (const OutputUse& use : Uses()) {
      if (!there && std::string(use.name) != "import") continue;  // nothing to print or export
      for (const std::string& path : {menu, here_.File("link"), here_.File("./menus.txt")}) {
        SCOPED_TRACE(std::string(use.name) + " " + path + (there ? " there" : " not there"));
        std::vector<std::string> args = WithPath(use.args, path);
        args.insert(args.end(), {"--file", menu});
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_TRUE(Has(o.err, path + ": that is the menu file")) << o.err;
        EXPECT_EQ(FileExists(menu), there);
        if (there) {
          EXPECT_EQ(ReadFileBytes(menu), kMenus);
        }
      }
    }
  }
  const Outcome o = Run({"import", bad_, "--rejects", "MENUS.TXT", "--file", menu});
  EXPECT_TRUE(Has(o.err, "MENUS.TXT: that is the menu file")) << o.err;
  EXPECT_FALSE(FileExists("MENUS.TXT"));
}

// The bytes each output writes: a file big enough that a full disk shows after the first piece.
const std::vector<std::string_view> kLongLines(
    600, std::string_view("Stir the pot slowly while the stock "
                          "comes to the boil, then lower the heat "
                          "and let it simmer for a long while."));

std::string BigMenus() {
  std::string bytes = MenuBytes("Soup", {"Boil"});
  std::string big = "\"Stew\"\r\n";
  for (const std::string_view line : kLongLines) big += "\"" + std::string(line) + "\"\r\n";
  return bytes + big + "\"**\"\r\n";
}

// Each output, and each step of writing it made to fail: the old file stays byte for byte, no
// temporary file is left, the failure is said; without the fault the same command then works.
TEST_F(OutputsTest, AFailedOutputLeavesTheOldFileAndNoTemporary) {
  const std::string menu = here_.File("KelvCook.Txt");
  WriteFileBytes(bad_, "{\"name\": \"Broken\", \"recipeIngredient\": [" + std::string(100000, ' '));
  const std::string out = here_.File("out.txt");
  const std::vector<OutputUse> uses = {
      {"print", {"print", "1", "2", "--printer", "@"}},
      {"export", {"export", "-o", "@"}},
      {"import", {"import", bad_, "--rejects", "@"}},
  };
  const struct {
    const char* name;
    OutputStep step;
    int failure;
  } faults[] = {
      {"Create", OutputStep::Create, ENOSPC}, {"Write", OutputStep::Write, ENOSPC},
      {"Sync", OutputStep::Sync, EIO},        {"Close", OutputStep::Close, EIO},
      {"Rename", OutputStep::Rename, EXDEV},
  };
  for (const OutputUse& use : uses) {
    for (const auto& fault : faults) {
      for (const bool old : {true, false}) {
        SCOPED_TRACE(std::string(use.name) + " " + fault.name + (old ? " over a file" : " new"));
        WriteFileBytes(menu, BigMenus());
        if (old) {
          WriteFileBytes(out, "what was there before\n");
        } else {
          ::unlink(out.c_str());
        }
        const std::vector<std::string> before = Entries(here_.Path());
        {
          const ScopedFault failing(fault.step, fault.failure);
          const Outcome o = Run(WithPath(use.args, out));
          EXPECT_EQ(o.status, 1);
          EXPECT_TRUE(Has(o.err, out + ": " + std::strerror(fault.failure))) << o.err;
        }
        EXPECT_EQ(FileExists(out), old);
        if (old) {
          EXPECT_EQ(ReadFileBytes(out), "what was there before\n");
        }
        EXPECT_EQ(Entries(here_.Path()), before);
        EXPECT_EQ(ReadFileBytes(menu), BigMenus());
        // The failure blocks nothing: the same command now writes the file whole.
        const Outcome o = Run(WithPath(use.args, out));
        EXPECT_EQ(o.status, std::string(use.name) == "import" ? 1 : 0) << o.err;
        EXPECT_GT(ReadFileBytes(out).size(), 65536U);
      }
    }
  }
}

// Many menus with long lines: a document of every format well over several write() blocks.
std::string ManyMenus(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    bytes += MenuBytes("Dish " + n, {"Serves 4", "", "2 cups rice " + n, "1 tsp salt", "",
                                     "Boil the rice " + n + " times until soft.", "Salt it."});
  }
  return bytes;
}

// export -o FILE of every menu writes as standard output gets it, byte for byte, in each format
// and at every size (none, one, many menus, and a file whose last menu is cut off).
TEST_F(OutputsTest, AnExportToAFileIsWhatStandardOutputGets) {
  const std::string menu = here_.File("KelvCook.Txt");
  const std::string out = here_.File("out.doc");
  const std::string many = ManyMenus(2500);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"none", ""},
               {"one", MenuBytes("Soup", {"Boil"})},
               {"many", many},
               {"cut off", many + "\"Unfinished\"\r\n\"a line"}};
  for (const auto& file : files) {
    for (const char* format : {"text", "markdown", "json", "mealmaster"}) {
      SCOPED_TRACE(std::string(file.name) + " " + format);
      WriteFileBytes(menu, file.bytes);
      const Outcome shown = Run({"export", "--format", format});
      const Outcome written = Run({"export", "--format", format, "-o", out});
      EXPECT_EQ(written.status, shown.status);
      EXPECT_EQ(written.err, shown.err);
      EXPECT_EQ(written.out, "");
      EXPECT_EQ(ReadFileBytes(out), shown.out);
      EXPECT_EQ(Entries(here_.Path()), (std::vector<std::string>{"KelvCook.Txt", "out.doc"}));
    }
  }
}

// An export of every menu that fails half way through its file (the disk full after half its
// blocks, in each format): the old file stays byte for byte, or no file is there; no temporary
// is left; the failure is said.
TEST_F(OutputsTest, AnExportFailingHalfWayLeavesTheOldFile) {
  const std::string menu = here_.File("KelvCook.Txt");
  const std::string out = here_.File("out.doc");
  WriteFileBytes(menu, ManyMenus(2500));
  for (const char* format : {"text", "markdown", "json", "mealmaster"}) {
    int blocks = 0;
    SetOutputFault([&](OutputStep step) {
      if (step == OutputStep::Write) ++blocks;
      return 0;
    });
    EXPECT_EQ(Run({"export", "--format", format, "-o", out}).status, 0);
    SetOutputFault(nullptr);
    const std::string whole = ReadFileBytes(out);
    ASSERT_GE(blocks, 4) << format;
    for (const bool old : {true, false}) {
      SCOPED_TRACE(std::string(format) + (old ? " over a file" : " new"));
      if (old) {
        WriteFileBytes(out, "what was there before\n");
      } else {
        ::unlink(out.c_str());
      }
      const std::vector<std::string> before = Entries(here_.Path());
      int written = 0;
      SetOutputFault([&](OutputStep step) {
        return step == OutputStep::Write && ++written > blocks / 2 ? ENOSPC : 0;
      });
      const Outcome o = Run({"export", "--format", format, "-o", out});
      SetOutputFault(nullptr);
      EXPECT_EQ(o.status, 1);
      EXPECT_TRUE(Has(o.err, out + ": " + std::strerror(ENOSPC) + "; nothing exported")) << o.err;
      EXPECT_EQ(written, blocks / 2 + 1);  // stopped at the failure
      EXPECT_EQ(FileExists(out), old);
      if (old) {
        EXPECT_EQ(ReadFileBytes(out), "what was there before\n");
      }
      EXPECT_EQ(Entries(here_.Path()), before);
      EXPECT_EQ(Run({"export", "--format", format, "-o", out}).status, 0);
      EXPECT_EQ(ReadFileBytes(out), whole);
    }
  }
}

// An OutputFile given its bytes in pieces of any size writes the file WriteOutputFile writes
// whole, in the same write() blocks; one dropped before its Commit leaves the old file and no
// temporary; a printer file (Append) keeps what it held before the pieces.
TEST_F(OutputsTest, AnOutputFileInPiecesIsTheWholeOne) {
  WriteFileBytes("KelvCook.Txt", kMenus);
  const MenuFileGuard guard = GuardOfMenuFileHere();
  std::string bytes;
  for (int i = 0; bytes.size() < 300000; ++i) bytes += "line " + std::to_string(i) + "\n";
  int blocks = 0;
  SetOutputFault([&](OutputStep step) {
    if (step == OutputStep::Write) ++blocks;
    return 0;
  });
  std::string reason;
  const std::string whole = here_.File("whole.txt");
  ASSERT_TRUE(WriteOutputFile(whole, bytes, guard, reason)) << reason;
  const int wholeBlocks = blocks;
  EXPECT_EQ(wholeBlocks, 5);  // 300,000 bytes in blocks of 64 KiB
  const std::string out = here_.File("out.txt");
  for (const OutputMode mode : {OutputMode::Replace, OutputMode::Append}) {
    for (const size_t size :
         {size_t{1}, size_t{999}, size_t{65535}, size_t{65536}, size_t{70000}, bytes.size()}) {
      SCOPED_TRACE(std::to_string(size) + (mode == OutputMode::Append ? " append" : ""));
      const std::string held = mode == OutputMode::Append ? "held\n" : "";
      WriteFileBytes(out, mode == OutputMode::Append ? held : "old\n");
      const std::vector<std::string> before = Entries(here_.Path());
      // Dropped half way: nothing changes.
      {
        OutputFile file(out, guard, mode);
        ASSERT_TRUE(file.Open(reason)) << reason;
        for (size_t at = 0; at < bytes.size() / 2; at += size) {
          ASSERT_TRUE(file.Write(std::string_view(bytes).substr(at, size), reason)) << reason;
        }
        EXPECT_EQ(Entries(here_.Path()), before);  // the file written has no name yet
      }
      EXPECT_EQ(Entries(here_.Path()), before);
      EXPECT_EQ(ReadFileBytes(out), mode == OutputMode::Append ? held : "old\n");
      // Committed: the whole file, in the blocks the whole bytes take.
      blocks = 0;
      OutputFile file(out, guard, mode);
      ASSERT_TRUE(file.Open(reason)) << reason;
      for (size_t at = 0; at < bytes.size(); at += size) {
        ASSERT_TRUE(file.Write(std::string_view(bytes).substr(at, size), reason)) << reason;
      }
      ASSERT_TRUE(file.Commit(reason)) << reason;
      EXPECT_EQ(ReadFileBytes(out), held + bytes);
      EXPECT_EQ(blocks, mode == OutputMode::Append ? 5 : wholeBlocks);
      EXPECT_EQ(Entries(here_.Path()), before);
    }
  }
  SetOutputFault(nullptr);
  // A failed write: every later step fails with its reason, and nothing is left.
  WriteFileBytes(out, "old\n");
  {
    OutputFile file(out, guard);
    ASSERT_TRUE(file.Open(reason));
    SetOutputFault([](OutputStep step) { return step == OutputStep::Write ? EIO : 0; });
    EXPECT_FALSE(file.Write(bytes, reason));
    SetOutputFault(nullptr);
    EXPECT_EQ(reason, std::strerror(EIO));
    reason.clear();
    EXPECT_FALSE(file.Write("more", reason));
    EXPECT_EQ(reason, std::strerror(EIO));
    EXPECT_FALSE(file.Commit(reason));
  }
  EXPECT_EQ(ReadFileBytes(out), "old\n");
  EXPECT_EQ(Entries(here_.Path()),
            (std::vector<std::string>{"KelvCook.Txt", "out.txt", "whole.txt"}));
  // The menu file is refused when it is opened.
  OutputFile menu(here_.File("KelvCook.Txt"), guard);
  EXPECT_FALSE(menu.Open(reason));
  EXPECT_EQ(reason, "that is the menu file");
  EXPECT_EQ(ReadFileBytes("KelvCook.Txt"), kMenus);
}

// A FIFO is written directly, piece by piece, no temporary name beside it.
TEST_F(OutputsTest, AnOutputFileToAFifoIsWrittenDirectly) {
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  const MenuFileGuard guard(MenuLocation{.source = MenuSource::FileOption,
                                         .directory = ".",
                                         .exactPath = here_.File("KelvCook.Txt"),
                                         .path = here_.File("KelvCook.Txt"),
                                         .exists = false});
  std::string got;
  std::thread reader([&got] {
    const int fd = ::open("pipe", O_RDONLY | O_CLOEXEC);
    char block[4096];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) > 0) got.append(block, static_cast<size_t>(n));
    ::close(fd);
  });
  std::string reason;
  std::string sent;
  {
    OutputFile file("pipe", guard);
    ASSERT_TRUE(file.Open(reason)) << reason;
    for (int i = 0; i < 20000; ++i) {
      const std::string line = "piece " + std::to_string(i) + "\n";
      sent += line;
      ASSERT_TRUE(file.Write(line, reason)) << reason;
    }
    EXPECT_EQ(Entries(here_.Path()), std::vector<std::string>{"pipe"});
    EXPECT_TRUE(file.Commit(reason)) << reason;
  }
  reader.join();
  EXPECT_EQ(got, sent);
}

// The site of every menu, written as the file is read, is the site of all their numbers
// gathered first, file by file, scaled or not; a scaling that fails writes nothing.
TEST_F(OutputsTest, ASiteOfEveryMenuIsTheSiteOfAllTheirNumbers) {
  WriteFileBytes("KelvCook.Txt", ManyMenus(40));
  std::vector<std::string> numbers;
  for (int i = 1; i <= 40; ++i) numbers.push_back(std::to_string(i));
  for (const std::vector<std::string>& scale :
       {std::vector<std::string>{}, std::vector<std::string>{"--scale", "3/2"}}) {
    SCOPED_TRACE(scale.empty() ? "as made" : "scaled");
    std::filesystem::remove_all("every");
    std::filesystem::remove_all("numbered");
    std::vector<std::string> every = {"export", "--format", "html", "-o", "every"};
    every.insert(every.end(), scale.begin(), scale.end());
    std::vector<std::string> numbered = {"export", "--format", "html", "-o", "numbered"};
    numbered.insert(numbered.end(), scale.begin(), scale.end());
    numbered.insert(numbered.end(), numbers.begin(), numbers.end());
    const Outcome a = Run(every);
    const Outcome b = Run(numbered);
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    const std::vector<std::string> names = Entries("every");
    EXPECT_EQ(names.size(), 40 + 4U);
    EXPECT_EQ(Entries("numbered"), names);
    for (const std::string& name : names) {
      EXPECT_EQ(ReadFileBytes("every/" + name), ReadFileBytes("numbered/" + name)) << name;
    }
    EXPECT_NE(ReadFileBytes("every/index.html").find("Dish 39"), std::string::npos);
  }
  const Outcome o = Run({"export", "--format", "html", "-o", "bad", "--servings", "0"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(Has(o.err, "nothing exported")) << o.err;
  EXPECT_FALSE(FileExists("bad"));
}

// A program ended by a signal (Ctrl-C, a kill) while it writes an output file leaves the old
// file as it was and no temporary beside it.
TEST_F(OutputsTest, ASignalWhileWritingLeavesNoTemporary) {
  // The child writes in this test's own directory, forked as it is.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");
  WriteFileBytes("KelvCook.Txt", kMenus);
  const MenuFileGuard guard = GuardOfMenuFileHere();
  const std::string out = here_.File("out.txt");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    WriteFileBytes(out, "old\n");
    EXPECT_EXIT(
        {
          std::string reason;
          OutputFile file(out, guard);
          if (!file.Open(reason) || !file.Write(std::string(200000, 'x'), reason)) std::_Exit(3);
          ::raise(signal);
          std::_Exit(4);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_EQ(ReadFileBytes(out), "old\n");
    EXPECT_EQ(Entries(here_.Path()), (std::vector<std::string>{"KelvCook.Txt", "out.txt"}));
  }
  GTEST_FLAG_SET(death_test_style, style);
}

// check --repair's copy likewise: a failed copy leaves nothing, and the next repair writes it.
TEST_F(OutputsTest, AFailedRepairLeavesNoCopyAndTheNextOneWrites) {
  const std::string menu = here_.File("KelvCook.Txt");
  // LF line ends: the whole file is mended, a copy well over one piece of writing.
  std::string edited;
  for (int i = 0; i < 400; ++i) {
    edited += "\"Menu " + std::to_string(i) + "\"\n\"" + std::string(200, 'x') + "\"\n\"**\"\n";
  }
  WriteFileBytes(menu, edited);
  const std::string copy = "./KelvCook.Txt.repaired";  // as the menu file is found here
  for (const OutputStep step : {OutputStep::Create, OutputStep::Write, OutputStep::Sync,
                                OutputStep::Close, OutputStep::Rename}) {
    SCOPED_TRACE(static_cast<int>(step));
    {
      const ScopedFault failing(step, ENOSPC);
      const Outcome o = Run({"check", "--repair"});
      EXPECT_EQ(o.status, 1);
      EXPECT_TRUE(Has(o.err, copy + ": No space left on device; no mended copy written")) << o.err;
    }
    EXPECT_EQ(Entries(here_.Path()), std::vector<std::string>{"KelvCook.Txt"});
    EXPECT_EQ(ReadFileBytes(menu), edited);
  }
  Outcome o = Run({"check", "--repair"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(Has(o.out, "wrote " + copy + " (400 menus)")) << o.out << o.err;
  EXPECT_EQ(Run({"check", "--file", copy}).status, 0);
  // A copy that is there is not written over, and the message says why.
  o = Run({"check", "--repair"});
  EXPECT_TRUE(Has(o.err, copy + ": there from an earlier repair")) << o.err;
}

// The file a name becomes the menu file between the looks before the writing and the rename
// (here a link made as the menu file's name): the look after the rename takes the new file away.
TEST_F(OutputsTest, AnOutputThatBecameTheMenuFileIsTakenAwayAgain) {
  const std::string menu = here_.File("menus.txt");
  const std::string out = here_.File("out.txt");
  WriteFileBytes(here_.File("other.txt"), kMenus);
  const MenuFileGuard guard(MenuLocation{.source = MenuSource::FileOption,
                                         .directory = ".",
                                         .exactPath = menu,
                                         .path = menu,
                                         .exists = false});
  SetOutputFault([&](OutputStep step) {
    if (step == OutputStep::Rename) {
      EXPECT_EQ(::symlink("out.txt", menu.c_str()), 0);
    }
    return 0;
  });
  std::string reason;
  EXPECT_FALSE(WriteOutputFile(out, "printed\r\n", guard, reason));
  SetOutputFault(nullptr);
  EXPECT_EQ(reason, "that is the menu file");
  EXPECT_FALSE(FileExists(out));
  // Without the link made in between, the same file is written.
  ::unlink(menu.c_str());
  EXPECT_TRUE(WriteOutputFile(out, "printed\r\n", guard, reason)) << reason;
  EXPECT_EQ(ReadFileBytes(out), "printed\r\n");
}

// An output through a symbolic link replaces the file it points to, and the link stays; a file
// written over keeps its permissions; a printer file keeps what it held.
TEST_F(OutputsTest, ALinkStaysALinkAndAReplacedFileKeepsItsPermissions) {
  WriteFileBytes("KelvCook.Txt", kMenus);
  ASSERT_EQ(::mkdir("exports", 0755), 0);
  WriteFileBytes("exports/menus.txt", "old\n");
  ASSERT_EQ(::chmod("exports/menus.txt", 0640), 0);
  ASSERT_EQ(::symlink("exports/menus.txt", "latest"), 0);
  Outcome o = Run({"export", "-o", "latest", "2"});
  EXPECT_EQ(o.status, 0) << o.err;
  struct stat st {};
  ASSERT_EQ(::lstat("latest", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes("exports/menus.txt"), "Rice\nSteam\nSalt\n");
  ASSERT_EQ(::stat("exports/menus.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  EXPECT_EQ(Entries("exports"), std::vector<std::string>{"menus.txt"});

  WriteFileBytes("printer.txt", "before\r\n");
  o = Run({"print", "1", "--printer", "printer.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string printed = ReadFileBytes("printer.txt");
  EXPECT_EQ(printed.substr(0, 8), "before\r\n");
  EXPECT_TRUE(Has(printed, "Soup")) << printed;
}

// What is wrong with a path, said as it is, by every output: a directory that is not there, a
// directory named as a file, a file named as a directory.
TEST_F(OutputsTest, APathThatCannotBeWrittenIsSaidAsItIs) {
  WriteFileBytes("KelvCook.Txt", kMenus);
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  WriteFileBytes("plain.txt", "x");
  const struct {
    std::string path;
    std::string said;
  } cases[] = {
      {"missing_dir/", "missing_dir/: no such directory"},
      {"missing_dir/out.txt", "missing_dir/out.txt: the directory missing_dir does not exist"},
      {"plain.txt/", "plain.txt/: not a directory"},
      {"plain.txt/out.txt", "plain.txt/out.txt: plain.txt is not a directory"},
      {"folder/", "folder/: a directory, not a file"},
  };
  for (OutputUse use : Uses()) {
    for (const auto& c : cases) {
      // An existing directory is where export writes one file per menu.
      if (std::string(use.name) == "export" && c.path == "folder/") {
        continue;
      }
      SCOPED_TRACE(std::string(use.name) + " " + c.path);
      const Outcome o = Run(WithPath(use.args, c.path));
      EXPECT_EQ(o.status, 1);
      EXPECT_TRUE(Has(o.err, "kelvcook: " + c.said + ";")) << o.err;
      EXPECT_FALSE(Has(o.err, "Is a directory")) << o.err;
    }
  }
  EXPECT_EQ(Entries("."), (std::vector<std::string>{"KelvCook.Txt", "folder", "plain.txt"}));
  EXPECT_EQ(Entries("folder"), std::vector<std::string>{});
}

// What is not a plain file is refused at once, without waiting for a writer; standard input
// stays a stream.
TEST_F(OutputsTest, ImportRefusesAFifoAtOnce) {
  WriteFileBytes("KelvCook.Txt", kMenus);
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  // A test that would hang is ended by the alarm instead.
  ::alarm(20);
  Outcome o = Run({"import", "pipe"});
  ::alarm(0);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(Has(o.err, "pipe: not a plain file but a FIFO")) << o.err;
  EXPECT_TRUE(Has(o.err, "standard input: -")) << o.err;
  o = Run({"import", "/dev/null"});
  EXPECT_TRUE(Has(o.err, "/dev/null: not a plain file but a device")) << o.err;
  EXPECT_EQ(ReadFileBytes("KelvCook.Txt"), kMenus);

  // The same FIFO as standard input is read as a stream to its end.
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = ::open("pipe", O_WRONLY);
    const std::string text = "Tea\nSteep\n";
    const bool ok =
        fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(ok ? 0 : 1);
  }
  const int saved = ::dup(STDIN_FILENO);
  const int fd = ::open("pipe", O_RDONLY);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
  o = Run({"import", "--format", "text", "-"});
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  int status = 0;
  ::waitpid(writer, &status, 0);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFileBytes("KelvCook.Txt"), kMenus + MenuBytes("Tea", {"Steep"}));
}

// Where in writing an output a program is killed.
enum class KillPoint : uint8_t { Opened, Writing, Sync, Close, Rename, Committed };

// Unnamed files fail to be made with the error given while it lives, as on a file system
// without them (0: made as the system makes them).
class UnnamedFault {
 public:
  explicit UnnamedFault(int error) { posix::SetUnnamedFault(error); }
  ~UnnamedFault() { posix::SetUnnamedFault(0); }
  UnnamedFault(const UnnamedFault&) = delete;
  UnnamedFault& operator=(const UnnamedFault&) = delete;
};

// An output killed (SIGKILL: nothing can tidy up) at any point of its writing leaves the file
// as it was, or, once committed, the new one whole; never a temporary file beside it. For a new
// output, one in place of a file, and a printer file that keeps what it held.
TEST_F(OutputsTest, AnOutputKilledAnywhereLeavesNoTemporary) {
  WriteFileBytes("KelvCook.Txt", kMenus);
  const MenuFileGuard guard = GuardOfMenuFileHere();
  const std::string out = here_.File("out.txt");
  const std::string bytes(300000, 'x');  // several writes
  const struct {
    const char* name;
    OutputMode mode;
    const char* old;  // nullptr: no file there
    std::string written;
  } modes[] = {
      {"Replace", OutputMode::Replace, "old\n", bytes},
      {"Fresh", OutputMode::Fresh, nullptr, bytes},
      {"Append", OutputMode::Append, "before\r\n", "before\r\n" + bytes},
  };
  for (const auto& m : modes)
    for (const KillPoint point : {KillPoint::Opened, KillPoint::Writing, KillPoint::Sync,
                                  KillPoint::Close, KillPoint::Rename, KillPoint::Committed}) {
      SCOPED_TRACE(m.name);
      SCOPED_TRACE(static_cast<int>(point));
      ::unlink(out.c_str());
      if (m.old != nullptr) WriteFileBytes(out, m.old);
      const std::vector<std::string> before = Entries(here_.Path());
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto die = [] { ::kill(::getpid(), SIGKILL); };
        int writes = 0;
        SetOutputFault([&](OutputStep step) {
          if ((point == KillPoint::Writing && step == OutputStep::Write && ++writes == 3) ||
              (point == KillPoint::Sync && step == OutputStep::Sync) ||
              (point == KillPoint::Close && step == OutputStep::Close) ||
              (point == KillPoint::Rename && step == OutputStep::Rename)) {
            die();
          }
          return 0;
        });
        std::string reason;
        OutputFile file(out, guard, m.mode);
        if (!file.Open(reason)) std::_Exit(3);
        if (point == KillPoint::Opened) die();
        if (!file.Write(bytes, reason) || !file.Commit(reason)) std::_Exit(4);
        if (point == KillPoint::Committed) die();
        std::_Exit(5);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      if (point == KillPoint::Committed) {
        EXPECT_EQ(ReadFileBytes(out), m.written);
        EXPECT_EQ(Entries(here_.Path()), (std::vector<std::string>{"KelvCook.Txt", "out.txt"}));
      } else {
        EXPECT_EQ(Entries(here_.Path()), before);
        if (m.old != nullptr) {
          EXPECT_EQ(ReadFileBytes(out), m.old);
        }
      }
    }
}

// Where the file system has no unnamed files (EOPNOTSUPP; EISDIR from a kernel without them),
// an output is written under a temporary name beside it and renamed, for every mode, and a
// signal that ends the program removes that temporary; another failure to make the file is said
// and leaves nothing.
TEST_F(OutputsTest, WithoutUnnamedFilesAnOutputHasATemporaryName) {
  WriteFileBytes("KelvCook.Txt", kMenus);
  const MenuFileGuard guard = GuardOfMenuFileHere();
  const std::string out = here_.File("out.txt");
  for (const int fault : {0, EOPNOTSUPP, EISDIR}) {
    SCOPED_TRACE(fault);
    const UnnamedFault unnamed(fault);
    for (const OutputMode mode : {OutputMode::Replace, OutputMode::Fresh, OutputMode::Append}) {
      SCOPED_TRACE(static_cast<int>(mode));
      ::unlink(out.c_str());
      if (mode != OutputMode::Fresh) {
        WriteFileBytes(out, "old\n");
        ASSERT_EQ(::chmod(out.c_str(), 0604), 0);
      }
      std::vector<std::string> synced;
      SetOutputFault([&](OutputStep step) {
        if (step == OutputStep::Sync) synced = Entries(here_.Path());
        return 0;
      });
      std::string reason;
      EXPECT_TRUE(WriteOutputFile(out, "new\n", guard, reason, mode)) << reason;
      SetOutputFault(nullptr);
      // The file being written: a name beside the output only where there are no unnamed ones.
      std::vector<std::string> names = {"KelvCook.Txt"};
      if (mode != OutputMode::Fresh) names.emplace_back("out.txt");
      ASSERT_EQ(synced.size(), names.size() + (fault != 0 ? 1 : 0));
      if (fault != 0) {
        const auto temporary = std::find_if(synced.begin(), synced.end(), [](const std::string& n) {
          return n.rfind("out.txt.", 0) == 0;
        });
        ASSERT_NE(temporary, synced.end());
        synced.erase(temporary);
      }
      EXPECT_EQ(synced, names);
      EXPECT_EQ(ReadFileBytes(out), mode == OutputMode::Append ? "old\nnew\n" : "new\n");
      struct stat st {};
      ASSERT_EQ(::stat(out.c_str(), &st), 0);
      if (mode != OutputMode::Fresh) {
        EXPECT_EQ(st.st_mode & 07777, 0604U);
      }
      EXPECT_EQ(Entries(here_.Path()), (std::vector<std::string>{"KelvCook.Txt", "out.txt"}));
    }
  }

  // The signal's handler removes the named temporary.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");
  WriteFileBytes(out, "old\n");
  EXPECT_EXIT(
      {
        const UnnamedFault unnamed(EOPNOTSUPP);
        std::string reason;
        OutputFile file(out, guard);
        if (!file.Open(reason) || !file.Write(std::string(200000, 'x'), reason)) std::_Exit(3);
        if (Entries(here_.Path()).size() != 3) std::_Exit(4);  // the temporary is there
        ::raise(SIGTERM);
        std::_Exit(5);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  GTEST_FLAG_SET(death_test_style, style);
  EXPECT_EQ(ReadFileBytes(out), "old\n");
  EXPECT_EQ(Entries(here_.Path()), (std::vector<std::string>{"KelvCook.Txt", "out.txt"}));

  // Any other failure to make the file is said, and nothing is written.
  const UnnamedFault refused(EACCES);
  std::string reason;
  EXPECT_FALSE(WriteOutputFile(out, "new\n", guard, reason));
  EXPECT_EQ(reason, std::strerror(EACCES));
  EXPECT_EQ(ReadFileBytes(out), "old\n");
  EXPECT_EQ(Entries(here_.Path()), (std::vector<std::string>{"KelvCook.Txt", "out.txt"}));
}

}  // namespace
}  // namespace kc::cli
