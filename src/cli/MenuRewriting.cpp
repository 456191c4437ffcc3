#include "cli/MenuRewriting.h"

#include "cli/Check.h"
#include "cli/WholeFiles.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

constexpr int kSnapshotAttempts = 20;  // readings when saves keep coming in between

// The bytes, then the menus, then the bytes again: the menus are of those bytes when both are the
// same.
int ReadSnapshot(MenuFile& menuFile, FileSnapshot& snapshot, bool& consistent,
                 const CommandOutput& output) {
  const std::string path = menuFile.ResolvePath();
  std::string reason;
  if (!ReadWholeFile(path, snapshot.bytes, reason)) return output.Fail(path + ": " + reason);
  try {
    snapshot.reading = ReadMenus(menuFile);
  } catch (const Error& e) {
    return output.FileFailure(menuFile, e);
  }
  std::string after;
  if (!ReadWholeFile(path, after, reason)) return output.Fail(path + ": " + reason);
  consistent = after == snapshot.bytes;
  return kExitDone;
}

}  // namespace

int RewriteMenuFile(MenuFile& menuFile, const CommandOutput& output,
                    const std::function<RewritePlan(const FileSnapshot&)>& plan) {
  for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
    FileSnapshot snapshot;
    bool consistent = false;
    if (const int status = ReadSnapshot(menuFile, snapshot, consistent, output)) return status;
    if (!consistent) continue;
    const RewritePlan chosen = plan(snapshot);
    if (chosen.kind == RewritePlan::Kind::Failed) return chosen.status;
    if (chosen.kind == RewritePlan::Kind::Write) {
      const RewriteResult result = menuFile.Rewrite(snapshot.bytes, chosen.bytes);
      if (result.status == RewriteStatus::Changed) continue;
      if (!result.IsOk()) {
        return output.Fail(menuFile.ResolvePath(), ": ", result.Text(), "; nothing changed");
      }
    }
    output.Out() << chosen.report;
    return chosen.status;
  }
  return output.Fail(menuFile.ResolvePath(),
                     ": the file kept changing while it was read; nothing changed");
}

std::string MenusBytes(const std::vector<Menu>& menus) {
  std::string bytes;
  for (const Menu& menu : menus) {
    std::vector<std::string> lines = menu.lines;
    lines.emplace_back("**");
    bytes += MenuFile::MenuBytes(menu.title, lines);
  }
  return bytes;
}

std::string RewriteRefusal(const FileSnapshot& snapshot) {
  const std::vector<Finding> findings = CheckMenuBytes(snapshot.bytes, snapshot.reading);
  if (findings.empty() && snapshot.reading.error == 0) return {};
  std::string reason = "the file has faults ('kelvcook check' shows them)";
  if (!findings.empty()) reason += ", the first at byte " + std::to_string(findings[0].offset);
  return reason + "; mend it first with 'kelvcook check --repair --in-place'";
}

std::string NumbersShiftNote(bool dryRun, const std::string& backupPath) {
  if (dryRun) {
    return "Nothing changed (--dry-run). Afterwards the menus behind a removed one would have "
           "numbers one lower for each removed before them, as the title list numbers them.\n";
  }
  return "The menus behind a removed one now have numbers one lower for each removed before "
         "them, as the title list numbers them. The file as it was is kept as " +
         backupPath + ".\n";
}

}  // namespace kc::cli
