// The planes' arena: its slots are handed out once at a time, come back when the last holder
// lets go (on any thread), a reused slot starts as asked (all 0 or a copy), and its memory
// outlives the arena's owner for as long as a plane is held. The pixel store draws from it and
// falls back to the heap when every slot is held.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "console/PixelStore.h"
#include "console/PlaneArena.h"

namespace kc {
namespace {

PixelPlane Pattern(uint8_t seed) {
  PixelPlane plane;
  for (size_t i = 0; i < plane.px.size(); ++i)
    plane.px[i] = static_cast<uint8_t>((i * 7 + seed) % 16);
  return plane;
}

TEST(PlaneArenaTest, SlotsAreHandedOutOnceAndComeBackWhenLetGo) {
  std::shared_ptr<PlaneArena> arena = PlaneArena::Make();
  ASSERT_NE(arena, nullptr);
  const PixelPlane pattern = Pattern(3);
  std::vector<std::shared_ptr<PixelPlane>> planes;
  std::set<const PixelPlane*> distinct;
  for (int i = 0; i < PlaneArena::kSlots; ++i) {
    planes.push_back(i % 2 == 0 ? arena->Zero() : arena->CopyOf(pattern));
    ASSERT_NE(planes.back(), nullptr) << i;
    distinct.insert(planes.back().get());
    EXPECT_EQ(arena->InUse(), i + 1);
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(PlaneArena::kSlots));
  EXPECT_EQ(arena->Zero(), nullptr);  // full
  EXPECT_EQ(arena->CopyOf(pattern), nullptr);
  for (size_t i = 0; i < planes.size(); ++i)
    EXPECT_EQ(planes[i]->px, i % 2 == 0 ? PixelPlane{}.px : pattern.px) << i;

  // A slot let go of comes back, and starts as asked whatever it held before.
  const PixelPlane* copied = planes[1].get();
  planes[1].reset();
  EXPECT_EQ(arena->InUse(), PlaneArena::kSlots - 1);
  std::shared_ptr<PixelPlane> zero = arena->Zero();
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero.get(), copied);
  EXPECT_EQ(zero->px, PixelPlane{}.px);
  const PixelPlane* zeroed = planes[0].get();
  planes[0].reset();
  std::shared_ptr<PixelPlane> copy = arena->CopyOf(pattern);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy.get(), zeroed);
  EXPECT_EQ(copy->px, pattern.px);

  // A plane let go of on another thread frees its slot too.
  std::thread([p = std::move(planes[2])]() mutable { p.reset(); }).join();
  EXPECT_EQ(arena->InUse(), PlaneArena::kSlots - 1);
}

TEST(PlaneArenaTest, APlaneOutlivesItsArenasOwner) {
  std::shared_ptr<PixelPlane> plane;
  {
    std::shared_ptr<PlaneArena> arena = PlaneArena::Make();
    ASSERT_NE(arena, nullptr);
    plane = arena->CopyOf(Pattern(9));
  }
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->px, Pattern(9).px);  // the memory is still there (the sanitizer would tell)
  plane->px[5] = 1;
}

// More planes held than the arena has slots: the store goes on with planes on the heap, every
// held one stays as published, and the slots come back once the holders and the store let go.
TEST(PlaneArenaTest, TheStoreUsesTheArenaAndTheHeapWhenItIsFull) {
  PixelStore store;
  ASSERT_NE(store.Arena(), nullptr);
  EXPECT_EQ(store.Arena()->InUse(), 1);  // the first plane
  std::vector<std::shared_ptr<const PixelPlane>> held;
  std::vector<uint8_t> values;
  for (int i = 0; i < 2 * PlaneArena::kSlots; ++i) {
    const auto value = static_cast<uint8_t>(i + 1);
    store.Writable(0, 1).px[0] = value;
    store.Published();
    held.push_back(store.Current());
    values.push_back(value);
  }
  EXPECT_EQ(store.Arena()->InUse(), PlaneArena::kSlots);
  std::set<const PixelPlane*> distinct;
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(held[i]->px[0], values[i]) << i;
    distinct.insert(held[i].get());
  }
  EXPECT_EQ(distinct.size(), held.size());

  held.clear();
  // The store keeps only its newest planes, all on the heap by now.
  EXPECT_EQ(store.Arena()->InUse(), 0);
  for (int i = 0; i < 4 * PlaneArena::kSlots; ++i) {
    store.Writable(1, 2).px[PixelIndex(1, 1)] = static_cast<uint8_t>(i);
    store.Published();
    held.push_back(store.Current());
    if (held.size() > 2) held.erase(held.begin());  // a hand-over and a front end hold two
  }
  EXPECT_EQ(store.Pixels().px[0], 2 * PlaneArena::kSlots);
  EXPECT_EQ(store.Pixels().At(1, 1), 4 * PlaneArena::kSlots - 1);
}

}  // namespace
}  // namespace kc
