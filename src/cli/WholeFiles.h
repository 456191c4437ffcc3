// Whole files read and written at once, for the files a command is given besides the menu file:
// every output of a command goes through WriteOutputFile, which keeps it off the menu file and
// never leaves it half written.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "menufile/MenuLocation.h"

namespace kc::cli {

// The whole of the plain file at path in bytes; false with the reason when it cannot be read. A
// FIFO, a device or a directory is refused at once, without waiting for a writer.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& reason);
// The plain file at path opened for reading, refused as ReadWholeFile refuses it: its
// descriptor, or -1 with the reason.
int OpenPlainFile(const std::string& path, std::string& reason);

// Writes bytes as the whole file at path, in place; false with the reason when that fails. Only
// for a file of the command's own making (the editor's temporary file), never for an output.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& reason,
                    bool fresh = false);

// The menu file a command works on, found by the same rule as the command finds it, so that no
// output of the command is ever written to it under any name: the same file (a hard or symbolic
// link, another spelling on a file system that ignores letter case), or a name the lookup would
// take for the menu file (the exact name, or one that differs in letter case, in a directory
// where the menu file is looked for; for a path the user named, that path before it exists).
class MenuFileGuard {
 public:
  explicit MenuFileGuard(MenuLocation location);

  // The empty text when path may be written; else why not ("that is the menu file").
  std::string Refusal(const std::string& path) const;
  // Whether the file of device and inode is the menu file as it is found now.
  bool IsMenuFile(dev_t device, ino_t inode) const;
  // The menu file's path as it is found now.
  std::string MenuPath() const;

 private:
  MenuLocation location_;
  // Where a KelvCook.Txt in any letter case would be taken for the menu file.
  std::vector<std::string> lookupDirectories_;
};

enum class OutputMode : uint8_t {
  Replace,  // the bytes are the file, in place of what it held
  Fresh,    // only as a new file, never over one that is there
  Append,   // what the file holds stays, the bytes after it (a file as printer)
};

// Writes bytes as the output file at path, the safe way: refused when path is or would become
// the menu file (looked at before, and again after the file is made); written to an unnamed file
// in the same directory (a temporary name where the file system has none), synced to the disk,
// and only then given the name (the directory
// synced too), so that the file at path is either as it was or whole, even after a crash. A
// symbolic link at path stays a link, and the file it points to is replaced. On any failure the
// temporary file is removed and the file at path is untouched. A FIFO or a device at path is
// written directly. false with the reason (without the path) when nothing was written.
bool WriteOutputFile(const std::string& path, std::string_view bytes, const MenuFileGuard& guard,
                     std::string& reason, OutputMode mode = OutputMode::Replace);

// An output file written piece by piece, the safe way WriteOutputFile writes one whole (it is
// written through this): Open makes the temporary file beside the target after the same looks,
// Write hands it the bytes as they come, Commit syncs it, looks again and gives it its name. An
// object destroyed uncommitted removes its temporary file, so the file at path stays as it was.
// A FIFO or a device at path is written directly. Each step after a failure fails at once with
// the first reason (without the path). The file written has no name until Commit, so that a
// program killed meanwhile leaves nothing; where a named temporary is used instead, a signal
// that ends the program (Ctrl-C, a kill) removes it, where nothing else handles that signal.
class OutputFile {
 public:
  OutputFile(std::string path, const MenuFileGuard& guard, OutputMode mode = OutputMode::Replace);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Open(std::string& reason);
  bool Write(std::string_view bytes, std::string& reason);
  bool Commit(std::string& reason);

 private:
  bool Fail(int failure, std::string& reason);
  int Flush();
  int Put(std::string_view bytes);
  int NameUnnamed();
  void Discard();

  std::string path_;
  const MenuFileGuard& guard_;
  OutputMode mode_;
  std::string target_;     // path with its links followed (not for a fresh file)
  std::string temporary_;  // empty when writing directly, unnamed, or when none is made
  int fd_ = -1;
  bool unnamed_ = false;  // the file has no name yet (O_TMPFILE)
  bool direct_ = false;   // a FIFO or a device, written as it is
  bool replacing_ = false;
  struct stat old_ {};
  std::string buffer_;   // less than one write's block, waiting for more
  std::string failure_;  // the first failure's reason; empty while all is well
  enum class State : uint8_t { New, Open, Done } state_ = State::New;
};

// Why path cannot be an output file, in words, before anything is tried: a directory that does
// not exist, a part of it that is no directory, a directory named as a file. Empty when none.
std::string OutputPathProblem(const std::string& path);

// The steps of WriteOutputFile and OutputFile, for tests that make one of them fail.
enum class OutputStep : uint8_t { Create, Write, Sync, Close, Rename };
// For tests: fault is asked before each step (each write() for Write) and a nonzero errno it
// returns makes that step fail with it. An empty function: no faults.
void SetOutputFault(std::function<int(OutputStep)> fault);

}  // namespace kc::cli
