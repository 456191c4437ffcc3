#include "cli/Commands.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <vector>

#include "cli/MenuReading.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/Error.h"
#include "menufile/MenuFile.h"

namespace kc::cli {

namespace {

constexpr const char* kUsage =
    "       kelvcook list [--file PATH]\n"
    "       kelvcook show N... [--file PATH]\n"
    "       kelvcook search WORD... [--file PATH]\n";

}  // namespace

struct Commands::State {
  State(std::string& printer, std::ostream& o, std::ostream& e)
      : printerPath(printer), out(o), err(e) {}

  std::string& printerPath;
  std::ostream& out;
  std::ostream& err;

  CLI::App* list = nullptr;
  CLI::App* show = nullptr;
  CLI::App* search = nullptr;

  std::string file;  // --file PATH; empty: the menu file of the current directory
  std::vector<long long> numbers;
  std::vector<std::string> words;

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

  int Fail(const std::string& message) const {
    err << "kelvcook: " << message << '\n';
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

  int RunList() const;
  int RunShow() const;
  int RunSearch() const;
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
  TitleList titles;
  try {
    titles = ReadTitles(*menuFile);
  } catch (const Error& e) {
    return FileFailure(*menuFile, e);
  }
  for (const long long number : numbers) {
    if (number < 1 || static_cast<unsigned long long>(number) > titles.count) {
      return Fail("there is no menu " + std::to_string(number) + " (the file holds " +
                  std::to_string(titles.count) + ")");
    }
  }
  bool first = true;
  for (const long long number : numbers) {
    FoundMenu found;
    try {
      found = ReadMenu(*menuFile, static_cast<size_t>(number));
    } catch (const Error& e) {
      return FileFailure(*menuFile, e);
    }
    if (!first) out << '\n';
    first = false;
    PrintMenu(found.menu);
    if (found.error != 0) WarnReading(static_cast<size_t>(number), found.error);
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

Commands::Commands(CLI::App& app, std::string& printerPath)
    : Commands(app, printerPath, std::cout, std::cerr) {}

Commands::Commands(CLI::App& app, std::string& printerPath, std::ostream& out, std::ostream& err)
    : state_(std::make_unique<State>(printerPath, out, err)) {
  State& s = *state_;
  app.require_subcommand(0, 1);

  s.list = app.add_subcommand("list", "numbered titles, as the title list numbers them");
  s.AddFileOption(s.list);

  s.show = app.add_subcommand("show", "menus N... as text: the title, then its lines");
  s.show->add_option("N", s.numbers, "reference numbers")->required();
  s.AddFileOption(s.show);

  s.search = app.add_subcommand(
      "search", "menus whose title or lines hold every word (any case, accents ignored)");
  s.search->add_option("WORD", s.words, "words to look for")->required();
  s.AddFileOption(s.search);
}

Commands::~Commands() = default;

bool Commands::Chosen() const {
  const State& s = *state_;
  return s.list->parsed() || s.show->parsed() || s.search->parsed();
}

int Commands::Run() {
  const State& s = *state_;
  if (s.list->parsed()) return s.RunList();
  if (s.show->parsed()) return s.RunShow();
  if (s.search->parsed()) return s.RunSearch();
  return 2;
}

std::string Commands::Usage() {
  return kUsage;
}

}  // namespace kc::cli
