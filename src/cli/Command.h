// One command of the command line (list, show, ...): a subcommand with its own options, declared
// with its usage, and what it does when it is given. Each command is made in a file of its own
// (ListCommand.cpp, ShowCommand.cpp, ...); Commands adds them all to the program's command line.
#pragma once

#include <memory>
#include <string>

#include "cli/CommandOutput.h"
#include "cli/CommandSyntax.h"

namespace kc::cli {

class Command {
 public:
  virtual ~Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // After parsing: whether this command was given.
  bool Given() const { return syntax_.Given(); }
  // Runs the command; its exit status.
  virtual int Run() const = 0;
  // Whether the command's own output names its menu file, so that the note of a menu file taken
  // from the data home is left out.
  virtual bool NamesItsMenuFile() const { return false; }

  const CommandSyntax& Syntax() const { return syntax_; }

 protected:
  // The subcommand name, added to app; the command declares its options with Declare().
  Command(CLI::App& app, const std::string& name, const std::string& description,
          const CommandOutput& output)
      : syntax_(app, name, description), output_(output) {}

  CommandSyntax& Declare() { return syntax_; }
  const CommandOutput& Output() const { return output_; }

 private:
  CommandSyntax syntax_;
  CommandOutput output_;
};

// The commands, each added to app as a subcommand that writes to output.
std::unique_ptr<Command> AddListCommand(CLI::App& app, const CommandOutput& output);
std::unique_ptr<Command> AddShowCommand(CLI::App& app, const CommandOutput& output);
std::unique_ptr<Command> AddSearchCommand(CLI::App& app, const CommandOutput& output);
// printerPath is the program's --printer value: print reads it when it runs, and its own
// --printer sets it.
std::unique_ptr<Command> AddPrintCommand(CLI::App& app, const CommandOutput& output,
                                         std::string& printerPath);
std::unique_ptr<Command> AddExportCommand(CLI::App& app, const CommandOutput& output);
std::unique_ptr<Command> AddImportCommand(CLI::App& app, const CommandOutput& output);
std::unique_ptr<Command> AddCheckCommand(CLI::App& app, const CommandOutput& output);
std::unique_ptr<Command> AddMergeCommand(CLI::App& app, const CommandOutput& output);
std::unique_ptr<Command> AddWhereCommand(CLI::App& app, const CommandOutput& output);
std::unique_ptr<Command> AddServeCommand(CLI::App& app, const CommandOutput& output);
// The commands that change menus in the file, each with the menu file's rewrite.
std::unique_ptr<Command> AddEditCommand(CLI::App& app, const CommandOutput& output);
std::unique_ptr<Command> AddDeleteCommand(CLI::App& app, const CommandOutput& output);
std::unique_ptr<Command> AddDedupeCommand(CLI::App& app, const CommandOutput& output);
// The shopping list of menus' ingredients.
std::unique_ptr<Command> AddShoppingCommand(CLI::App& app, const CommandOutput& output);

}  // namespace kc::cli
