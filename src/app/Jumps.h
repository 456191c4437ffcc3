// The jumps of program control: thrown by the program's own operations (app/Program.cpp) and
// caught by its dispatcher (Program::Run) alone, so no other layer names them. The jumps that
// other layers throw too, and the errors, are in core/Error.h.
//
//   jump           thrown by                                      caught by the dispatcher, which
//   GoToJump       PollTraps (an armed key was pressed), GoTo,    runs the step it names
//                  ReturnToLabel, ContinueAt
//   RestartJump    Restart                                        runs start-up again
//   EndJump        EndProgram (F8, Q)                             ends with its status
#pragma once

#include "app/Step.h"

namespace kc {

// To a step: a key-trap handler, a screen handing on, the error handler continuing.
struct GoToJump {
  Step step;
};

// Back to start-up, with a fresh program state.
struct RestartJump {};

// The end of the program, with its exit status.
struct EndJump {
  int status;
};

}  // namespace kc
