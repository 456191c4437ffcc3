// Printing menus from the command line: the bytes F3 in the menu view sends for the shown menu,
// through the same printer code, to the same destinations.
#pragma once

#include <string>
#include <vector>

#include "cli/MenuReading.h"

namespace kc::cli {

// Prints each menu as F3 prints the shown menu, one after the other. printer is the --printer
// value (empty: the program's default choice); menuFilePath is never printed to. Returns 0, or
// the printer error that stopped it with failedMenu the index of the menu it stopped in and
// destination the destination it tried, as DEST is written ("cups:Office", "/dev/lp0").
int PrintMenus(const std::vector<Menu>& menus, const std::string& printer,
               const std::string& menuFilePath, size_t& failedMenu, std::string& destination);

}  // namespace kc::cli
