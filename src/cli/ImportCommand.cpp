// kelvcook import FILE...: the recipes of files, standard input (-) and web pages (http:// and
// https:// addresses) appended as menus, all of them in one append. A recipe already in the file
// or twice in the import is skipped; what cannot be read is reported, the rest still goes in, and
// --rejects keeps what could not be read for mending.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <utility>

#include "cli/Command.h"
#include "cli/Import.h"
#include "cli/MenuFileOption.h"
#include "cli/WholeFiles.h"
#include "core/CodePage.h"
#include "core/Error.h"
#include "menufile/PosixFile.h"
#include "platform/WebFetch.h"
#include "recipe/TextEncoding.h"

namespace kc::cli {

namespace {

constexpr int kExitUsage = 2;  // as for a usage error
constexpr std::string_view kStandardInput = "-";

// Standard input to its end, kept in an unnamed file; false with the reason when it cannot be
// read or kept.
bool CopyStandardInput(SpoolFile& copy, const std::string& menuPath, std::string& reason) {
  if (const int error = copy.Open(menuPath); error != 0) {
    reason = std::strerror(error);
    return false;
  }
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    copy.Write(std::string_view(block, static_cast<size_t>(n)));
  }
  if (const int error = copy.Finish(); error != 0) {
    reason = std::strerror(error);
    return false;
  }
  return true;
}

// The bytes of a page in the charset its server named, as UTF-8 (iconv); the bytes as they are
// when the charset is UTF-8, none or one iconv does not know or the bytes do not fit, so that
// the import judges them as it judges a file.
std::string PageAsUtf8(const std::string& bytes, const std::string& charset) {
  if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii") {
    return bytes;
  }
  const iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
  // iconv_open's failure value is (iconv_t)-1.
  if (cd == reinterpret_cast<iconv_t>(-1)) return bytes;  // NOLINT(performance-no-int-to-ptr)
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());  // iconv takes char** but does not write there
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t outLeft = out.size();
  const size_t done = ::iconv(cd, &in, &inLeft, &to, &outLeft);
  ::iconv_close(cd);
  if (done == static_cast<size_t>(-1) || inLeft != 0) return bytes;
  out.resize(out.size() - outLeft);
  return out;
}

// The whole of the open file fd, from its start; false with the reason when reading fails.
bool ReadAllFrom(int fd, std::string& bytes, std::string& reason) {
  bytes.clear();
  char block[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    bytes.append(block, static_cast<size_t>(n));
    at += n;
  }
}

// Whether the server said the page is HTML.
bool IsHtmlType(std::string_view contentType) {
  std::string type;
  for (const char c : contentType.substr(0, 32)) {
    type += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return type.starts_with("text/html") || type.starts_with("application/xhtml+xml");
}

// "number 41", "numbers 41 to 43".
std::string Numbers(size_t first, size_t count) {
  if (count == 1) return "number " + std::to_string(first);
  return "numbers " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

class ImportCommand final : public Command {
 public:
  ImportCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "import",
                "append the recipes of FILE... (files, - for standard input, http:// and "
                "https:// addresses) as menus in one append; exit status 1 when anything could "
                "not be read",
                output) {
    Declare().Choice("--format", options_.format, "auto (by content), mealmaster, json, text",
                     {"auto", "mealmaster", "json", "text"}, "F");
    Declare().Flag("--dry-run", options_.dryRun, "print what would be appended, change nothing");
    Declare().Flag("--allow-duplicates", options_.allowDuplicates,
                   "also append a recipe whose menu is in the file already or earlier in the "
                   "import (skipped with a note by default)");
    Declare().Value("--rejects", options_.rejects,
                    "write what could not be read, as it came, to this file (also when nothing "
                    "was rejected: then empty)",
                    "PATH");
    Declare().Operands("FILE", options_.files,
                       "files to import; - for standard input; http:// or https:// addresses of "
                       "web pages",
                       CommandSyntax::Count::OneOrMore);
    options_.file.Declare(Declare());
  }

  int Run() const override {
    size_t stdinCount = 0;
    for (const std::string& name : options_.files) stdinCount += name == kStandardInput ? 1 : 0;
    if (stdinCount > 1) {
      Output().Fail("standard input (-) can be read only once");
      return kExitUsage;
    }

    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    if (!options_.rejects.empty()) {
      const std::string refusal = MenuFileGuard(options_.file.Location()).Refusal(options_.rejects);
      if (!refusal.empty())
        return Output().Fail(options_.rejects, ": ", refusal, "; nothing imported");
    }
    // The menus the file holds, for the numbers of the new ones and to know duplicates. An end
    // the append cannot complete (hidden behind a Ctrl-Z, an item too long to read) makes the
    // append fail below.
    Reading reading(options_.dryRun);
    try {
      MenuStream stream(*menuFile);
      reading.known.OpenMenuFile(menuFile->ResolvePath());
      for (Menu menu;;) {
        const uint64_t at = stream.Offset();
        if (!stream.Next(menu)) break;
        reading.known.AddFromFile(menu, at);
      }
      reading.inFile = stream.Count();
    } catch (const Error& e) {
      if (e.number != err::kFileNotFound) return Output().FileFailure(*menuFile, e);
    }
    reading.count = reading.inFile;
    reading.menuPath = menuFile->ResolvePath();
    // The new menus wait in a file of their own (what a dry run prints, else their bytes), so
    // that the import holds one recipe at a time.
    if (const int error = reading.spool.Open(menuFile->ResolvePath()); error != 0) {
      return SpoolFailure(*menuFile, error);
    }
    // A dry run's menus wait as it prints them: their bytes, to know them again, beside.
    if (options_.dryRun) {
      if (const int error = reading.keys.Open(menuFile->ResolvePath()); error != 0) {
        return SpoolFailure(*menuFile, error);
      }
    }
    for (const std::string& name : options_.files) ReadInput(name, reading);

    std::ostream& err = Output().Err();
    const size_t added = reading.count - reading.inFile;
    const int status = reading.rejected > 0 ? kExitFailed : kExitDone;
    if (added == 0) {
      if (reading.duplicates > 0 && reading.rejected == 0) {
        err << "kelvcook: nothing new to import; nothing was changed\n";
      } else {
        err << "kelvcook: no recipe to import; nothing imported\n";
      }
      return WriteRejects(reading) ? status : kExitFailed;
    }
    if (const int error = reading.spool.Finish(); error != 0) {
      SpoolFailure(*menuFile, error);
      WriteRejects(reading);
      return kExitFailed;
    }
    if (options_.dryRun) {
      if (const int error =
              reading.spool.ReadBack([this](std::string_view block) { Output().Out() << block; });
          error != 0) {
        return SpoolFailure(*menuFile, error);
      }
      // The numbers as an append would give them now, read as the append reads the file.
      const AppendResult plan = menuFile->PlanAppend();
      err << "kelvcook: " << MenuCount(added) << " would be appended";
      if (plan.IsOk()) {
        err << " as " << Numbers(plan.menusBefore + 1, added);
      } else {
        err << " (an append now would fail: " << plan.Text() << ")";
      }
      err << "; nothing was changed\n";
      SayRejected(reading);
      return status;
    }

    // Every menu in one append: either all of them are in the file or none.
    const AppendResult result = menuFile->AppendMenusFrom(reading.spool.Descriptor());
    if (!result.IsOk()) {
      Output().Fail(menuFile->ResolvePath() + ": " + std::string(result.Text()) +
                    (result.MayHoldMenus()
                         ? "; putting the file back failed too: it may hold some or all of the "
                           "menus ('kelvcook list' shows what it holds)"
                         : "; nothing imported, the file is as it was"));
      WriteRejects(reading);
      return kExitFailed;
    }
    // Numbered as the title list numbers them, counted under the append's lock.
    Output().Out() << "appended " << MenuCount(added) << " as "
                   << Numbers(result.menusBefore + 1, added) << '\n';
    SayRejected(reading);
    return WriteRejects(reading) ? status : kExitFailed;
  }

 private:
  // The menus read could not be kept for the append (they wait beside the menu file): said as
  // a failed append is said.
  int SpoolFailure(const MenuFile& menuFile, int error) const {
    return Output().Fail(menuFile.ResolvePath(), ": ", ErrorText(posix::WriteErrorNumber(error)),
                         "; nothing imported, the file is as it was");
  }

  // What the inputs gave so far.
  struct Reading {
    explicit Reading(bool dryRun) : known(dryRun ? keys : spool) {}
    SpoolFile spool;        // the menus to append, as their bytes or as a dry run prints them
    SpoolFile keys;         // on a dry run, the bytes of the menus to append
    KnownMenus known;       // every menu in the file or to append, entry N - 1 for number N
    size_t inFile = 0;      // the menus the file holds (numbers 1 to inFile)
    size_t count = 0;       // the number of the last menu known
    size_t duplicates = 0;  // recipes skipped as already there
    size_t rejected = 0;    // inputs and recipes that could not be read
    std::string rejects;    // their bytes, for --rejects
    std::string menuPath;   // beside which what waits is kept
  };

  // Adds the bytes of an input that could not be read (or held a recipe that could not) to the
  // rejects, each ending in a line end so the next starts on a line of its own.
  static void KeepRejected(Reading& reading, std::string_view bytes) {
    reading.rejects.append(bytes);
    if (!bytes.empty() && bytes.back() != '\n') reading.rejects += '\n';
  }

  void Reject(Reading& reading, const std::string& name, const std::string& reason) const {
    Output().Err() << "kelvcook: " << name << ": " << reason << "; not imported\n";
    ++reading.rejected;
  }

  // The bytes of a web page at an address, with the Content-Type its server gave. false, said,
  // when there are none.
  bool InputBytes(const std::string& name, std::string& bytes, std::string& contentType,
                  Reading& reading) const {
    std::string reason;
    if (!IsWebAddress(name)) {
      Reject(reading, name, "only http:// and https:// addresses can be fetched");
      return false;
    }
    FetchedPage page;
    if (!FetchPage(name, FetchLimits{}, page, reason)) {
      Reject(reading, name, reason);
      return false;
    }
    bytes = std::move(page.body);
    contentType = page.contentType;
    return true;
  }

  // Reads one input into reading: its recipes as menus, with a warning for each recipe changed,
  // a note for each skipped as a duplicate, and a message for what could not be read.
  void ReadInput(const std::string& name, Reading& reading) const {
    const std::string shown = name == kStandardInput ? std::string("standard input") : name;
    const ImportFormat format = ImportFormatNamed(options_.format).value_or(ImportFormat::Auto);
    std::string bytes;
    std::string contentType;
    if (!IsAddress(name)) {
      // A file, or standard input kept in an unnamed file of its own, is read part by part
      // where its format allows, else whole.
      std::string reason;
      SpoolFile input;
      UniqueFd file;
      int fd = -1;
      if (name == kStandardInput) {
        if (!CopyStandardInput(input, reading.menuPath, reason)) {
          Reject(reading, shown, reason);
          return;
        }
        fd = input.Descriptor();
      } else {
        file.Reset(OpenPlainFile(name, reason));
        if (!file) {
          Reject(reading, name, reason);
          return;
        }
        fd = file.Get();
      }
      StreamedInput stream;
      if (stream.Judge(fd, format, reason)) {
        ReadStreamed(stream, fd, shown, reading);
        return;
      }
      if (!reason.empty() || !ReadAllFrom(fd, bytes, reason)) {
        Reject(reading, shown, reason);
        return;
      }
    } else if (!InputBytes(name, bytes, contentType, reading)) {
      return;
    }
    const ImportedInput input =
        ReadImport(PageAsUtf8(bytes, CharsetOf(contentType)), format, IsHtmlType(contentType));
    SayEncoding(shown, input.encoding);
    if (!input.error.empty()) {
      Reject(reading, shown, input.error);
      KeepRejected(reading, bytes);
      return;
    }
    bool kept = false;  // the input's bytes are in the rejects already
    for (size_t i = 0; i < input.recipes.size(); ++i) {
      TakeRecipe(input.recipes[i], shown + ", recipe " + std::to_string(i + 1), reading, [&] {
        if (!kept) KeepRejected(reading, bytes);
        kept = true;
      });
    }
  }

  void SayEncoding(const std::string& shown, std::string_view encoding) const {
    if (encoding != recipe::kUtf8) {
      Output().Err() << "kelvcook: " << shown << ": not UTF-8; read as " << encoding << '\n';
    }
  }

  // Reads a file judged to be read part by part: as ReadInput reads it whole.
  void ReadStreamed(StreamedInput& stream, int fd, const std::string& shown,
                    Reading& reading) const {
    SayEncoding(shown, stream.Encoding());
    bool kept = false;  // the input's bytes are in the rejects already
    const auto keepInput = [&] {
      if (kept) return;
      kept = true;
      std::string bytes;
      std::string reason;
      if (ReadAllFrom(fd, bytes, reason)) KeepRejected(reading, bytes);
    };
    size_t number = 0;
    std::string reason;
    const std::string error = stream.Read(
        [&](const recipe::Recipe& recipe) {
          TakeRecipe(recipe, shown + ", recipe " + std::to_string(++number), reading, keepInput);
        },
        reason);
    if (!reason.empty()) {
      Reject(reading, shown, reason);
      return;
    }
    if (!error.empty()) {
      Reject(reading, shown, error);
      keepInput();
    }
  }

  // Takes one recipe of an input as a menu, with a warning for each change, a note when it is
  // skipped as a duplicate; a recipe without a title is rejected, its input kept by keepInput.
  void TakeRecipe(const recipe::Recipe& recipe, const std::string& where, Reading& reading,
                  const std::function<void()>& keepInput) const {
    std::ostream& err = Output().Err();
    std::vector<std::string> notes;
    std::optional<Menu> menu = MenuFromRecipe(recipe, notes);
    if (!menu) {
      Reject(reading, where, "no title");
      // The readers give no recipe's own text: the whole input goes to the rejects, once.
      keepInput();
      return;
    }
    const std::string title = Cp437ToUtf8(menu->title);
    for (const std::string& note : notes) {
      err << "kelvcook: warning: " << where << " (" << title << "): " << note << '\n';
    }
    const uint32_t found = reading.known.Find(*menu);
    if (found != KnownMenus::kNone && !options_.allowDuplicates) {
      ++reading.duplicates;
      err << "kelvcook: " << where << " (" << title << "): skipped: ";
      if (found < reading.inFile) {
        err << "already in the file as number " << found + 1 << '\n';
      } else {
        err << "twice in this import\n";
      }
      return;
    }
    ++reading.count;
    // Its bytes go to the menus to append (on a dry run beside them), filed unless its menu is
    // known already.
    reading.known.AddTaken(*menu, found == KnownMenus::kNone);
    if (options_.dryRun) Print(*menu, reading);
  }

  // Adds a menu to those a dry run prints, as it prints them.
  void Print(const Menu& menu, Reading& reading) const {
    std::ostringstream text;
    if (reading.count > reading.inFile + 1) text << '\n';
    CommandOutput(text, Output().Err()).PrintMenu(menu);
    reading.spool.Write(text.view());
  }

  void SayRejected(const Reading& reading) const {
    if (reading.rejected == 0) return;
    Output().Err() << "kelvcook: " << reading.rejected
                   << (reading.rejected == 1 ? " input or recipe" : " inputs or recipes")
                   << " not imported\n";
  }

  // Writes the rejects to --rejects (not on a dry run); false, said, when that fails.
  bool WriteRejects(const Reading& reading) const {
    if (options_.rejects.empty()) return true;
    if (options_.dryRun) {
      if (reading.rejected > 0) {
        Output().Err() << "kelvcook: " << options_.rejects << " not written (--dry-run)\n";
      }
      return true;
    }
    std::string reason;
    if (!WriteOutputFile(options_.rejects, reading.rejects, MenuFileGuard(options_.file.Location()),
                         reason)) {
      Output().Fail(options_.rejects, ": ", reason, "; the rejects were not written");
      return false;
    }
    if (reading.rejected > 0) {
      Output().Err() << "kelvcook: what could not be read is in " << options_.rejects << '\n';
    }
    return true;
  }

  struct Options {
    std::string format;  // --format
    bool dryRun = false;
    bool allowDuplicates = false;
    std::string rejects;             // --rejects: where what could not be read goes
    std::vector<std::string> files;  // the inputs to import
    MenuFileOption file;             // the menu file they go into
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddImportCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<ImportCommand>(app, output);
}

}  // namespace kc::cli
