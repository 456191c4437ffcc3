// Thousands of random key events over a virtual hour: nothing may crash or escape the
// dispatcher, the program ends only by F8 or Q, and the menu file only grows by whole menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kc::test {
namespace {

// Plays seeded random keys against a whole program and then judges the menu file it leaves behind.
// One generator per seed draws first the times and then the keys, so a failing seed replays the
// same input. All keys are scheduled before the run starts; afterwards the file must still begin
// with its starting bytes, and whatever follows them goes through a small parser that counts the
// added menus.
KeyEvent RandomKey(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  switch (pick(10)) {
    case 0: {  // a function key, alone or with Shift, Ctrl or Alt; never F8 (it would end the run)
      int key = 1 + pick(12);
      if (key == 8) key = 9;
      if (key <= 10) {
        const uint8_t bases[4] = {scan::kF1, scan::kShiftF1, scan::kCtrlF1, scan::kAltF1};
        // The codes of F1 to F10 are consecutive from each base, so F3 with Shift is kShiftF1 + 2.
        return ExtendedKey(static_cast<uint8_t>(bases[pick(4)] + key - 1));
      }
      // F11 and F12 alternate, one pair for each modifier state: F12 with a pick of 2 gives kF11 +
      // 1 + 4.
      return ExtendedKey(static_cast<uint8_t>(scan::kF11 + (key - 11) + 2 * pick(4)));
    }
    case 1:
    case 2:
      return CharKey(static_cast<uint8_t>('0' + pick(10)));
    case 3:
    case 4: {  // letters, but not q (it would end the run)
      char c = static_cast<char>('a' + pick(26));
      if (c == 'q') c = 'r';
      // Subtracting 32 makes an ASCII capital; q is already replaced, so Q cannot come out either.
      return CharKey(static_cast<uint8_t>(pick(2) ? c : c - 32));
    }
    case 5:
      return CharKey(13);
    case 6:
      return CharKey(27);
    case 7: {
      const uint8_t keys[] = {scan::kUp,     scan::kDown,     scan::kLeft,     scan::kRight,
                              scan::kHome,   scan::kEnd,      scan::kInsert,   scan::kDelete,
                              scan::kPageUp, scan::kPageDown, scan::kCtrlLeft, scan::kCtrlRight,
                              scan::kCtrlEnd};
      return ExtendedKey(keys[pick(static_cast<int>(std::size(keys)))]);
    }
    case 8: {  // Ctrl+letter, never Ctrl+C
      int code = 1 + pick(26);
      if (code == 3) code = 4;
      return CharKey(static_cast<uint8_t>(code));
    }
    default: {
      if (pick(4) == 0) return ModifierKey();
      uint8_t c = static_cast<uint8_t>(' ' + pick(95));
      if (c == 'q' || c == 'Q') c = '!';
      return CharKey(c);
    }
  }
}

// Splits appended bytes into whole, well-formed menus; false if they are not.
bool WholeMenus(const std::string& bytes, int& menus) {
  menus = 0;
  size_t pos = 0;
  bool inMenu = false;
  while (pos < bytes.size()) {
    if (bytes[pos] != '"') return false;
    const size_t close = bytes.find('"', pos + 1);
    // A quote that is the last byte is refused here too: the compare then starts at the end of the
    // string and sees no line end.
    if (close == std::string::npos || bytes.compare(close + 1, 2, "\r\n") != 0) return false;
    const std::string text = bytes.substr(pos + 1, close - pos - 1);
    if (text.find('\r') != std::string::npos || text.find('\n') != std::string::npos) return false;
    // The terminator counts only after a title, so a "**" where a title belongs opens a menu
    // instead of closing one.
    if (inMenu && text == "**") {
      ++menus;
      inMenu = false;
    } else {
      inMenu = true;
    }
    pos = close + 3;
  }
  // Empty input passes with no menus; a menu without its terminator fails.
  return !inMenu;
}

TEST(RandomKeys, AVirtualHourOfRandomKeys) {
  int totalAdded = 0;
  for (unsigned seed : {1u, 7u, 2026u}) {
    Harness h;
    const std::string before = MenuBytes("Stew", {"Brown the meat", "Simmer"}) +
                               MenuBytes("Rice", {}) + MenuBytes("Tea", {"Boil water"});
    WriteFileBytes(h.MenuPath(), before);
    std::mt19937 rng(seed);
    std::vector<int64_t> times;
    for (int i = 0; i < 4000; ++i) times.push_back(static_cast<int64_t>(rng() % 3'600'000));
    std::sort(times.begin(), times.end());
    for (int64_t t : times) h.platform.KeyAt(t, RandomKey(rng));
    // The random times stay below 3,600,000, so this key comes after them all.
    h.platform.KeyAt(3'600'000, FunctionKey(8));
    h.platform.SetSettleMs(60'000);
    const RunResult result = h.Run();

    EXPECT_TRUE(result.how == RunResult::End::EndProgram || result.how == RunResult::End::Abandon)
        << "seed " << seed << " ended with " << static_cast<int>(result.how) << " "
        << result.fatalText;
    EXPECT_GE(h.platform.VirtualMs(), 3'600'000) << "seed " << seed << ": the run ended early";
    if (result.how == RunResult::End::EndProgram) {
      EXPECT_EQ(result.exitStatus, 0);
    }
    const std::string after = ReadFileBytes(h.MenuPath());
    // Must stop the test on failure: with a file shorter than before, the substr below would
    // throw.
    ASSERT_EQ(after.compare(0, before.size(), before), 0) << "seed " << seed;
    int added = 0;
    EXPECT_TRUE(WholeMenus(after.substr(before.size()), added)) << "seed " << seed;
    totalAdded += added;
    EXPECT_FALSE(h.program->GetMenuFile().IsOpen());
  }
  // Summed over the seeds, so a single seed may save nothing.
  EXPECT_GT(totalAdded, 0) << "the random keys never saved a menu: the run proves little";
}

}  // namespace
}  // namespace kc::test
