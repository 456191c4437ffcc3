// The commands that change menus already in the file (delete, dedupe, edit, check --repair
// --in-place): the file read menu by menu, the new file written as it is made beside the old one,
// and put in place with the menu file's rewrite, which keeps the old file as KelvCook.Txt~. What
// was read is known by the file's identity, size and digest: when a save of another program
// comes in between the reading and the rewrite's lock, the menus it added are taken on under the
// lock; any other change and all of it is done again. Neither file is held in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Check.h"
#include "cli/CommandOutput.h"
#include "cli/MenuReading.h"
#include "menufile/MenuFile.h"

namespace kc::cli {

// What a command says once its rewrite is done: held in memory up to a point, beyond it in a
// temporary file, so that a long report does not grow the command. Or said at once (a dry run).
class Spool {
 public:
  explicit Spool(std::ostream* direct = nullptr) : direct_(direct) {}
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void Say(std::string_view text);
  // Everything said, to out.
  void WriteTo(std::ostream& out);

 private:
  std::ostream* direct_;
  std::string held_;
  std::FILE* file_ = nullptr;
};

// Where a command puts the new file's bytes and what it says of them.
class RewriteSink {
 public:
  RewriteSink(RewriteTarget* target, Spool& report) : target_(target), report_(report) {}
  // Bytes of the new file. A failure is kept for Error.
  void Write(std::string_view bytes) {
    if (target_ != nullptr && error_ == 0) error_ = target_->Add(bytes);
  }
  // The bytes [offset, offset + size) of the new file so far; false on a failure (kept).
  bool Reread(uint64_t offset, size_t size, std::string& bytes);
  uint64_t Size() const { return target_ != nullptr ? target_->Size() : 0; }
  void Say(std::string_view text) { report_.Say(text); }
  int Error() const { return error_; }

 private:
  RewriteTarget* target_;
  Spool& report_;
  int error_ = 0;
};

// What a command makes of the file: the new file from one reading of it.
class RewriteMaker {
 public:
  enum class Verdict : uint8_t {
    Write,    // put the new file in place, then say the report and tail
    Nothing,  // leave the file alone and say the report and tail
    Failed,   // leave the file alone; the failure was said, status is its exit status
  };
  virtual ~RewriteMaker() = default;
  // Reads the file afresh and writes the new one into sink; tail is said after the report. May
  // be asked more than once (when the file changes under it), so it says nothing itself but a
  // failure that ends the command.
  virtual Verdict Make(MenuFile& file, RewriteSink& sink, std::string& tail, int& status) = 0;
  // Takes on, under the lock, the bytes [from, to) of the locked file fd that saves added behind
  // those Make read. False when that cannot be done (all is done again).
  virtual bool TakeAdded(int /*fd*/, uint64_t /*from*/, uint64_t /*to*/, RewriteSink& /*sink*/) {
    return false;
  }
  // Says what would be done, reading the file once; nothing is written but scratch bytes when
  // ScratchInDryRun.
  virtual bool DryRun() const { return false; }
  virtual bool ScratchInDryRun() const { return false; }
};

// A maker that goes through the file menu by menu, for a file without faults (RewriteRefusal).
class MenuByMenu : public RewriteMaker {
 public:
  explicit MenuByMenu(const CommandOutput& output) : output_(output) {}
  Verdict Make(MenuFile& file, RewriteSink& sink, std::string& tail, int& status) final;
  bool TakeAdded(int fd, uint64_t from, uint64_t to, RewriteSink& sink) final;

 protected:
  // Before the menus: how the reading ends and why the file may not be rewritten menu by menu
  // (empty when it may). False with status when the command fails (said).
  virtual bool Begin(MenuFile& file, const ReadingEnd& end, const std::string& refusal,
                     int& status) = 0;
  // Menu number (1-based), with its bytes in the line layout: what goes in the new file for it,
  // into sink. False with status when the command fails (said).
  virtual bool Take(size_t number, const Menu& menu, std::string_view bytes, RewriteSink& sink,
                    int& status) = 0;
  // After the last of menus menus.
  virtual Verdict End(size_t menus, RewriteSink& sink, std::string& tail, int& status) = 0;
  const CommandOutput& Output() const { return output_; }

 private:
  const CommandOutput& output_;
  size_t menus_ = 0;  // the menus Make read
};

// Reads the file with maker and does what it says. The exit status.
int RewriteMenuFile(MenuFile& menuFile, const CommandOutput& output, RewriteMaker& maker);

// How the reading of the file ends, read menu by menu (throws Error as MenuStream does).
ReadingEnd StreamedEnd(MenuFile& menuFile);

// Why a file is not rewritten menu by menu: the faults check finds in it, else empty. False with
// failure (said through output) when it cannot be read.
bool RewriteRefusal(MenuFile& menuFile, const ReadingEnd& end, const CommandOutput& output,
                    std::string& refusal, int& failure);

// The note behind a change that takes menus out: the numbers of the later ones shift; where the
// old file is kept, or that nothing changed on a dry run.
std::string NumbersShiftNote(bool dryRun, const std::string& backupPath);

// The 64-bit hash of a menu's bytes that finds the candidates for an exact duplicate (a
// candidate is confirmed by its bytes). Tests put another one in place (empty: the usual one).
uint64_t MenuHash(std::string_view bytes);
void SetMenuHashForTests(std::function<uint64_t(std::string_view)> hash);
// Called at every step of every rewrite (tests only).
void SetRewriteStepHookForTests(std::function<void(MenuRewriter::Step)> hook);

}  // namespace kc::cli
