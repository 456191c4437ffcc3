// The whole program on the headless platform in a temporary directory, for the scenario tests.
#include "screens/Screens.h"
#include "support/TestSupport.h"

namespace kc::test {

Harness::Harness() {
  program = std::make_unique<Program>(platform, RunScreenStep, dir.Path());
}

RunResult Harness::Run() {
  return program->Run();
}

}  // namespace kc::test
