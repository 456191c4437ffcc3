// Printing menus from the command line: the bytes F3 in the menu view sends for the shown menu,
// through the same printer code, to the same destinations.
#pragma once

#include <string>
#include <vector>

#include "cli/MenuReading.h"
#include "cli/WholeFiles.h"

namespace kc::cli {

// What became of the prints: all done (error 0, failure empty); a printer error that stopped
// them, with failedMenu the index of the menu it stopped in; or a file as printer that could not
// be written, said in failure ("PATH: REASON"), nothing printed to it.
struct PrintResult {
  int error = 0;
  size_t failedMenu = 0;
  std::string failure;
  std::string destination;  // with error: the destination tried, as DEST is written
};

// Prints each menu as F3 prints the shown menu, one after the other. printer is the --printer
// value (empty: the program's default choice); the menu file of guard is never printed to. A
// plain file as printer (or one not there yet) keeps what it held and gets the prints after it,
// all of them or, when that fails, none: written through WriteOutputFile. A device, a FIFO or
// the print service gets the bytes as they come.
PrintResult PrintMenus(const std::vector<Menu>& menus, const std::string& printer,
                       const MenuFileGuard& guard);

// The destination a print tried, as DEST is written and what it is: "cups:Office (print
// service queue)", "/dev/usb/lp0 (printer device)", "printout.txt (file)".
std::string DestinationWords(const std::string& dest);

}  // namespace kc::cli
