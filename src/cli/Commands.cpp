#include "cli/Commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "cli/Check.h"
#include "cli/Export.h"
#include "cli/Import.h"
#include "cli/MenuReading.h"
#include "cli/Print.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/Error.h"
#include "menufile/MenuFile.h"

namespace kc::cli {

namespace {

constexpr const char* kUsage =
    "       kelvcook list [--file PATH]\n"
    "       kelvcook show N... [--file PATH]\n"
    "       kelvcook search WORD... [--file PATH]\n"
    "       kelvcook print N... [--printer DEST] [--file PATH]\n"
    "       kelvcook export [--format text|markdown|json|mealmaster] [-o PATH] [N...] [--file "
    "PATH]\n"
    "       kelvcook import [--format auto|mealmaster|json|text] [--dry-run] FILE... [--file "
    "PATH]\n";

// The whole of a file, or the reason it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = fd < 0 ? std::strerror(errno) : "not a plain file";
    if (fd >= 0) ::close(fd);
    return false;
  }
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Writes bytes as the whole file at path; the reason when it fails. fresh: only a new file.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& reason,
                    bool fresh = false) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_EXCL : O_TRUNC), 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = n < 0 ? std::strerror(errno) : "nothing written";
      ::close(fd);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

// A path as one word for a POSIX shell.
std::string ShellWord(const std::string& path) {
  std::string word = "'";
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// "1 menu", "2 menus".
std::string Menus(size_t count) {
  return std::to_string(count) + (count == 1 ? " menu" : " menus");
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

struct Commands::State {
  State(std::string& printer, std::ostream& o, std::ostream& e)
      : printerPath(printer), out(o), err(e) {}

  std::string& printerPath;
  std::ostream& out;
  std::ostream& err;

  CLI::App* listCommand = nullptr;
  CLI::App* showCommand = nullptr;
  CLI::App* searchCommand = nullptr;
  CLI::App* printCommand = nullptr;
  CLI::App* exportCommand = nullptr;
  CLI::App* importCommand = nullptr;
  CLI::App* checkCommand = nullptr;

  std::string file;  // --file PATH; empty: the menu file of the current directory
  std::vector<long long> numbers;
  std::vector<std::string> words;  // search words; import files
  std::string format;
  std::string output;  // export -o
  bool dryRun = false;
  bool repair = false;

  void AddFileOption(CLI::App* command) {
    command->add_option("--file", file, "the menu file (default: KelvCook.Txt here)")
        ->type_name("PATH");
  }

  // The menu file the command works on.
  std::unique_ptr<MenuFile> OpenMenuFile() const {
    auto menuFile = std::make_unique<MenuFile>(".");
    if (!file.empty()) menuFile->UseExactPath(file);
    return menuFile;
  }

  // Says what failed; the exit status of a failure.
  template <typename... Parts>
  int Fail(const Parts&... parts) const {
    err << "kelvcook: ";
    (err << ... << parts);
    err << '\n';
    return 1;
  }
  int FileFailure(const MenuFile& menuFile, const Error& e) const {
    return Fail(menuFile.ResolvePath() + ": " + std::string(ErrorText(e.number)));
  }
  // The reading stopped early: the menus before stay readable, as on the screens.
  void WarnReading(size_t menu, int error) const {
    err << "kelvcook: warning: the file reads only into menu " << menu << " (" << ErrorText(error)
        << "); 'kelvcook check' tells why\n";
  }

  void PrintTitle(size_t number, std::string_view title, size_t width) const {
    const std::string digits = std::to_string(number);
    out << std::string(width > digits.size() ? width - digits.size() : 0, ' ') << digits << "  "
        << Cp437ToUtf8(title) << '\n';
  }
  void PrintMenu(const Menu& menu) const {
    out << Cp437ToUtf8(menu.title) << '\n';
    for (const std::string& line : menu.lines) out << Cp437ToUtf8(line) << '\n';
  }

  // 0 when every number names a menu of the count, else the failure's exit status.
  int CheckNumbers(size_t count) const {
    for (const long long number : numbers) {
      if (number < 1 || static_cast<unsigned long long>(number) > count) {
        return Fail("there is no menu ", number, " (the file holds ", count, ")");
      }
    }
    return 0;
  }
  // The menus of the numbers, each read as the menu view reads it; 0 or the failure's status.
  int ReadNumbered(MenuFile& menuFile, std::vector<FoundMenu>& found) const {
    TitleList titles;
    try {
      titles = ReadTitles(menuFile);
    } catch (const Error& e) {
      return FileFailure(menuFile, e);
    }
    if (const int status = CheckNumbers(titles.count)) return status;
    for (const long long number : numbers) {
      try {
        found.push_back(ReadMenu(menuFile, static_cast<size_t>(number)));
      } catch (const Error& e) {
        return FileFailure(menuFile, e);
      }
    }
    return 0;
  }

  int RunList() const;
  int RunShow() const;
  int RunSearch() const;
  int RunPrint() const;
  int RunExport() const;
  int RunImport() const;
  int RunCheck() const;
};

int Commands::State::RunList() const {
  const std::unique_ptr<MenuFile> menuFile = OpenMenuFile();
  TitleList titles;
  try {
    titles = ReadTitles(*menuFile);
  } catch (const Error& e) {
    return FileFailure(*menuFile, e);
  }
  const size_t width = std::to_string(titles.count).size();
  for (size_t i = 1; i <= titles.count; ++i) PrintTitle(i, titles.titles.Get(i), width);
  if (titles.error != 0) WarnReading(titles.count, titles.error);
  return 0;
}

int Commands::State::RunShow() const {
  const std::unique_ptr<MenuFile> menuFile = OpenMenuFile();
  std::vector<FoundMenu> found;
  if (const int status = ReadNumbered(*menuFile, found)) return status;
  for (size_t i = 0; i < found.size(); ++i) {
    if (i > 0) out << '\n';
    PrintMenu(found[i].menu);
    if (found[i].error != 0) WarnReading(static_cast<size_t>(numbers[i]), found[i].error);
  }
  return 0;
}

int Commands::State::RunSearch() const {
  std::vector<std::u32string> wanted;
  for (const std::string& word : words) {
    std::optional<std::u32string> form = SearchFormOfUtf8(word);
    if (!form) return Fail("the search word '" + word + "' is not UTF-8 text");
    wanted.push_back(std::move(*form));
  }
  const std::unique_ptr<MenuFile> menuFile = OpenMenuFile();
  MenuList found;
  try {
    found = ReadMenus(*menuFile);
  } catch (const Error& e) {
    return FileFailure(*menuFile, e);
  }
  const size_t width = std::to_string(found.menus.size()).size();
  for (size_t i = 0; i < found.menus.size(); ++i) {
    const Menu& menu = found.menus[i];
    // Each word may stand in the title or in any line.
    std::vector<std::u32string> texts{SearchFormOfCp437(menu.title)};
    for (const std::string& line : menu.lines) texts.push_back(SearchFormOfCp437(line));
    bool all = true;
    for (const std::u32string& word : wanted) {
      bool seen = false;
      for (const std::u32string& text : texts) seen = seen || text.find(word) != text.npos;
      all = all && seen;
    }
    if (all) PrintTitle(i + 1, menu.title, width);
  }
  if (found.error != 0) WarnReading(found.menus.size(), found.error);
  return 0;
}

int Commands::State::RunPrint() const {
  const std::unique_ptr<MenuFile> menuFile = OpenMenuFile();
  std::vector<FoundMenu> found;
  if (const int status = ReadNumbered(*menuFile, found)) return status;
  // A menu that does not read to its terminator cannot be shown, and so is not printed either.
  std::vector<Menu> menus;
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].error != 0) {
      return Fail("menu ", numbers[i], " does not read to its end (", ErrorText(found[i].error),
                  "); nothing printed");
    }
    menus.push_back(std::move(found[i].menu));
  }
  size_t failed = 0;
  if (const int error = PrintMenus(menus, printerPath, menuFile->ResolvePath(), failed)) {
    return Fail("menu ", numbers[failed], " not printed: ", ErrorText(error));
  }
  return 0;
}

int Commands::State::RunExport() const {
  const ExportFormat exportFormat = ExportFormatNamed(format).value_or(ExportFormat::Text);
  const std::unique_ptr<MenuFile> menuFile = OpenMenuFile();
  MenuList list;
  try {
    list = ReadMenus(*menuFile);
  } catch (const Error& e) {
    return FileFailure(*menuFile, e);
  }
  if (const int status = CheckNumbers(list.menus.size())) return status;
  std::vector<size_t> chosen(numbers.begin(), numbers.end());
  if (numbers.empty()) {
    for (size_t i = 1; i <= list.menus.size(); ++i) chosen.push_back(i);
  }
  if (list.error != 0) WarnReading(list.menus.size(), list.error);

  std::string reason;
  struct stat st {};
  if (!output.empty() && ::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // One file per menu in the directory.
    for (const size_t number : chosen) {
      const Menu& menu = list.menus[number - 1];
      const std::string path = output + "/" + ExportFileName(number, menu, exportFormat);
      if (SameFile(path, menuFile->ResolvePath())) return Fail(path + " is the menu file");
      if (!WriteWholeFile(path, ExportMenu(menu, exportFormat), reason)) {
        return Fail(path, ": ", reason);
      }
    }
    return 0;
  }
  std::vector<Menu> menus;
  menus.reserve(chosen.size());
  for (const size_t number : chosen) menus.push_back(list.menus[number - 1]);
  const std::string document = ExportMenus(menus, exportFormat);
  if (output.empty() || output == "-") {
    out << document;
    out.flush();
    return out ? 0 : Fail("standard output: the document could not be written");
  }
  if (SameFile(output, menuFile->ResolvePath())) return Fail(output + " is the menu file");
  if (!WriteWholeFile(output, document, reason)) return Fail(output + ": " + reason);
  return 0;
}

int Commands::State::RunImport() const {
  const ImportFormat importFormat = ImportFormatNamed(format).value_or(ImportFormat::Auto);
  std::vector<Menu> menus;
  for (const std::string& path : words) {
    std::string bytes;
    std::string reason;
    if (!ReadWholeFile(path, bytes, reason)) return Fail(path, ": ", reason);
    const std::vector<Recipe> recipes = ReadRecipes(DecodeInput(bytes), importFormat, reason);
    if (!reason.empty()) return Fail(path, ": ", reason, "; nothing imported");
    if (recipes.empty()) err << "kelvcook: warning: " << path << ": no recipe found\n";
    for (size_t i = 0; i < recipes.size(); ++i) {
      std::vector<std::string> notes;
      std::optional<Menu> menu = MenuFromRecipe(recipes[i], notes);
      const std::string where = path + ", recipe " + std::to_string(i + 1);
      if (!menu) {
        err << "kelvcook: warning: " << where << " has no title; skipped\n";
        continue;
      }
      for (const std::string& note : notes) {
        err << "kelvcook: warning: " << where << " (" << Cp437ToUtf8(menu->title) << "): " << note
            << '\n';
      }
      menus.push_back(std::move(*menu));
    }
  }
  if (menus.empty()) return Fail("no recipe to import");

  // The new menus are numbered after the ones the file holds. An end the append cannot complete
  // (hidden behind a Ctrl-Z, an item too long to read) makes the append fail below.
  const std::unique_ptr<MenuFile> menuFile = OpenMenuFile();
  size_t count = 0;
  try {
    count = ReadTitles(*menuFile).count;
  } catch (const Error& e) {
    if (e.number != err::kFileNotFound) return FileFailure(*menuFile, e);
  }
  const std::string range =
      std::to_string(count + 1) + " to " + std::to_string(count + menus.size());
  if (dryRun) {
    for (size_t i = 0; i < menus.size(); ++i) {
      if (i > 0) out << '\n';
      PrintMenu(menus[i]);
    }
    err << "kelvcook: " << Menus(menus.size()) << " would be appended as numbers " << range
        << "; nothing was changed\n";
    return 0;
  }

  // Every menu in one append: either all of them are in the file or none.
  std::vector<std::string> bytes;
  for (const Menu& menu : menus) {
    std::vector<std::string> lines = menu.lines;
    lines.emplace_back("**");
    bytes.push_back(MenuFile::MenuBytes(menu.title, lines));
  }
  if (const AppendResult result = menuFile->AppendMenus(bytes); !result.IsOk()) {
    return Fail(menuFile->ResolvePath() + ": " + std::string(result.Text()) +
                "; nothing imported, the file is as it was");
  }
  out << "appended " << Menus(menus.size()) << " as numbers " << range << '\n';
  return 0;
}

int Commands::State::RunCheck() const {
  const std::unique_ptr<MenuFile> menuFile = OpenMenuFile();
  const std::string path = menuFile->ResolvePath();
  MenuList reading;
  try {
    reading = ReadMenus(*menuFile);
  } catch (const Error& e) {
    return FileFailure(*menuFile, e);
  }
  std::string bytes;
  std::string reason;
  if (!ReadWholeFile(path, bytes, reason)) return Fail(path + ": " + reason);

  const std::vector<Finding> findings = CheckMenuBytes(bytes, reading);
  for (const Finding& finding : findings) {
    out << path << ": byte " << finding.offset << ": " << finding.text << '\n';
  }
  out << path << ": " << Menus(reading.menus.size()) << (findings.empty() ? ", nothing wrong" : "")
      << '\n';
  if (!repair || findings.empty()) return findings.empty() ? 0 : 1;

  // The mended copy goes beside the file under a new name; the menu file itself stays as it is.
  const std::string repaired = path + ".repaired";
  if (!WriteWholeFile(repaired, RepairMenuBytes(bytes), reason, true)) {
    return Fail(repaired + ": " + reason + "; no mended copy written");
  }
  MenuFile copy(".");
  copy.UseExactPath(repaired);
  size_t menus = 0;
  try {
    menus = ReadMenus(copy).menus.size();
  } catch (const Error&) {
  }
  out << "wrote " << repaired << " (" << Menus(menus) << "). Look at it with: kelvcook list --file "
      << ShellWord(repaired) << '\n'
      << "To use it, keep the old file and put the copy in its place:\n"
      << "  mv " << ShellWord(path) << ' ' << ShellWord(path + ".old") << " && mv "
      << ShellWord(repaired) << ' ' << ShellWord(path) << '\n';
  return 1;
}

Commands::Commands(CLI::App& app, std::string& printerPath)
    : Commands(app, printerPath, std::cout, std::cerr) {}

Commands::Commands(CLI::App& app, std::string& printerPath, std::ostream& out, std::ostream& err)
    : state_(std::make_unique<State>(printerPath, out, err)) {
  State& s = *state_;
  app.require_subcommand(0, 1);

  s.listCommand = app.add_subcommand("list", "numbered titles, as the title list numbers them");
  s.AddFileOption(s.listCommand);

  s.showCommand = app.add_subcommand("show", "menus N... as text: the title, then its lines");
  s.showCommand->add_option("N", s.numbers, "reference numbers")->required();
  s.AddFileOption(s.showCommand);

  s.searchCommand = app.add_subcommand(
      "search", "menus whose title or lines hold every word (any case, accents ignored)");
  s.searchCommand->add_option("WORD", s.words, "words to look for")->required();
  s.AddFileOption(s.searchCommand);

  s.printCommand = app.add_subcommand("print", "print menus N... as F3 in the menu view does");
  s.printCommand->add_option("N", s.numbers, "reference numbers")->required();
  s.printCommand
      ->add_option("--printer", s.printerPath,
                   "where prints go: a device or file path, 'cups' or 'cups:NAME' "
                   "(as for the screens)")
      ->type_name("DEST");
  s.AddFileOption(s.printCommand);

  s.exportCommand = app.add_subcommand("export", "menus N... (all by default) in another format");
  s.exportCommand
      ->add_option("--format", s.format, "text (as show prints), markdown, json, mealmaster")
      ->check(CLI::IsMember({"text", "markdown", "json", "mealmaster"}))
      ->type_name("F");
  s.exportCommand
      ->add_option(
          "-o", s.output,
          "the file to write, or a directory for one file per menu (default: standard output)")
      ->type_name("PATH");
  s.exportCommand->add_option("N", s.numbers, "reference numbers");
  s.AddFileOption(s.exportCommand);

  s.importCommand =
      app.add_subcommand("import", "append the recipes of FILE... as menus, all in one append");
  s.importCommand->add_option("--format", s.format, "auto (by content), mealmaster, json, text")
      ->check(CLI::IsMember({"auto", "mealmaster", "json", "text"}))
      ->type_name("F");
  s.importCommand->add_flag("--dry-run", s.dryRun, "print what would be appended, change nothing");
  s.importCommand->add_option("FILE", s.words, "files to import")->required();
  s.AddFileOption(s.importCommand);

  s.checkCommand =
      app.add_subcommand("check", "what a reader makes of the file and what is wrong with it");
  s.checkCommand->add_flag("--repair", s.repair,
                           "write a mended copy beside the file (the file itself is not changed)");
  s.AddFileOption(s.checkCommand);
}

Commands::~Commands() = default;

bool Commands::Chosen() const {
  const State& s = *state_;
  for (const CLI::App* command : {s.listCommand, s.showCommand, s.searchCommand, s.printCommand,
                                  s.exportCommand, s.importCommand, s.checkCommand}) {
    if (command->parsed()) return true;
  }
  return false;
}

int Commands::Run() {
  const State& s = *state_;
  if (s.listCommand->parsed()) return s.RunList();
  if (s.showCommand->parsed()) return s.RunShow();
  if (s.searchCommand->parsed()) return s.RunSearch();
  if (s.printCommand->parsed()) return s.RunPrint();
  if (s.exportCommand->parsed()) return s.RunExport();
  if (s.importCommand->parsed()) return s.RunImport();
  if (s.checkCommand->parsed()) return s.RunCheck();
  return 2;
}

std::string Commands::Usage() {
  return kUsage;
}

}  // namespace kc::cli
