// The options that say which menu file to work on: --file PATH and --data-home, on every command
// and on the program's command line before a command (where the screens take them too). Which
// file they and the environment pick is the rule of menufile/MenuLocation.h.
#pragma once

#include <memory>
#include <string>

#include "cli/CommandSyntax.h"
#include "menufile/MenuFile.h"
#include "menufile/MenuLocation.h"

namespace kc::cli {

// What the command line says: --file PATH (empty when not given) and --data-home.
struct MenuFileChoice {
  std::string file;
  bool dataHome = false;
};

// The rule applied to choice and this process's environment: KELVCOOK_FILE, and XDG_DATA_HOME
// and HOME for the data home.
MenuLocation LocateMenuFile(const MenuFileChoice& choice);
// For a location chosen by --data-home, creates the data directory. The empty text, or what
// stands in the way ("--data-home: cannot create ...").
std::string PrepareMenuLocation(const MenuLocation& location);
// The menu file at location.
std::unique_ptr<MenuFile> OpenMenuFile(const MenuLocation& location);
// The line a command says on standard error when the rule took the data home's file.
std::string DataHomeNote(const MenuLocation& location);

class MenuFileOption {
 public:
  // Declares --file and --data-home on the program's command line, written into choice: for
  // the screens, and for a command given neither of its own.
  static void DeclareForProgram(CLI::App& app, MenuFileChoice& choice);
  // Declares --file and --data-home on the command.
  void Declare(CommandSyntax& syntax);

  // What the command line chose for command (a subcommand): its own --file, else the one before
  // it; --data-home from either.
  static MenuFileChoice ChoiceFor(const CLI::App& command);

  // The menu file the command works on.
  MenuLocation Location() const;
  std::unique_ptr<MenuFile> Open() const;

 private:
  const CLI::App* command_ = nullptr;
  MenuFileChoice own_;  // where the parse puts the command's own values; ChoiceFor reads them
};

}  // namespace kc::cli
