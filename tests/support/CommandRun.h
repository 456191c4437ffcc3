// Running a kelvcook command in the test's process, as main does: the arguments parsed by the
// commands' own parser, the command run, its output and error output kept.
#pragma once

#include <string>
#include <vector>

namespace kc::test {

struct CommandOutcome {
  int status = -1;  // -1: no command was chosen
  std::string out;
  std::string err;
};

// Parses args (without the program name) as main does and runs the command; a usage error gives
// status 2 (0 for --help) with CLI11's message in err.
CommandOutcome RunCommand(std::vector<std::string> args);

}  // namespace kc::test
