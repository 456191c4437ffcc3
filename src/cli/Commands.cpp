/*
 * Builds the set of subcommands on the program's command line and, once that line is parsed by the
 * caller, runs the one that was given. The constructor fills a list of command objects, and the
 * other methods walk that list, asking each entry whether it was given or for its usage text. The
 * list, the shared output and the program-wide menu file choice live together in one heap object
 * that lasts as long as this one. Questions about what was given make sense only after parsing.
 */
#include "cli/Commands.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/Command.h"
#include "cli/CommandOutput.h"
#include "cli/MenuFileOption.h"

namespace kc::cli {

struct Commands::State {
  State(std::ostream& out, std::ostream& err) : output(out, err) {}

  // Declared before the commands, so it is destroyed after them: each command is built with a
  // reference to it.
  CommandOutput output;
  MenuFileChoice program;                          // --file and --data-home before any command
  std::vector<std::unique_ptr<Command>> commands;  // in the order the usage lists them
};

Commands::Commands(CLI::App& app, std::string& printerPath)
    : Commands(app, printerPath, std::cout, std::cerr) {}

Commands::Commands(CLI::App& app, std::string& printerPath, std::ostream& out, std::ostream& err,
                   Declared declared)
    : state_(std::make_unique<State>(out, err)) {
  // None or one subcommand: a line without any still parses, and at most one entry can be the
  // given one, so the loops below may stop at the first.
  app.require_subcommand(0, 1);
  MenuFileOption::DeclareForProgram(app, state_->program);
  // With None the list stays empty: Chosen is false, Run ends with kExitNoCommand, and Usage and
  // SynopsisLines come back empty.
  if (declared == Declared::None) return;
  const CommandOutput& output = state_->output;
  std::vector<std::unique_ptr<Command>>& commands = state_->commands;
  commands.push_back(AddListCommand(app, output));
  commands.push_back(AddShowCommand(app, output));
  commands.push_back(AddSearchCommand(app, output));
  commands.push_back(AddPrintCommand(app, output, printerPath));
  commands.push_back(AddExportCommand(app, output));
  commands.push_back(AddImportCommand(app, output));
  commands.push_back(AddCheckCommand(app, output));
  commands.push_back(AddMergeCommand(app, output));
  commands.push_back(AddWhereCommand(app, output));
  commands.push_back(AddServeCommand(app, output));
  commands.push_back(AddEditCommand(app, output));
  commands.push_back(AddDeleteCommand(app, output));
  commands.push_back(AddDedupeCommand(app, output));
  commands.push_back(AddShoppingCommand(app, output));
}

// Defined here because the unique_ptr needs the complete State to delete it, and the header only
// declares that type.
Commands::~Commands() = default;

bool Commands::Chosen() const {
  for (const std::unique_ptr<Command>& command : state_->commands) {
    if (command->Given()) return true;
  }
  return false;
}

const MenuFileChoice& Commands::ProgramMenuFile() const {
  return state_->program;
}

int Commands::Run() {
  // Every command's output is flushed and checked at its end: a failed write is a failed command.
  return state_->output.Finish(RunGiven());
}

int Commands::RunGiven() {
  for (const std::unique_ptr<Command>& command : state_->commands) {
    if (!command->Given()) continue;
    const CLI::App& subcommand = command->Syntax().Subcommand();
    // The no-throw lookup gives nullptr for a command that declares no --file; such a command
    // skips the preparation and goes straight to its Run.
    if (subcommand.get_option_no_throw("--file") != nullptr) {
      // The command works on a menu file: the data directory it names is made before the
      // command runs, and a fall back to the data home's file is said once.
      const MenuLocation location = LocateMenuFile(MenuFileOption::ChoiceFor(subcommand));
      if (const std::string why = PrepareMenuLocation(location); !why.empty()) {
        state_->output.Err() << "kelvcook: " << why << '\n';
        return kExitCannotStart;
      }
      // The note goes to the error stream, so it does not mix with what the command prints, and is
      // left out when the command names its menu file itself.
      if (location.source == MenuSource::DataHome && !command->NamesItsMenuFile()) {
        state_->output.Err() << DataHomeNote(location) << '\n';
      }
    }
    return command->Run();
  }
  return kExitNoCommand;
}

std::string Commands::Usage() const {
  std::string usage;
  for (const std::unique_ptr<Command>& command : state_->commands) {
    usage += "       kelvcook " + command->Syntax().UsageLine() + "\n";
  }
  return usage;
}

std::vector<std::string> Commands::SynopsisLines() const {
  std::vector<std::string> lines;
  for (const std::unique_ptr<Command>& command : state_->commands) {
    lines.push_back(command->Syntax().SynopsisLine());
  }
  return lines;
}

}  // namespace kc::cli
