// The commands that change menus in the file: delete, dedupe, edit and check --repair --in-place,
// run as the program's command line runs them on menu files in a temporary directory: the file
// after them, the old one kept beside it, what they say, and nothing changed on a dry run or a
// failure.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/Check.h"
#include "cli/Commands.h"
#include "cli/MenuRewriting.h"
#include "cli/MenuText.h"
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

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Standard input from somewhere for the life of the object: /dev/null (no terminal) or the
// other end of a pseudo-terminal that already holds `typed`.
class ScopedInput {
 public:
  explicit ScopedInput(const std::string* typed) : saved_(::dup(STDIN_FILENO)) {
    int in = -1;
    if (typed == nullptr) {
      in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else {
      int slave = -1;
      EXPECT_EQ(::openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
      EXPECT_EQ(::write(master_, typed->data(), typed->size()),
                static_cast<ssize_t>(typed->size()));
      in = slave;
    }
    ::dup2(in, STDIN_FILENO);
    ::close(in);
    std::cin.clear();
  }
  ~ScopedInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    if (master_ >= 0) ::close(master_);
    std::cin.clear();
  }
  ScopedInput(const ScopedInput&) = delete;
  ScopedInput& operator=(const ScopedInput&) = delete;

 private:
  int saved_;
  int master_ = -1;
};

const std::string kSoup = MenuBytes("Soup", {"boil"});
const std::string kRice = MenuBytes("Rice", {"steam", "salt"});
const std::string kTea = MenuBytes("Tea", {});
const std::string kRiceOther = MenuBytes("Rice", {"steam"});

class RewriteCommandsTest : public ::testing::Test {
 protected:
  Outcome Run(std::vector<std::string> args) {
    args.push_back("--file");
    args.push_back(path_);
    return RunArgs(std::move(args));
  }
  void Write(const std::string& bytes) { WriteFileBytes(path_, bytes); }
  std::string Now() const { return ReadFileBytes(path_); }
  std::string Backup() const { return path_ + "~"; }

  TempDir dir_;
  std::string path_ = dir_.File("KelvCook.Txt");
  ScopedInput noTerminal_{nullptr};
};

TEST_F(RewriteCommandsTest, DeleteTakesOutTheMenusNamedAndKeepsTheOldFile) {
  const std::string start = kSoup + kRice + kTea + kRiceOther;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string after;
    std::vector<std::string> said;  // in the output
  } cases[] = {
      {"One", {"delete", "2"}, 0, kSoup + kTea + kRiceOther, {"deleted 2: Rice\n", "one lower"}},
      {"Several",
       {"delete", "4", "1"},
       0,
       kRice + kTea,
       {"deleted 1: Soup\n", "deleted 4: Rice\n"}},
      {"TwiceTheSame", {"delete", "3", "3"}, 0, kSoup + kRice + kRiceOther, {"deleted 3: Tea\n"}},
      {"All", {"delete", "1", "2", "3", "4"}, 0, "", {"deleted 4: Rice\n"}},
      {"DryRun", {"delete", "2", "--dry-run"}, 0, start, {"would delete 2: Rice\n", "--dry-run"}},
      {"NoSuchMenu", {"delete", "2", "5"}, 1, start, {}},
      {"Zero", {"delete", "0"}, 1, start, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(start);
    ::unlink(Backup().c_str());
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(Now(), c.after);
    const bool changed = c.after != start;
    EXPECT_EQ(FileExists(Backup()), changed);
    if (changed) {
      EXPECT_EQ(ReadFileBytes(Backup()), start);
      EXPECT_TRUE(Has(o.out, Backup())) << o.out;
    }
    for (const std::string& part : c.said) EXPECT_TRUE(Has(o.out, part)) << o.out;
    if (c.status != 0) {
      EXPECT_TRUE(Has(o.err, "there is no menu")) << o.err;
    }
  }
}

TEST_F(RewriteCommandsTest, DedupeKeepsTheFirstOfEachExactDuplicate) {
  struct Case {
    const char* name;
    std::string before;
    bool dryRun;
    std::string after;
    std::vector<std::string> said;
  } cases[] = {
      {"Doubled",
       kSoup + kRice + kSoup + kRiceOther + kRice + kSoup,
       false,
       kSoup + kRice + kRiceOther,
       {"deleted 3: Soup (the same as 1)\n", "deleted 5: Rice (the same as 2)\n",
        "deleted 6: Soup (the same as 1)\n", "one lower"}},
      {"DryRun", kSoup + kSoup, true, kSoup + kSoup, {"would delete 2: Soup", "--dry-run"}},
      // The same title with other lines, or the same lines under another title, stay.
      {"NoneExact",
       kRice + kRiceOther + MenuBytes("Rice2", {"steam"}),
       false,
       kRice + kRiceOther + MenuBytes("Rice2", {"steam"}),
       {"No duplicates among the 3 menus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.before);
    ::unlink(Backup().c_str());
    std::vector<std::string> args = {"dedupe"};
    if (c.dryRun) args.emplace_back("--dry-run");
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Now(), c.after);
    EXPECT_EQ(FileExists(Backup()), c.after != c.before);
    for (const std::string& part : c.said) EXPECT_TRUE(Has(o.out, part)) << o.out;
  }
  // Twice changes nothing more.
  Write(kSoup + kSoup);
  EXPECT_EQ(Run({"dedupe"}).status, 0);
  EXPECT_EQ(Now(), kSoup);
  EXPECT_TRUE(Has(Run({"dedupe"}).out, "No duplicates"));
  EXPECT_EQ(Now(), kSoup);
}

TEST_F(RewriteCommandsTest, AFileWithFaultsIsNotRewrittenMenuByMenu) {
  // LF line ends, as an editor may leave them: the menus read, but the file is to be mended.
  const std::string damaged = "\"Soup\"\n\"boil\"\n\"**\"\n\"Soup\"\n\"boil\"\n\"**\"\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"delete", "1"}, std::vector<std::string>{"dedupe"}}) {
    SCOPED_TRACE(args.front());
    Write(damaged);
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(Has(o.err, "check --repair --in-place")) << o.err;
    EXPECT_EQ(Now(), damaged);
    EXPECT_FALSE(FileExists(Backup()));
  }
}

TEST_F(RewriteCommandsTest, RepairInPlacePutsTheMendedFileInPlace) {
  const std::string edited = "\"Cr\xC3\xA8me\"\n\"Mix\"\n\"**\"\n\"Rice\"\n\"Boil\"\n\n\n";
  Write(edited);
  Outcome o = Run({"check", "--repair", "--in-place"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Now(), MenuBytes("Cr\x8Ame", {"Mix"}) + MenuBytes("Rice", {"Boil"}));
  EXPECT_EQ(ReadFileBytes(Backup()), edited);
  EXPECT_FALSE(FileExists(path_ + ".repaired"));
  EXPECT_TRUE(Has(o.out, "kept as " + Backup())) << o.out;
  EXPECT_TRUE(Has(o.out, "2 menus now")) << o.out;
  o = Run({"check"});
  EXPECT_EQ(o.status, 0) << o.out;
  // Nothing wrong: nothing rewritten.
  o = Run({"check", "--repair", "--in-place"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(ReadFileBytes(Backup()), edited);
  // --in-place alone is a usage error.
  EXPECT_EQ(Run({"check", "--in-place"}).status, 2);
}

// --- edit ------------------------------------------------------------------------------------

class EditTest : public RewriteCommandsTest {
 protected:
  // An editor: a shell script of body, run with the file to edit as its last argument ($1 when
  // no words come before it).
  std::string Editor(const std::string& name, const std::string& body) {
    const std::string script = dir_.File(name);
    WriteFileBytes(script, "#!/bin/sh\n" + body);
    EXPECT_EQ(::chmod(script.c_str(), 0755), 0);
    return script;
  }
};

// --- saves of another program meanwhile, the file grown, a hash shared -----------------------

using Step = MenuRewriter::Step;
const std::string kSaved = MenuBytes("Saved", {"meanwhile"});

// Whether process pid has the file at path open.
bool HoldsOpen(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (dir == nullptr) return false;
  bool held = false;
  while (const dirent* entry = ::readdir(dir)) {
    std::string link(4096, '\0');
    const ssize_t n = ::readlink((fds + "/" + entry->d_name).c_str(), link.data(), link.size() - 1);
    if (n > 0 && link.substr(0, static_cast<size_t>(n)) == path) held = true;
  }
  ::closedir(dir);
  return held;
}

// A save of kSaved by another program, started while a rewrite holds the lock: it has the menu
// file open (and waits for the lock) before the rewrite goes on.
class SaveMeanwhile {
 public:
  SaveMeanwhile(const std::string& directory, const std::string& path) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // Another program: none of the rewrite's descriptors, whose lock would stay with them.
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
      MenuFile other(directory);
      ::_exit(other.AppendMenu("Saved", {"meanwhile", "**"}).IsOk() ? 0 : 1);
    }
    for (int i = 0; i < 5000 && !HoldsOpen(pid_, path); ++i) {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        return;
      }
      ::usleep(1000);
    }
  }
  // Whether the save went well.
  bool Saved() {
    if (!ended_ && ::waitpid(pid_, &status_, 0) != pid_) return false;
    ended_ = true;
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

// The test's step hook and menu hash for the life of the object.
class ScopedSeams {
 public:
  ~ScopedSeams() {
    SetRewriteStepHookForTests({});
    SetMenuHashForTests({});
  }
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
  return count;
}

// Each command with a save of another program at each step of its rewrite: before the lock the
// save is in the file the command replaces, and the menus it added are taken on under the lock
// (the repair, which mends the file as a whole, reads it again); from the lock on the save waits
// and lands in the new file. The save is in the file once, the rest is the command's change.
TEST_F(EditTest, ASaveOfAnotherProgramAtAnyStepIsNeitherLostNorDoubled) {
  // UTF-8 text, as an editor may leave it: the repair makes it code page 437.
  const std::string utf8 = MenuBytes("Cr\xC3\xA8me", {"Mix"});
  const std::string editor = Editor("steam.sh", "sed -i 's/steam/boil gently/' \"$1\"\n");
  const ScopedEnv visual("VISUAL", nullptr);
  const ScopedEnv env("EDITOR", editor.c_str());
  struct Command {
    const char* name;
    std::vector<std::string> args;
    std::string start;
    std::function<std::string(const std::string&)> change;  // the file the command makes
    int readings;  // of the file when the save came before the lock
  } commands[] = {
      {"Delete",
       {"delete", "2"},
       kSoup + kRice + kTea,
       [](const std::string&) { return kSoup + kTea; },
       1},
      {"Dedupe",
       {"dedupe"},
       kSoup + kRice + kSoup,
       [](const std::string&) { return kSoup + kRice; },
       1},
      {"Edit",
       {"edit", "2"},
       kSoup + kRice + kTea,
       [](const std::string&) {
         return kSoup + MenuBytes("Rice", {"boil gently", "salt"}) + kTea;
       },
       1},
      {"Repair",
       {"check", "--repair", "--in-place"},
       utf8,
       [](const std::string& old) { return RepairMenuBytes(old); },
       2},
  };
  const ScopedSeams seams;
  for (const Command& command : commands) {
    for (const Step step : {Step::Streamed, Step::Locked, Step::NewWritten, Step::BackupKept,
                            Step::Renamed, Step::Done}) {
      SCOPED_TRACE(command.name);
      SCOPED_TRACE(static_cast<int>(step));
      Write(command.start);
      ::unlink(Backup().c_str());
      int readings = 0;
      std::unique_ptr<SaveMeanwhile> save;
      SetRewriteStepHookForTests([&](Step reached) {
        if (reached == Step::Streamed) ++readings;
        if (reached != step || readings > 1) return;
        if (step == Step::Streamed) {
          MenuFile other(dir_.Path());
          ASSERT_TRUE(other.AppendMenu("Saved", {"meanwhile", "**"}).IsOk());
        } else if (!save) {
          save = std::make_unique<SaveMeanwhile>(dir_.Path(), path_);
        }
      });
      const Outcome o = Run(command.args);
      EXPECT_EQ(o.status, 0) << o.err;
      if (save) {
        EXPECT_TRUE(save->Saved());
      }
      const std::string replaced = ReadFileBytes(Backup());
      EXPECT_EQ(replaced, step == Step::Streamed ? command.start + kSaved : command.start);
      EXPECT_EQ(readings, step == Step::Streamed ? command.readings : 1);
      if (step == Step::Streamed && command.readings > 1) {
        EXPECT_EQ(Now(), command.change(replaced));  // made again from the file with the save
      } else {
        EXPECT_EQ(Now(), command.change(command.start) + kSaved);
      }
      EXPECT_EQ(Occurrences(Now(), "\"Saved\""), 1u) << Now();
    }
  }
}

// Bytes added behind by another program are taken on under the lock only when they are whole
// menus as a save writes them and without faults; else the file is read again, as a whole.
TEST_F(RewriteCommandsTest, WhatWasAddedMeanwhileIsTakenOnOrTheFileReadAgain) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string start;
    std::string added;  // by another program, before the lock
    int status;
    std::string after;
    int commits;  // the rewrites tried: a file read again and refused tries only one
    std::string said;
  } cases[] = {
      {"DuplicateAdded",
       {"dedupe"},
       kSoup + kRice + kSoup,
       kRice,
       0,
       kSoup + kRice,
       1,
       "deleted 3: Soup (the same as 1)\ndeleted 4: Rice (the same as 2)\n"},
      {"DeletedNumbersStay",
       {"delete", "1"},
       kSoup + kRice,
       kSoup,
       0,
       kRice + kSoup,
       1,
       "deleted 1: Soup\n"},
      // LF line ends: the file is read again and found to have faults.
      {"FaultAdded",
       {"delete", "1"},
       kSoup + kRice,
       "\"Jam\"\n\"**\"\n",
       1,
       "",
       1,
       "check --repair --in-place"},
      // Not where a menu ends: read again, and found to end inside a menu.
      {"HalfAMenu", {"delete", "1"}, kSoup + kRice, "\"Jam\"\r\n", 1, "", 1, "faults"},
  };
  const ScopedSeams seams;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.start);
    ::unlink(Backup().c_str());
    int readings = 0;
    SetRewriteStepHookForTests([&](Step reached) {
      if (reached != Step::Streamed || ++readings > 1) return;
      const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, c.added.data(), c.added.size()), static_cast<ssize_t>(c.added.size()));
      ::close(fd);
    });
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(readings, c.commits);
    if (c.status == 0) {
      EXPECT_EQ(Now(), c.after);
      EXPECT_EQ(ReadFileBytes(Backup()), c.start + c.added);
    } else {
      EXPECT_EQ(Now(), c.start + c.added);
      EXPECT_FALSE(FileExists(Backup()));
    }
    EXPECT_TRUE(Has(o.out + o.err, c.said)) << o.out << o.err;
  }
}

// A report longer than the command keeps in memory (it goes on in a temporary file) is said
// whole and in order, after the rewrite.
TEST_F(RewriteCommandsTest, ALongReportIsSaidWholeAndInOrder) {
  constexpr size_t kCopies = 40000;
  std::string start = kSoup;
  std::string said;
  for (size_t i = 0; i < kCopies; ++i) {
    start += kTea;
    if (i > 0) said += "deleted " + std::to_string(i + 2) + ": Tea (the same as 2)\n";
  }
  ASSERT_GT(said.size(), size_t{1} << 20);
  Write(start);
  const Outcome o = Run({"dedupe"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Now(), kSoup + kTea);
  EXPECT_EQ(o.out.substr(0, said.size()), said);
  EXPECT_TRUE(Has(o.out.substr(said.size()), "one lower")) << o.out.substr(said.size());
}

// Menus whose hashes are the same are duplicates only when their bytes are: with one hash for
// every menu, dedupe takes out what it takes out with the real one, and nothing else.
TEST_F(RewriteCommandsTest, DedupeConfirmsADuplicateByItsBytesNotItsHash) {
  const std::string rice2 = MenuBytes("Rice2", {"steam"});
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::string> args;
    std::string after;
    std::string said;
  } cases[] = {
      {"NoneExact",
       kRice + kRiceOther + rice2 + kTea,
       {"dedupe"},
       kRice + kRiceOther + rice2 + kTea,
       "No duplicates among the 4 menus; nothing changed.\n"},
      {"Some",
       kRice + kRiceOther + kRice + rice2 + kRiceOther,
       {"dedupe"},
       kRice + kRiceOther + rice2,
       "deleted 3: Rice (the same as 1)\ndeleted 5: Rice (the same as 2)\n"},
      {"DryRun",
       kRice + kRiceOther + kRice,
       {"dedupe", "--dry-run"},
       kRice + kRiceOther + kRice,
       "would delete 3: Rice (the same as 1)\nNothing changed (--dry-run)."},
  };
  const ScopedSeams seams;
  for (const bool shared : {false, true}) {
    SetMenuHashForTests(shared ? [](std::string_view) -> uint64_t { return 42; }
                               : std::function<uint64_t(std::string_view)>());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(shared);
      Write(c.before);
      const Outcome o = Run(c.args);
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(Now(), c.after);
      EXPECT_TRUE(Has(o.out, c.said)) << o.out;
    }
  }
}

TEST_F(EditTest, TheEditedTextTakesTheMenusPlace) {
  const std::string start = kSoup + kRice + kTea;
  struct Case {
    const char* name;
    std::string body;  // of the editor script; "$f" is the file
    int status;
    std::string after;
    std::string said;  // in the output or the messages
  } cases[] = {
      {"LineChanged", "sed -i 's/steam/boil gently/' \"$f\"\n", 0,
       kSoup + MenuBytes("Rice", {"boil gently", "salt"}) + kTea, "Menu 2 is now: Rice"},
      {"TitleAndLinesAsUtf8",
       "printf 'Cr\\303\\250me\\nMix \\342\\200\\234well\\342\\200\\235\\n\\n' > \"$f\"\n", 0,
       kSoup + MenuBytes("Cr\x8Ame", {"Mix ''well''"}) + kTea, ""},
      {"QuotesBecomeApostrophes", "printf 'Rice\\nsay \"when\"\\r\\n' > \"$f\"\n", 0,
       kSoup + MenuBytes("Rice", {"say ''when''"}) + kTea, "double quotes became ''"},
      // The code page's house at byte 127 is a character of a line like any other.
      {"House", "printf 'Rice\\n\\342\\214\\202\\n' > \"$f\"\n", 0,
       kSoup + MenuBytes("Rice", {"\x7f"}) + kTea, "Menu 2 is now"},
      {"Unchanged", "true\n", 0, start, "Menu 2 unchanged"},
      {"SameAfterConversion", "printf 'Rice\\nsteam\\nsalt\\n\\n\\n' > \"$f\"\n", 0, start,
       "unchanged"},
      {"Terminator", "printf 'Rice\\n**\\nsalt\\n' > \"$f\"\n", 1, start, "line 2 is \"**\""},
      {"EmptyTitle", "printf '\\nsalt\\n' > \"$f\"\n", 1, start, "the title, is empty"},
      {"TooLong", "printf 'Rice\\n%0300d\\n' 0 > \"$f\"\n", 1, start, "line 2 is 300 characters"},
      {"NoCodePageCharacter", "printf 'Rice\\n\\360\\237\\230\\200\\n' > \"$f\"\n", 1, start,
       "line 2 has U+1F600"},
      {"ControlCharacter", "printf 'Rice\\na\\tb\\n' > \"$f\"\n", 1, start, "line 2 has a tab"},
      // A bullet is at a control byte in the code page: stored in its plain form.
      {"Bullet", "printf 'Rice\\n\\342\\200\\242 salt\\n' > \"$f\"\n", 0,
       kSoup + MenuBytes("Rice", {"* salt"}) + kTea, "Menu 2 is now"},
      {"EditorFails", "exit 3\n", 1, start, "status 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(start);
    ::unlink(Backup().c_str());
    const std::string editor = Editor(std::string(c.name) + ".sh", "f=$1\n" + c.body);
    const ScopedEnv visual("VISUAL", nullptr);
    const ScopedEnv env("EDITOR", editor.c_str());
    const Outcome o = Run({"edit", "2"});
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(Now(), c.after);
    EXPECT_EQ(FileExists(Backup()), c.after != start);
    if (c.after != start) {
      EXPECT_EQ(ReadFileBytes(Backup()), start);
    }
    EXPECT_TRUE(Has(o.out + o.err, c.said)) << o.out << o.err;
    if (c.status != 0) {
      EXPECT_TRUE(Has(o.err, "nothing changed")) << o.err;
    }
  }
}

TEST_F(EditTest, TheEditorIsVisualElseEditorSplitIntoWordsWithoutAShell) {
  Write(kSoup);
  // The editor gets the menu's text as UTF-8, title first, and words before the file's name.
  const std::string seen = dir_.File("seen.txt");
  const std::string editor =
      Editor("ed it.sh", "printf '%s|' \"$@\" > '" + seen + "'\ncat \"$3\" >> '" + seen +
                             "'\nprintf 'Soup\\nboil well\\n' > \"$3\"\n");
  const std::string line = "'" + editor + "' one\\ word \"two $HOME\"";
  {
    const ScopedEnv visual("VISUAL", line.c_str());
    const ScopedEnv env("EDITOR", "false");
    const Outcome o = Run({"edit", "1"});
    EXPECT_EQ(o.status, 0) << o.err;
  }
  const std::string got = ReadFileBytes(seen);
  EXPECT_EQ(got.substr(0, got.find('/')), "one word|two $HOME|");
  EXPECT_TRUE(Has(got, "|Soup\nboil\n")) << got;
  EXPECT_EQ(Now(), MenuBytes("Soup", {"boil well"}));
  // Without VISUAL, EDITOR; an editor that cannot be run is said.
  const ScopedEnv visual("VISUAL", nullptr);
  const ScopedEnv env("EDITOR", "/nonexistent/editor");
  const Outcome o = Run({"edit", "1"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(Has(o.err, "could not be run")) << o.err;
  EXPECT_EQ(Run({"edit", "2"}).status, 1);       // no such menu
  EXPECT_EQ(Run({"edit", "1", "2"}).status, 2);  // one menu at a time
}

TEST_F(EditTest, AFileWithFaultsOrAMenuChangedMeanwhileChangesNothing) {
  const ScopedEnv visual("VISUAL", nullptr);
  // A file with faults is said before the editor starts.
  const std::string started = dir_.File("started");
  const std::string marker = Editor("marker.sh", "touch '" + started + "'\n");
  const std::string damaged = "\"Soup\"\n\"boil\"\n\"**\"\n";
  Write(damaged);
  {
    const ScopedEnv env("EDITOR", marker.c_str());
    const Outcome o = Run({"edit", "1"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(Has(o.err, "check --repair --in-place")) << o.err;
  }
  EXPECT_FALSE(FileExists(started));
  EXPECT_EQ(Now(), damaged);

  // Another program changes the menu while it is in the editor: the edit is not put over it,
  // and the edited text is shown so that it is not lost.
  const std::string meanwhile = MenuBytes("Soup", {"boil", "salt"}) + kRice;
  WriteFileBytes(dir_.File("meanwhile"), meanwhile);
  const std::string racing = Editor(
      "racing.sh", "cp '" + dir_.File("meanwhile") + "' '" + path_ + "'\necho stir >> \"$1\"\n");
  Write(kSoup + kRice);
  const ScopedEnv env("EDITOR", racing.c_str());
  const Outcome o = Run({"edit", "1"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(Has(o.err, "changed while it was edited")) << o.err;
  EXPECT_TRUE(Has(o.err, "Soup\nboil\nstir\n")) << o.err;
  EXPECT_EQ(Now(), meanwhile);
  EXPECT_FALSE(FileExists(Backup()));
}

TEST_F(EditTest, OnATerminalABrokenRuleOffersToEditAgain) {
  // The first run leaves a line "**"; the second mends it.
  const std::string count = dir_.File("count");
  const std::string editor = Editor(
      "twice.sh", "n=$(cat '" + count + "' 2>/dev/null || echo 0)\necho $((n+1)) > '" + count +
                      "'\nif [ \"$n\" = 0 ]; then printf 'Soup\\n**\\n' > \"$1\";"
                      " else sed -i 's/^\\*\\*$/stir/' \"$1\"; fi\n");
  const ScopedEnv visual("VISUAL", nullptr);
  const ScopedEnv env("EDITOR", editor.c_str());
  struct Case {
    const char* typed;
    int status;
    std::string after;
    const char* runs;
  } cases[] = {
      {"\n", 0, MenuBytes("Soup", {"stir"}), "2\n"},
      {"y\n", 0, MenuBytes("Soup", {"stir"}), "2\n"},
      {"n\n", 1, kSoup, "1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Write(kSoup);
    ::unlink(count.c_str());
    const std::string typed = c.typed;
    const ScopedInput terminal(&typed);
    const Outcome o = Run({"edit", "1"});
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_TRUE(Has(o.err, "line 2 is \"**\"")) << o.err;
    EXPECT_TRUE(Has(o.err, "edit again? [Y/n]")) << o.err;
    EXPECT_EQ(Now(), c.after);
    EXPECT_EQ(ReadFileBytes(count), c.runs);
  }
}

// Texts whose lines come out empty in the code page (a combining mark alone is left off as an
// accent): an empty title is refused, empty lines at the end go.
TEST(MenuFromText, LinesEmptyInTheCodePageCountAsEmpty) {
  Menu menu;
  std::string reason;
  std::vector<std::string> notes;
  EXPECT_FALSE(MenuFromText("\xCD\xAA\nsalt\n", menu, reason, notes));
  EXPECT_EQ(reason, "the first line, the title, is empty");
  ASSERT_TRUE(MenuFromText("Rice\n\nsteam\n\n\xD9\x8B\n\n", menu, reason, notes)) << reason;
  EXPECT_EQ(menu, (Menu{"Rice", {"", "steam"}}));
  // Its own text reads back as the same menu.
  Menu again;
  ASSERT_TRUE(MenuFromText(EditableText(menu), again, reason, notes));
  EXPECT_EQ(again, menu);
}

TEST(CommandWords, SplitsAsAShellSplitsASimpleCommand) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"vim", {"vim"}},
      {"  emacs   -nw  ", {"emacs", "-nw"}},
      {"code --wait", {"code", "--wait"}},
      {"'/opt/my editor/ed' -x", {"/opt/my editor/ed", "-x"}},
      {"\"a \\\"b\\\" $c\" d\\ e", {"a \"b\" $c", "d e"}},
      {"ab'c d'ef", {"abc def"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandWords(c.line), c.words) << c.line;
}

}  // namespace
}  // namespace kc::cli
