#include "console/PixelStore.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kc {

PixelStore::PixelStore()
    : arena_(PlaneArena::Make()), writable_(NewPlane(nullptr)), current_(writable_) {}

std::shared_ptr<PixelPlane> PixelStore::NewPlane(const PixelPlane* from) {
  if (arena_) {
    std::shared_ptr<PixelPlane> plane =
        from != nullptr ? arena_->CopyOf(*from, written_) : arena_->Zero();
    if (plane) return plane;
  }
  return from != nullptr ? std::make_shared<PixelPlane>(*from) : std::make_shared<PixelPlane>();
}

std::shared_ptr<PixelPlane> PixelStore::NextPlane(bool keepPixels, bool& zero) {
  zero = false;
  // An earlier plane held by nobody else: its last holder let go of it on another thread, and
  // the acquire fence after seeing the count of 1 orders that holder's reads before our writes.
  const auto free = std::find_if(earlier_.begin(), earlier_.end(),
                                 [](const Earlier& e) { return e.plane.use_count() == 1; });
  if (free == earlier_.end()) {
    zero = !keepPixels;
    return NewPlane(keepPixels ? writable_.get() : nullptr);
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  std::shared_ptr<PixelPlane> plane = std::move(free->plane);
  const uint64_t since = free->generation;
  earlier_.erase(free);
  if (!keepPixels) return plane;  // its pixels are all written next
  for (int y = 0; y < kPixelHeight; ++y) {
    if (rowGeneration_[static_cast<size_t>(y)] <= since) continue;
    const size_t offset = static_cast<size_t>(y) * kPixelWidth;
    std::memcpy(plane->px.data() + offset, writable_->px.data() + offset, kPixelWidth);
  }
  return plane;
}

bool PixelStore::MoveOn(bool keepPixels) {
  if (!published_) return false;
  bool zero = false;
  std::shared_ptr<PixelPlane> next = NextPlane(keepPixels, zero);
  earlier_.push_back({std::move(writable_), generation_});
  if (earlier_.size() > kMaxEarlier) earlier_.erase(earlier_.begin());
  writable_ = std::move(next);
  current_ = writable_;
  ++generation_;
  published_ = false;
  return zero;
}

PixelPlane& PixelStore::Writable(int y0, int y1) {
  MoveOn(true);
  std::fill(rowGeneration_.begin() + y0, rowGeneration_.begin() + y1, generation_);
  for (int y = y0; y < y1; ++y) written_.set(static_cast<size_t>(y));
  return *writable_;
}

bool PixelStore::MayBeLit(int y0, int y1) const {
  for (int y = y0; y < y1; ++y)
    if (written_.test(static_cast<size_t>(y))) return true;
  return false;
}

void PixelStore::Reset() {
  const bool moved = published_;
  const bool zero = MoveOn(false);
  rowGeneration_.fill(generation_);
  if (moved) {
    // A plane of its own: a new one is all 0, a recycled one may hold anything.
    if (!zero) writable_->px.fill(0);
  } else {
    // The same plane, which is all 0 outside the rows written since the last reset.
    for (int y = 0; y < kPixelHeight; ++y) {
      if (written_.test(static_cast<size_t>(y)))
        std::fill_n(writable_->px.data() + static_cast<size_t>(y) * kPixelWidth, kPixelWidth, 0);
    }
  }
  written_.reset();
}

}  // namespace kc
