/*
 * Runs one command in the calling process by setting up a fresh parser with the commands on it,
 * parsing the arguments and returning the status and the text caught in two string streams.
 */
#include "support/CommandRun.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

#include "cli/Commands.h"

namespace kc::test {

CommandOutcome RunCommand(std::vector<std::string> args) {
  CLI::App app("test", "kelvcook");
  std::string printer;
  std::ostringstream out;
  std::ostringstream err;
  cli::Commands commands(app, printer, out, err);
  std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
  CommandOutcome outcome;
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help by throwing too, with exit code 0, so only a nonzero code becomes 2.
    outcome.status = e.get_exit_code() == 0 ? 0 : 2;
    outcome.err = e.what();
    return outcome;
  }
  if (!commands.Chosen()) return outcome;
  outcome.status = commands.Run();
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

}  // namespace kc::test
