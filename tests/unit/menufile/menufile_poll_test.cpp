// The reading loops' poll points with an attention flag: the poll point is called at exactly the
// passes that find the flag up, which are the passes at which it was called without a flag; the
// count it sees is the count reached; with the flag down nothing is called.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "menufile/MenuFile.h"
#include "support/TestSupport.h"

namespace kc::test {
namespace {

// A file of `menus` menus of 12 lines, several blocks long.
std::string LargeFile(int menus) {
  std::string bytes;
  for (int m = 1; m <= menus; ++m) {
    std::vector<std::string> lines(11, "line " + std::to_string(m));
    lines.emplace_back("**");
    bytes += MenuFile::MenuBytes("Menu " + std::to_string(m), lines);
  }
  return bytes;
}

// What the loading did, in order: each poll point called (the count it saw, where the reading
// stood) and each pause of a lock wait.
struct Event {
  bool pause = false;
  double count = 0;
  uint64_t offset = 0;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
  if (e.pause) return out << "pause";
  return out << "poll(" << e.count << ", " << e.offset << ")";
}

struct Thrown {};

// One loading of the file at `path`. At poll point number `lockAt` (counting the calls) another
// program takes the file's lock and the flag goes down; the next block's lock wait lets it go
// and raises the flag again; the first poll point called after that ends the loading (throws).
// flag == nullptr: the poll point without a flag, called at every pass. lockAt < 0: never.
std::vector<Event> Load(const TempDir& dir, std::atomic<bool>* flag, int lockAt, double& count) {
  std::vector<Event> events;
  int other = -1;
  bool paused = false;
  MenuFile* filePtr = nullptr;
  MenuFile file(
      dir.Path(),
      [&] {
        events.push_back({false, count, filePtr->ReadOffset()});
        if (paused) throw Thrown{};
        if (static_cast<int>(events.size()) - 1 == lockAt) {
          other = ::open(dir.File("KelvCook.Txt").c_str(), O_RDONLY | O_CLOEXEC);
          EXPECT_EQ(::flock(other, LOCK_EX), 0);
          if (flag != nullptr) flag->store(false);
        }
      },
      flag);
  filePtr = &file;
  file.SetLockPause([&](long ms) -> long {
    events.push_back({true, 0, 0});
    paused = true;
    ::close(other);
    other = -1;
    if (flag != nullptr) flag->store(true);
    return ms;
  });
  TitleIndex titles;
  try {
    file.LoadTitleIndex(titles, count);
  } catch (const Thrown&) {
  }
  if (other >= 0) ::close(other);
  return events;
}

TEST(LoadingPollPoints, AreCalledAtThePassesThatFindTheFlagUpAndNoOthers) {
  const int menus = 2000;  // four blocks and a part
  TempDir dir;
  WriteFileBytes(dir.File("KelvCook.Txt"), LargeFile(menus));

  // Without a flag: a poll point before the first block, then four a menu.
  double count = 0;
  const std::vector<Event> every = Load(dir, nullptr, -1, count);
  ASSERT_EQ(every.size(), 1u + 4u * menus);
  EXPECT_EQ(count, menus);
  EXPECT_EQ(every[1], (Event{false, 0, 0}));
  EXPECT_EQ(every.back().count, menus);

  // The flag up all along: the same passes, the same counts.
  std::atomic<bool> up{true};
  EXPECT_EQ(Load(dir, &up, -1, count), every);
  EXPECT_EQ(count, menus);

  // The flag down all along: none.
  std::atomic<bool> down{false};
  EXPECT_TRUE(Load(dir, &down, -1, count).empty());
  EXPECT_EQ(count, menus);

  // The flag lowered at a poll point and raised in the next block's lock wait: the first poll
  // point called after the wait is the one the loading without a flag passes first after it,
  // with the same count, which the caller sees as the loading's end.
  for (const int lockAt : {0, 1, 2, 3, 4, 57, 58, 59, 60, 61, 333, 1000, 2000, 4443, 6000, 7000}) {
    double expectedCount = 0;
    const std::vector<Event> reference = Load(dir, nullptr, lockAt, expectedCount);
    ASSERT_GT(reference.size(), static_cast<size_t>(lockAt));
    std::vector<Event> expected(reference.begin(), reference.begin() + lockAt + 1);
    // The wait, and the poll point after it where one comes (the last block's read, at the end
    // of the file, may follow the last poll point).
    const auto wait = std::find_if(reference.begin() + lockAt + 1, reference.end(),
                                   [](const Event& e) { return e.pause; });
    ASSERT_NE(wait, reference.end()) << "no wait after poll point " << lockAt;
    expected.insert(expected.end(), wait, reference.end());
    ASSERT_LE(expected.size(), static_cast<size_t>(lockAt) + 3);
    std::atomic<bool> flag{true};
    double reached = 0;
    const std::vector<Event> flagged = Load(dir, &flag, lockAt, reached);
    EXPECT_EQ(flagged.size(), expected.size()) << "lowered at " << lockAt;
    EXPECT_EQ(flagged, expected) << "lowered at " << lockAt;
    EXPECT_EQ(reached, expected.back().pause ? menus : expected.back().count)
        << "lowered at " << lockAt;
  }
}

}  // namespace
}  // namespace kc::test
