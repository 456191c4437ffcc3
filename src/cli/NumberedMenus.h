// The menus a command is given by their reference numbers: the numbers checked against the
// file's count of menus, and each menu read as the menu view reads it.
#pragma once

#include <vector>

#include "cli/CommandOutput.h"
#include "cli/MenuReading.h"

namespace kc::cli {

// kExitDone when every number names one of count menus, else says which does not and returns
// the failure's exit status.
int CheckNumbers(const std::vector<long long>& numbers, size_t count, const CommandOutput& output);

// The menus of the numbers in found; kExitDone, or the failure's exit status once it is said.
int ReadNumbered(MenuFile& menuFile, const std::vector<long long>& numbers,
                 std::vector<FoundMenu>& found, const CommandOutput& output);

}  // namespace kc::cli
