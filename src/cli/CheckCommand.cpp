// kelvcook check: what a reader makes of the menu file and what is wrong with it; with --repair a
// mended copy beside it, and with --in-place as well the mended file in its place, by the menu
// file's rewrite (the old one kept as KelvCook.Txt~). Without --in-place the menu file itself is
// never changed. What it quotes of the file goes out in its terminal-safe form (TerminalText).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <utility>

#include "cli/Check.h"
#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/MenuRewriting.h"
#include "cli/WholeFiles.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

// A path as one word for a POSIX shell.
std::string ShellWord(const std::string& path) {
  std::string word = "'";
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The menu file's bytes, mapped for reading, so that a check of a file of any size holds little
// of it at a time: the pages already looked at are let go as the scan goes on (a look back reads
// them again from the file). A file that cannot be mapped is read whole instead.
class MappedBytes {
 public:
  MappedBytes() = default;
  ~MappedBytes() {
    if (map_ != nullptr) ::munmap(map_, size_);
  }
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;

  // False with the reason when the file cannot be read, as ReadWholeFile says it.
  bool Open(const std::string& path, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        map_ = map;
        size_ = static_cast<size_t>(st.st_size);
        ::madvise(map_, size_, MADV_SEQUENTIAL);
        ::close(fd);
        return true;
      }
    }
    if (fd >= 0) ::close(fd);
    return ReadWholeFile(path, read_, reason);
  }

  std::string_view Bytes() const {
    return map_ != nullptr ? std::string_view(static_cast<const char*>(map_), size_) : read_;
  }

  // The bytes before offset are not needed soon: their pages are let go, a stretch at a time.
  // An offset before the last one starts again from there (a new pass over the bytes).
  void LetGo(size_t offset) {
    if (offset < letGo_) letGo_ = offset & ~(kStretch - 1);
    if (map_ == nullptr || offset < letGo_ + kStretch) return;
    const size_t end = offset & ~(kStretch - 1);
    ::madvise(static_cast<char*>(map_) + letGo_, end - letGo_, MADV_DONTNEED);
    letGo_ = end;
  }

 private:
  static constexpr size_t kStretch = size_t{8} << 20;  // a multiple of the page size

  void* map_ = nullptr;
  size_t size_ = 0;
  size_t letGo_ = 0;
  std::string read_;
};

// How the reading of the file ends, read menu by menu.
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

class CheckCommand final : public Command {
 public:
  CheckCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "check", "what a reader makes of the file and what is wrong with it", output) {
    CLI::Option* repair =
        Declare().Flag("--repair", options_.repair,
                       "write a mended copy beside the file (the file itself is not changed)");
    Declare()
        .Flag("--in-place", options_.inPlace,
              "with --repair: put the mended file in place of the file, keeping the old as FILE~")
        ->needs(repair);
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    const std::string path = menuFile->ResolvePath();
    ReadingEnd reading;
    try {
      reading = StreamedEnd(*menuFile);
    } catch (const Error& e) {
      return Output().FileFailure(*menuFile, e);
    }
    MappedBytes mapped;
    std::string reason;
    if (!mapped.Open(path, reason)) return Output().Fail(path + ": " + reason);
    const std::string_view bytes = mapped.Bytes();

    std::ostream& out = Output().Out();
    const std::vector<Finding> findings =
        CheckMenuBytes(bytes, reading, [&](size_t offset) { mapped.LetGo(offset); });
    for (const Finding& finding : findings) {
      out << path << ": byte " << finding.offset << ": " << TerminalText(finding.text) << '\n';
    }
    out << path << ": " << MenuCount(reading.menus) << (findings.empty() ? ", nothing wrong" : "")
        << '\n';
    if (!options_.repair || findings.empty()) return findings.empty() ? kExitDone : kExitFailed;
    if (options_.inPlace) return RepairInPlace(*menuFile);

    // The mended copy goes beside the file under a new name; the menu file itself stays as it is.
    const std::string repaired = path + ".repaired";
    const Repair repair = RepairMenu(bytes);
    // An earlier copy is never written over: the user may be looking at it or mending it.
    struct stat earlier {};
    if (::lstat(repaired.c_str(), &earlier) == 0) {
      return Output().Fail(repaired,
                           ": there from an earlier repair; no mended copy written (remove it to "
                           "repair again)");
    }
    if (!WriteOutputFile(repaired, repair.bytes, MenuFileGuard(options_.file.Location()), reason,
                         OutputMode::Fresh)) {
      return Output().Fail(repaired + ": " + reason + "; no mended copy written");
    }
    for (const Finding& mend : repair.mends) {
      out << repaired << ": " << TerminalText(mend.text) << '\n';
    }
    MenuFile copy(".");
    copy.UseExactPath(repaired);
    size_t menus = 0;
    try {
      menus = CountMenus(copy).count;
    } catch (const Error&) {
    }
    out << "wrote " << repaired << " (" << MenuCount(menus)
        << "). Look at it with: kelvcook list --file " << ShellWord(repaired) << '\n'
        << "To put it in place of the file, the old one kept as " << menuFile->BackupPath()
        << ", with the lock that running programs' saves take:\n"
        << "  kelvcook check --repair --in-place --file " << ShellWord(path) << '\n';
    return kExitFailed;
  }

 private:
  // The mended file in place of the menu file, made from the file as it is under the rewrite's
  // lock.
  int RepairInPlace(MenuFile& menuFile) const {
    const std::string path = menuFile.ResolvePath();
    const std::string backup = menuFile.BackupPath();
    const int status = RewriteMenuFile(menuFile, Output(), [&](const FileSnapshot& snapshot) {
      RewritePlan plan;
      plan.kind = RewritePlan::Kind::Write;
      Repair repair = RepairMenu(snapshot.bytes);
      plan.bytes = std::move(repair.bytes);
      for (const Finding& mend : repair.mends) {
        plan.report += path + ": " + TerminalText(mend.text) + '\n';
      }
      plan.report += "put the mended file in place of " + path +
                     "; the file as it was is kept as " + backup + '\n';
      return plan;
    });
    if (status != kExitDone) return status;
    size_t menus = 0;
    try {
      menus = CountMenus(menuFile).count;
    } catch (const Error& e) {
      return Output().FileFailure(menuFile, e);
    }
    Output().Out() << path << ": " << MenuCount(menus) << " now\n";
    return kExitDone;
  }

  struct Options {
    bool repair = false;
    bool inPlace = false;
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddCheckCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<CheckCommand>(app, output);
}

}  // namespace kc::cli
