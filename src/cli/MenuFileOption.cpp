/*
 * Turns the command line and the environment into the location of the menu file, and that location
 * into a MenuFile. Declaring registers the options before the parse; afterwards ChoiceFor collects
 * what was given, LocateMenuFile adds the environment and applies the rule, and OpenMenuFile
 * builds the object. Creating the data directory is a separate step, which Open does not take.
 */
#include "cli/MenuFileOption.h"

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "platform/DataHome.h"

namespace kc::cli {

namespace {

constexpr const char* kFileHelp =
    "the menu file, used as it is named (default: $KELVCOOK_FILE, else KelvCook.Txt here when it "
    "exists, else the data home's when it exists, else KelvCook.Txt here; 'kelvcook where' says "
    "which)";
constexpr const char* kDataHomeHelp =
    "use the menu file in ${XDG_DATA_HOME:-~/.local/share}/kelvcook, creating the directory (as "
    "the desktop launcher does)";

// An unset variable and an empty one both come back as empty text, since a std::string cannot be
// built from a null pointer.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string DataHome() {
  return DataHomePath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

// Whether the option name of app was given.
bool Given(const CLI::App& app, const char* name) {
  // The lookup gives null for an undeclared name, so an app without these options counts as not
  // given.
  const CLI::Option* option = app.get_option_no_throw(name);
  return option != nullptr && option->count() > 0;
}

}  // namespace

MenuLocation LocateMenuFile(const MenuFileChoice& choice) {
  MenuSources sources;
  sources.fileOption = choice.file;
  sources.dataHomeOption = choice.dataHome;
  sources.environmentFile = Environment("KELVCOOK_FILE");
  sources.dataHome = DataHome();
  return kc::LocateMenuFile(sources);
}

std::string PrepareMenuLocation(const MenuLocation& location) {
  if (location.source == MenuSource::DataHomeOption) {
    if (std::string why = CreateDataHome(location.directory); !why.empty()) {
      return "--data-home: " + why;
    }
  }
  return {};
}

std::unique_ptr<MenuFile> OpenMenuFile(const MenuLocation& location) {
  auto menuFile = std::make_unique<MenuFile>(location.directory);
  // With exactPath empty, the MenuFile is left with the directory alone.
  if (!location.exactPath.empty()) menuFile->UseExactPath(location.exactPath);
  return menuFile;
}

std::string DataHomeNote(const MenuLocation& location) {
  return "kelvcook: using the menu file in the data home: " + location.path;
}

void MenuFileOption::DeclareForProgram(CLI::App& app, MenuFileChoice& choice) {
  app.add_option("--file", choice.file, kFileHelp)->type_name("PATH");
  app.add_flag("--data-home", choice.dataHome, kDataHomeHelp);
}

void MenuFileOption::Declare(CommandSyntax& syntax) {
  // Location walks up from this subcommand after the parse, so it must outlive this object's use.
  command_ = &syntax.Subcommand();
  syntax.Value("--file", own_.file, kFileHelp, "PATH");
  syntax.Flag("--data-home", own_.dataHome, kDataHomeHelp);
}

MenuFileChoice MenuFileOption::ChoiceFor(const CLI::App& command) {
  MenuFileChoice choice;
  // The command's own options first, then the program's before it.
  for (const CLI::App* app = &command; app != nullptr; app = app->get_parent()) {
    // The walk goes outwards, so the innermost non-empty path stays: with "--file a list --file
    // b", b is taken first and a is skipped. An empty value lets the search go on to the parent.
    if (choice.file.empty() && Given(*app, "--file")) {
      choice.file = app->get_option_no_throw("--file")->as<std::string>();
    }
    if (Given(*app, "--data-home")) choice.dataHome = true;
  }
  return choice;
}

MenuLocation MenuFileOption::Location() const {
  // Before Declare there is no command to ask, and the environment and defaults alone decide.
  return LocateMenuFile(command_ != nullptr ? ChoiceFor(*command_) : MenuFileChoice{});
}

std::unique_ptr<MenuFile> MenuFileOption::Open() const {
  return OpenMenuFile(Location());
}

}  // namespace kc::cli
