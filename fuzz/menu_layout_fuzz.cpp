// Any lines of the menu file's code page as a menu (in UTF-8, as export reads them), read as a
// recipe in the menu layout and laid out again: no line is "**", and the layout reads back to
// itself (what ReadMenuLayout gives LayOutRecipe writes, and what LayOutRecipe writes
// ReadMenuLayout reads back as the same recipe).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "core/CodePage.h"
#include "recipe/MenuLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (size_t start = 0; start <= bytes.size();) {
    const size_t end = std::min(bytes.find('\n', start), bytes.size());
    lines.push_back(kc::Cp437ToUtf8(bytes.substr(start, end - start)));
    start = end + 1;
  }
  const kc::recipe::Recipe recipe = kc::recipe::ReadMenuLayout("Fuzz", lines);
  const kc::recipe::MenuText menu = kc::recipe::LayOutRecipe(recipe);
  for (const std::string& line : menu.lines) kc::fuzz::Check(line != "**", "a line is **");
  const kc::recipe::Recipe again = kc::recipe::ReadMenuLayout(menu.title, menu.lines);
  kc::fuzz::Check(kc::recipe::LayOutRecipe(again) == menu, "the layout does not read back");
  return 0;
}
