#include "cli/NumberedMenus.h"

#include <algorithm>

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
  // The file is read only up to the highest number: the menus before it are passed over as the
  // title index passes over them, and the menus wanted are read as the menu view reads them.
  const bool positive = std::ranges::all_of(numbers, [](long long n) { return n >= 1; });
  const size_t last =
      numbers.empty() ? 0 : static_cast<size_t>(std::max(1LL, std::ranges::max(numbers)));
  found.assign(numbers.size(), FoundMenu{});
  try {
    if (positive) {
      MenuStream stream(menuFile);
      Menu menu;
      while (stream.Count() < last) {
        const bool wanted =
            std::ranges::find(numbers, static_cast<long long>(stream.Count() + 1)) != numbers.end();
        if (!(wanted ? stream.Next(menu) : stream.NextTitle())) break;
        for (size_t i = 0; i < numbers.size() && wanted; ++i) {
          if (static_cast<size_t>(numbers[i]) != stream.Count()) continue;
          found[i].found = true;
          found[i].menu = menu;
          found[i].error = stream.ErrorNumber();
        }
      }
      if (stream.Count() >= last) return kExitDone;
    }
    // A number that names no menu is said with the count of the whole file.
    const size_t count = CountMenus(menuFile).count;
    if (const int status = CheckNumbers(numbers, count, output)) return status;
    return output.Fail("the menu file changed while it was read");
  } catch (const Error& e) {
    return output.FileFailure(menuFile, e);
  }
}

}  // namespace kc::cli
