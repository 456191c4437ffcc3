#include "cli/MenuRewriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The hash is compiled in here: no library to load at every start.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdlib>
#include <utility>

#include "cli/WholeFiles.h"
#include "core/Error.h"
#include "menufile/ItemReader.h"
#include "menufile/PosixFile.h"

namespace kc::cli {

namespace {

constexpr int kSnapshotAttempts = 20;  // readings when saves keep coming in between
constexpr std::string_view kTerminator = "**";
// A report longer than this goes on in a temporary file.
constexpr size_t kHeldReport = size_t{1} << 20;
// Bytes added meanwhile beyond this are read again with the rest rather than taken on under
// the lock, which the saves of running programs wait for.
constexpr uint64_t kAddedLimit = uint64_t{8} << 20;

std::function<uint64_t(std::string_view)>& HashForTests() {
  static std::function<uint64_t(std::string_view)> hash;
  return hash;
}

std::function<void(MenuRewriter::Step)>& StepHookForTests() {
  static std::function<void(MenuRewriter::Step)> hook;
  return hook;
}

// The bytes of a menu in the line layout (MenuFile::MenuBytes), its terminator included.
void LayoutBytes(Menu& menu, std::string& bytes) {
  menu.lines.emplace_back(kTerminator);
  bytes = MenuFile::MenuBytes(menu.title, menu.lines);
  menu.lines.pop_back();
}

// The source the file at path is now: 0, or the failure said (as reading the whole file says it).
int ReadSourceOf(const std::string& path, RewriteSource& source, const CommandOutput& output) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::string bytes;
    std::string reason;
    if (!ReadWholeFile(path, bytes, reason)) return output.Fail(path + ": " + reason);
    return output.Fail(path + ": " + std::string(ErrorText(err::kDeviceIoError)));
  }
  if (const int error = ReadSource(fd.Get(), source); error != 0) {
    return output.Fail(path + ": " + std::string(ErrorText(error)));
  }
  return kExitDone;
}

}  // namespace

Spool::~Spool() {
  if (file_ != nullptr) std::fclose(file_);
}

void Spool::Say(std::string_view text) {
  if (direct_ != nullptr) {
    *direct_ << text;
    return;
  }
  held_ += text;
  if (held_.size() < kHeldReport) return;
  if (file_ == nullptr) file_ = std::tmpfile();
  // Without a temporary file the report stays in memory.
  if (file_ != nullptr && std::fwrite(held_.data(), 1, held_.size(), file_) == held_.size()) {
    held_.clear();
  }
}

void Spool::WriteTo(std::ostream& out) {
  if (file_ != nullptr) {
    std::rewind(file_);
    std::string chunk(size_t{64} * 1024, '\0');
    size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), file_)) > 0)
      out.write(chunk.data(), static_cast<std::streamsize>(n));
  }
  out << held_;
}

bool RewriteSink::Reread(uint64_t offset, size_t size, std::string& bytes) {
  if (target_ == nullptr) return false;
  if (error_ == 0) error_ = target_->Read(offset, size, bytes);
  return error_ == 0;
}

ReadingEnd StreamedEnd(MenuFile& menuFile) {
  ReadingEnd end;
  MenuStream stream(menuFile);
  Menu first;
  if (stream.Next(first)) {
    end.firstEmpty = first.lines.empty();
    end.lastTitle = first.title;
  }
  while (stream.NextTitle()) end.lastTitle = stream.Title();
  end.menus = stream.Count();
  end.error = stream.ErrorNumber();
  return end;
}

bool RewriteRefusal(MenuFile& menuFile, const ReadingEnd& end, const CommandOutput& output,
                    std::string& refusal, int& failure) {
  const std::string path = menuFile.ResolvePath();
  // Read a block at a time (nothing mapped), so that a file cut shorter meanwhile is said as
  // such rather than ending the command with a signal.
  std::vector<Finding> findings;
  std::string reason;
  if (!CheckMenuFile(path, end, findings, reason)) {
    failure = output.Fail(path + ": " + reason);
    return false;
  }
  refusal.clear();
  if (findings.empty() && end.error == 0) return true;
  refusal = "the file has faults ('kelvcook check' shows them)";
  if (!findings.empty()) refusal += ", the first at byte " + std::to_string(findings[0].offset);
  refusal += "; mend it first with 'kelvcook check --repair --in-place'";
  return true;
}

RewriteMaker::Verdict MenuByMenu::Make(MenuFile& file, RewriteSink& sink, std::string& tail,
                                       int& status) {
  ReadingEnd end;
  try {
    end = StreamedEnd(file);
  } catch (const Error& e) {
    status = output_.FileFailure(file, e);
    return Verdict::Failed;
  }
  std::string refusal;
  if (!RewriteRefusal(file, end, output_, refusal, status)) return Verdict::Failed;
  if (!Begin(file, end, refusal, status)) return Verdict::Failed;
  menus_ = 0;
  try {
    MenuStream stream(file);
    Menu menu;
    std::string bytes;
    while (stream.Next(menu)) {
      LayoutBytes(menu, bytes);
      if (!Take(++menus_, menu, bytes, sink, status)) return Verdict::Failed;
    }
  } catch (const Error& e) {
    status = output_.FileFailure(file, e);
    return Verdict::Failed;
  }
  return End(menus_, sink, tail, status);
}

bool MenuByMenu::TakeAdded(int fd, uint64_t from, uint64_t to, RewriteSink& sink) {
  if (to - from > kAddedLimit) return false;
  // The added bytes must be whole menus in the line layout, as saves write them, and without a
  // fault check would find in them; else the whole file is read again.
  std::string added(static_cast<size_t>(to - from), '\0');
  if (posix::ReadAt(fd, added.data(), added.size(), static_cast<off_t>(from)) !=
      static_cast<ssize_t>(added.size())) {
    return false;
  }
  if (::lseek(fd, static_cast<off_t>(from), SEEK_SET) != static_cast<off_t>(from)) return false;
  ItemReader items(ItemReader::Locking::HeldByCaller);
  items.Start(fd);
  std::vector<Menu> menus;
  std::vector<std::string> layouts;
  ReadingEnd end;
  size_t at = 0;
  try {
    Menu menu;
    std::string item;
    std::string bytes;
    do {
      menu.lines.clear();
      items.ReadItemInto(menu.title);
      for (;;) {
        items.ReadItemInto(item);
        if (item == kTerminator) break;
        menu.lines.push_back(item);
      }
      LayoutBytes(menu, bytes);
      if (added.compare(at, bytes.size(), bytes) != 0) break;
      at += bytes.size();
      if (menus.empty()) end.firstEmpty = menu.lines.empty();
      end.lastTitle = menu.title;
      menus.push_back(menu);
      layouts.push_back(bytes);
    } while (at < added.size() && !items.AtEndOfData());
  } catch (const Error&) {
    items.Stop();
    return false;
  }
  items.Stop();
  if (at != added.size()) return false;
  end.menus = menus.size();
  if (!CheckMenuBytes(added, end).empty()) return false;
  int status = kExitDone;
  for (size_t i = 0; i < menus.size(); ++i) {
    if (!Take(++menus_, menus[i], layouts[i], sink, status)) return false;
  }
  return sink.Error() == 0;
}

int RewriteMenuFile(MenuFile& menuFile, const CommandOutput& output, RewriteMaker& maker) {
  if (StepHookForTests()) menuFile.SetRewriteStepHook(StepHookForTests());
  const std::string path = menuFile.ResolvePath();
  std::string tail;
  int status = kExitDone;
  if (maker.DryRun()) {
    // One reading, said as it goes; scratch bytes (when needed) go in a temporary file.
    Spool report(&output.Out());
    RewriteTarget scratch;
    if (maker.ScratchInDryRun()) {
      const char* tmp = std::getenv("TMPDIR");
      const std::string directory = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
      if (const int error = scratch.OpenIn(directory); error != 0) {
        return output.Fail(directory, ": ", ErrorText(error), "; nothing changed");
      }
    }
    RewriteSink sink(maker.ScratchInDryRun() ? &scratch : nullptr, report);
    const RewriteMaker::Verdict verdict = maker.Make(menuFile, sink, tail, status);
    if (verdict == RewriteMaker::Verdict::Failed) return status;
    if (sink.Error() != 0) return output.Fail(path, ": ", ErrorText(sink.Error()));
    output.Out() << tail;
    return status;
  }
  for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
    RewriteSource before;
    if (const int failure = ReadSourceOf(path, before, output)) return failure;
    RewriteTarget target;
    if (const int error = target.Open(path); error != 0) {
      return output.Fail(path, ": ", ErrorText(error), "; nothing changed");
    }
    Spool report;
    RewriteSink sink(&target, report);
    tail.clear();
    const RewriteMaker::Verdict verdict = maker.Make(menuFile, sink, tail, status);
    if (verdict == RewriteMaker::Verdict::Failed) return status;
    // The menus read are of the bytes the source tells when the file is the same afterwards.
    RewriteSource after;
    if (const int failure = ReadSourceOf(path, after, output)) return failure;
    if (after != before) continue;
    if (verdict == RewriteMaker::Verdict::Write) {
      if (sink.Error() != 0) {
        return output.Fail(path, ": ", ErrorText(sink.Error()), "; nothing changed");
      }
      const RewriteResult result =
          menuFile.Commit(target, before, [&](int fd, uint64_t from, uint64_t to, RewriteTarget&) {
            return maker.TakeAdded(fd, from, to, sink);
          });
      if (result.status == RewriteStatus::Changed) continue;
      if (!result.IsOk()) return output.Fail(path, ": ", result.Text(), "; nothing changed");
    }
    report.WriteTo(output.Out());
    output.Out() << tail;
    return status;
  }
  return output.Fail(path, ": the file kept changing while it was read; nothing changed");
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

uint64_t MenuHash(std::string_view bytes) {
  if (HashForTests()) return HashForTests()(bytes);
  return XXH3_64bits(bytes.data(), bytes.size());
}

void SetMenuHashForTests(std::function<uint64_t(std::string_view)> hash) {
  HashForTests() = std::move(hash);
}

void SetRewriteStepHookForTests(std::function<void(MenuRewriter::Step)> hook) {
  StepHookForTests() = std::move(hook);
}

}  // namespace kc::cli
