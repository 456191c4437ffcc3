// kelvcook dedupe: takes out the exact duplicates of menus (the same title and the same lines),
// the first of each kept, with the menu file's rewrite (the old file kept as KelvCook.Txt~);
// --dry-run says what would go. Exact duplicates have the same bytes in the line layout.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/MenuRewriting.h"
#include "core/CodePage.h"

namespace kc::cli {

namespace {

// The menus in file order, each exact duplicate of an earlier one left out and said. The menus
// kept are known by a hash of their bytes and where they are in the new file; a menu whose hash
// is that of one kept is compared with that one's bytes there.
class Deduplication final : public MenuByMenu {
 public:
  Deduplication(const CommandOutput& output, bool dryRun, std::string backup)
      : MenuByMenu(output), dryRun_(dryRun), backup_(std::move(backup)) {}
  bool DryRun() const override { return dryRun_; }
  bool ScratchInDryRun() const override { return true; }

 protected:
  bool Begin(MenuFile& file, const ReadingEnd& /*end*/, const std::string& refusal,
             int& status) override {
    if (!refusal.empty()) {
      status = Output().Fail(file.ResolvePath(), ": ", refusal);
      return false;
    }
    kept_ = {};
    slots_.assign(size_t{1} << 10, 0);
    duplicates_ = 0;
    return true;
  }
  bool Take(size_t number, const Menu& menu, std::string_view bytes, RewriteSink& sink,
            int& /*status*/) override {
    const uint64_t hash = MenuHash(bytes);
    const size_t mask = slots_.size() - 1;
    size_t slot = static_cast<size_t>(hash) & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const size_t first = slots_[slot] - 1;
      if (kept_.hashes[first] != hash) continue;
      const uint64_t at = kept_.offsets[first];
      const uint64_t size =
          (first + 1 < kept_.offsets.size() ? kept_.offsets[first + 1] : sink.Size()) - at;
      if (size != bytes.size() || !sink.Reread(at, bytes.size(), earlier_) || earlier_ != bytes) {
        continue;
      }
      ++duplicates_;
      sink.Say((dryRun_ ? "would delete " : "deleted ") + std::to_string(number) + ": " +
               Cp437ToUtf8(menu.title) + " (the same as " + std::to_string(kept_.numbers[first]) +
               ")\n");
      return true;
    }
    slots_[slot] = static_cast<uint32_t>(kept_.offsets.size() + 1);
    kept_.offsets.push_back(sink.Size());
    kept_.hashes.push_back(hash);
    kept_.numbers.push_back(static_cast<uint32_t>(number));
    sink.Write(bytes);
    if (kept_.offsets.size() * 2 > slots_.size()) Grow();
    return true;
  }
  Verdict End(size_t menus, RewriteSink& /*sink*/, std::string& tail, int& /*status*/) override {
    if (duplicates_ == 0) {
      tail = "No duplicates among the " + MenuCount(menus) + "; nothing changed.\n";
      return Verdict::Nothing;
    }
    tail = NumbersShiftNote(dryRun_, backup_);
    return dryRun_ ? Verdict::Nothing : Verdict::Write;
  }

 private:
  // The table twice as large, the menus kept put in again.
  void Grow() {
    slots_.assign(slots_.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (size_t i = 0; i < kept_.hashes.size(); ++i) {
      size_t slot = static_cast<size_t>(kept_.hashes[i]) & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = static_cast<uint32_t>(i + 1);
    }
  }

  struct Kept {
    std::vector<uint64_t> offsets;  // where each menu kept starts in the new file
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> numbers;  // its number in the file
  };
  const bool dryRun_;
  const std::string backup_;
  Kept kept_;
  std::vector<uint32_t> slots_;  // a kept menu's index + 1 by its hash, open addressing; 0: none
  size_t duplicates_ = 0;
  std::string earlier_;  // the bytes of a kept menu read again
};

class DedupeCommand final : public Command {
 public:
  DedupeCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "dedupe",
                "take out exact duplicates of menus, the first kept (later numbers shift)",
                output) {
    Declare().Flag("--dry-run", options_.dryRun, "say what would go; change nothing");
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    Deduplication dedupe(Output(), options_.dryRun, menuFile->BackupPath());
    return RewriteMenuFile(*menuFile, Output(), dedupe);
  }

 private:
  struct Options {
    bool dryRun = false;
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddDedupeCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<DedupeCommand>(app, output);
}

}  // namespace kc::cli
