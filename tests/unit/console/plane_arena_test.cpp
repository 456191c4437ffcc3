// The planes' arena: its slots are handed out once at a time, come back when the last holder
// lets go (on any thread), a reused slot starts as asked (all 0 or a copy), and its memory
// outlives the arena's owner for as long as a plane is held. The pixel store draws from it and
// falls back to the heap when every slot is held.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "console/PixelStore.h"
#include "console/PlaneArena.h"

namespace kc {
namespace {

const PlaneRows kAllRows = PlaneRows().set();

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
    planes.push_back(i % 2 == 0 ? arena->Zero() : arena->CopyOf(pattern, kAllRows));
    ASSERT_NE(planes.back(), nullptr) << i;
    distinct.insert(planes.back().get());
    EXPECT_EQ(arena->InUse(), i + 1);
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(PlaneArena::kSlots));
  EXPECT_EQ(arena->Zero(), nullptr);  // full
  EXPECT_EQ(arena->CopyOf(pattern, kAllRows), nullptr);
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
  std::shared_ptr<PixelPlane> copy = arena->CopyOf(pattern, kAllRows);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy.get(), zeroed);
  EXPECT_EQ(copy->px, pattern.px);

  // A plane let go of on another thread frees its slot too.
  std::thread([p = std::move(planes[2])]() mutable { p.reset(); }).join();
  EXPECT_EQ(arena->InUse(), PlaneArena::kSlots - 1);
}

// How many of the pages the plane lies on are in memory.
size_t ResidentPages(const PixelPlane& plane) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(plane.px.data()) & ~(page - 1);
  const auto end = reinterpret_cast<uintptr_t>(plane.px.data() + plane.px.size());
  std::vector<unsigned char> pages((end - begin + page - 1) / page);
  EXPECT_EQ(mincore(reinterpret_cast<void*>(begin), end - begin, pages.data()), 0);
  size_t resident = 0;
  for (const unsigned char p : pages) resident += p & 1u;
  return resident;
}

// A slot's first plane touches no page it does not light: all 0 is the fresh memory itself, and a
// copy copies only the pages with a lit pixel, yet reads as the whole plane.
TEST(PlaneArenaTest, AFreshSlotTouchesOnlyThePagesThatAreLit) {
  std::shared_ptr<PlaneArena> arena = PlaneArena::Make();
  ASSERT_NE(arena, nullptr);
  std::shared_ptr<PixelPlane> zero = arena->Zero();
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(ResidentPages(*zero), 0u);

  PixelPlane sparse;  // a lit pixel near the top, one in the middle and the last
  sparse.px[PixelIndex(3, 2)] = 4;
  sparse.px[PixelIndex(100, 175)] = 9;
  sparse.px[PixelIndex(kPixelWidth - 1, kPixelHeight - 1)] = 15;
  PlaneRows rows;
  rows.set(2).set(175).set(kPixelHeight - 1);
  std::shared_ptr<PixelPlane> copy = arena->CopyOf(sparse, rows);
  ASSERT_NE(copy, nullptr);
  EXPECT_LE(ResidentPages(*copy), 6u);  // three lit rows, each perhaps across two pages
  EXPECT_EQ(copy->px, sparse.px);
  EXPECT_EQ(zero->px, PixelPlane{}.px);
}

TEST(PlaneArenaTest, APlaneOutlivesItsArenasOwner) {
  std::shared_ptr<PixelPlane> plane;
  {
    std::shared_ptr<PlaneArena> arena = PlaneArena::Make();
    ASSERT_NE(arena, nullptr);
    plane = arena->CopyOf(Pattern(9), kAllRows);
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

// Rows not written since the last reset are known to be dark without reading them.
TEST(PlaneArenaTest, TheStoreKnowsTheRowsNeverWritten) {
  PixelStore store;
  EXPECT_FALSE(store.MayBeLit(0, kPixelHeight));
  store.Writable(10, 12).px[PixelIndex(5, 11)] = 3;
  EXPECT_FALSE(store.MayBeLit(0, 10));
  EXPECT_TRUE(store.MayBeLit(11, 12));
  EXPECT_TRUE(store.MayBeLit(0, kPixelHeight));
  EXPECT_FALSE(store.MayBeLit(12, kPixelHeight));
  store.Published();
  store.Reset();
  EXPECT_FALSE(store.MayBeLit(0, kPixelHeight));
  EXPECT_EQ(store.Pixels().px, PixelPlane{}.px);
  // A reset of a plane not yet published clears the written rows in place.
  store.Writable(300, 301).px[PixelIndex(7, 300)] = 5;
  store.Reset();
  EXPECT_EQ(store.Pixels().px, PixelPlane{}.px);
}

}  // namespace
}  // namespace kc
