// The commands of kelvcook (list, show, search, ...): registered as subcommands of the program's
// command line, run on the menu file alone. Nothing here starts or includes a front end.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kc::cli {

struct MenuFileChoice;

class Commands {
 public:
  // Adds the subcommands to app, and the options --file and --data-home before them (see
  // ProgramMenuFile). printerPath is the program's --printer value (print reads it
  // when it runs; print's own --printer writes it). Output goes to out, messages to err.
  // Which commands are declared: all of them, or none for a command line of the program's own
  // options only (building every command's syntax took most of the start before the screens).
  enum class Declared { All, None };
  Commands(CLI::App& app, std::string& printerPath, std::ostream& out, std::ostream& err,
           Declared declared = Declared::All);
  Commands(CLI::App& app, std::string& printerPath);  // standard output and error
  ~Commands();
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  // After parsing: whether a command was given.
  bool Chosen() const;
  // Runs the command that was given; its exit status (0 done, 1 failed, also when its output
  // could not be written, 255 when the data directory --data-home names cannot be made).
  int Run();
  // After parsing: --file and --data-home as given before any command, for the screens.
  const MenuFileChoice& ProgramMenuFile() const;

  // The usage lines of the commands, for a usage error: one "       kelvcook show N..." line
  // each, made from the options the commands declare.
  std::string Usage() const;
  // The same lines for the manual's synopsis, in scdoc markup and without the program's name.
  std::vector<std::string> SynopsisLines() const;

 private:
  int RunGiven();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kc::cli
