// The commands that change menus already in the file (delete, dedupe, edit, check --repair
// --in-place): the file read as a whole, the new bytes made from that reading, and put in place
// with the menu file's rewrite, which keeps the old file as KelvCook.Txt~. When a save of another
// program comes in between the reading and the rewrite's lock, all of it is done again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/CommandOutput.h"
#include "cli/MenuReading.h"
#include "menufile/MenuFile.h"

namespace kc::cli {

// The file's bytes and the menus read from exactly those bytes.
struct FileSnapshot {
  std::string bytes;
  MenuList reading;
};

// What a command makes of a snapshot.
struct RewritePlan {
  enum class Kind : uint8_t {
    Write,    // put bytes in place, then say report
    Nothing,  // leave the file alone and say report (a dry run, nothing to change)
    Failed,   // leave the file alone; the failure was said, status is its exit status
  };
  Kind kind = Kind::Nothing;
  std::string bytes;
  std::string report;  // written to standard output once the plan is carried out
  int status = kExitDone;
};

// Reads a snapshot of the file, asks plan what to do with it and does it. The plan may be asked
// more than once (when the file changes under it), so it says nothing itself but a failure
// that ends the command. The exit status.
int RewriteMenuFile(MenuFile& menuFile, const CommandOutput& output,
                    const std::function<RewritePlan(const FileSnapshot&)>& plan);

// The bytes of menus in the line layout, each with its terminator.
std::string MenusBytes(const std::vector<Menu>& menus);

// Why a file is not rewritten menu by menu: the faults check finds in it, else empty.
std::string RewriteRefusal(const FileSnapshot& snapshot);

// The note behind a change that takes menus out: the numbers of the later ones shift; where the
// old file is kept, or that nothing changed on a dry run.
std::string NumbersShiftNote(bool dryRun, const std::string& backupPath);

}  // namespace kc::cli
