// The pixel store: a published plane stays as published for as long as it is held, on any thread,
// and a recycled plane catches up with the current one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "console/PixelStore.h"

namespace kc {
namespace {

// A published plane and the pixels it had when it was published.
struct Held {
  std::shared_ptr<const PixelPlane> plane;
  std::shared_ptr<const PixelPlane> expected;  // a copy of its own
};

// Writes `value` to part of each row of [y0, y1) through the store, and the same to the model.
void WriteRows(PixelStore& store, PixelPlane& model, int y0, int y1, int x, uint8_t value) {
  PixelPlane& plane = store.Writable(y0, y1);
  for (int y = y0; y < y1; ++y) {
    for (int i = 0; i < 7; ++i) {
      const size_t p = PixelIndex((x + i * 13) % kPixelWidth, y);
      plane.px[p] = value;
      model.px[p] = value;
    }
  }
}

// Random writes, publications and holders that keep or let go of their planes, against a model:
// every plane stays as it was published for as long as it is held, and the current plane is
// always the model, whether the store recycled an earlier plane or copied a new one.
TEST(PixelStoreTest, PublishedPlanesNeverChangeAndRecycledOnesCatchUp) {
  for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    std::mt19937 random(seed);
    PixelStore store;
    PixelPlane model;
    std::vector<Held> held;
    size_t recycled = 0;
    std::set<const PixelPlane*> seen;
    for (int step = 0; step < 3000; ++step) {
      const auto what = random() % 10;
      if (what < 5) {
        const int y0 = static_cast<int>(random() % kPixelHeight);
        const int y1 = y0 + 1 + static_cast<int>(random() % 30);
        WriteRows(store, model, y0, std::min(y1, kPixelHeight), static_cast<int>(random() % 640),
                  static_cast<uint8_t>(random() % 16));
      } else if (what < 7) {
        store.Published();
        const PixelPlane* plane = store.Current().get();
        if (!seen.insert(plane).second) ++recycled;
        held.push_back({store.Current(), std::make_shared<PixelPlane>(model)});
      } else if (what < 9 && !held.empty()) {
        held.erase(held.begin() + static_cast<long>(random() % held.size()));
      } else if (what == 9 && random() % 20 == 0) {
        store.Reset();
        model.px.fill(0);
      }
      ASSERT_EQ(store.Pixels().px, model.px) << "seed " << seed << " step " << step;
    }
    for (const Held& h : held) ASSERT_EQ(h.plane->px, h.expected->px) << "seed " << seed;
    EXPECT_GT(recycled, 100u) << "seed " << seed;  // the point of the store
  }
}

TEST(PixelStoreTest, AHeldPlaneIsNeverTakenAndAReleasedOneIs) {
  PixelStore store;
  store.Writable(0, 1).px[0] = 1;
  store.Published();
  std::shared_ptr<const PixelPlane> first = store.Current();
  store.Writable(0, 1).px[0] = 2;  // a new plane: the first is held
  EXPECT_NE(store.Current(), first);
  EXPECT_EQ(first->px[0], 1);
  store.Published();
  const PixelPlane* second = store.Current().get();
  first.reset();
  store.Writable(5, 6).px[PixelIndex(3, 5)] = 3;  // the first plane comes back, caught up
  const PixelPlane* third = store.Current().get();
  EXPECT_NE(third, second);
  EXPECT_EQ(store.Pixels().px[0], 2);
  EXPECT_EQ(store.Pixels().At(3, 5), 3);

  // A reset needs no copy: it too takes a released plane, all of it back to 0.
  store.Published();
  store.Reset();
  EXPECT_EQ(store.Pixels().px, PixelPlane{}.px);
}

// Another thread holds each plane a while and checks it has not changed when it lets go, as a
// front end drawing a snapshot does, while the program thread draws on.
TEST(PixelStoreTest, PlanesHeldOnAnotherThreadStayAsPublished) {
  PixelStore store;
  std::mutex mutex;
  std::shared_ptr<const PixelPlane> offered;
  std::atomic<bool> done{false};
  std::atomic<int> changed{0};
  std::atomic<int> checked{0};
  std::thread reader([&] {
    while (!done.load()) {
      std::shared_ptr<const PixelPlane> plane;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        plane = std::move(offered);
      }
      if (!plane) continue;
      const PixelPlane copy = *plane;
      std::this_thread::yield();
      if (copy.px != plane->px) changed.fetch_add(1);
      checked.fetch_add(1);
    }
  });
  // Drawing goes on until the reader has checked a good number of planes.
  for (int i = 0; (i < 4000 || checked.load() < 200) && i < 10'000'000; ++i) {
    const int y = i % kPixelHeight;
    PixelPlane& plane = store.Writable(y, y + 1);
    std::fill_n(plane.px.begin() + static_cast<long>(PixelIndex(0, y)), kPixelWidth,
                static_cast<uint8_t>(i));
    store.Published();
    const std::lock_guard<std::mutex> lock(mutex);
    offered = store.Current();
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(changed.load(), 0);
  EXPECT_GE(checked.load(), 200);
}

}  // namespace
}  // namespace kc
