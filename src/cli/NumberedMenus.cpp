#include "cli/NumberedMenus.h"

#include "core/Error.h"

namespace kc::cli {

int CheckNumbers(const std::vector<long long>& numbers, size_t count, const CommandOutput& output) {
  for (const long long number : numbers) {
    if (number < 1 || static_cast<unsigned long long>(number) > count) {
      return output.Fail("there is no menu ", number, " (the file holds ", count, ")");
    }
  }
  return kExitDone;
}

int ReadNumbered(MenuFile& menuFile, const std::vector<long long>& numbers,
                 std::vector<FoundMenu>& found, const CommandOutput& output) {
  TitleList titles;
  try {
    titles = ReadTitles(menuFile);
  } catch (const Error& e) {
    return output.FileFailure(menuFile, e);
  }
  if (const int status = CheckNumbers(numbers, titles.count, output)) return status;
  for (const long long number : numbers) {
    try {
      found.push_back(ReadMenu(menuFile, static_cast<size_t>(number)));
    } catch (const Error& e) {
      return output.FileFailure(menuFile, e);
    }
  }
  return kExitDone;
}

}  // namespace kc::cli
