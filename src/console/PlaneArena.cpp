#include "console/PlaneArena.h"

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace kc {

namespace {

constexpr size_t kBytes = PlaneArena::kSlots * sizeof(PixelPlane);
static_assert(sizeof(PixelPlane) % 64 == 0);

}  // namespace

std::shared_ptr<PlaneArena> PlaneArena::Make() {
  // Fresh anonymous memory reads as zero without being written: a slot's first plane touches
  // only the pages it lights.
  void* mapping = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  return std::shared_ptr<PlaneArena>(new PlaneArena(static_cast<std::byte*>(mapping)));
}

PlaneArena::PlaneArena(std::byte* slots) : slots_(slots) {}

PlaneArena::~PlaneArena() {
  munmap(slots_, kBytes);
}

int PlaneArena::InUse() const {
  return std::popcount(used_.load(std::memory_order_acquire));
}

void* PlaneArena::TakeSlot(bool& fresh) {
  uint32_t used = used_.load(std::memory_order_acquire);
  for (;;) {
    const uint32_t freeSlots = ~used & ((uint32_t{1} << kSlots) - 1);
    if (freeSlots == 0) return nullptr;
    const int slot = std::countr_zero(freeSlots);
    // Acquire: the last holder's reads of the plane come before our writes to the slot.
    if (used_.compare_exchange_weak(used, used | (uint32_t{1} << slot), std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
      // Only the thread that takes a slot reads and clears its freshness.
      const uint32_t bit = uint32_t{1} << slot;
      fresh = (written_.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
      return slots_ + static_cast<size_t>(slot) * sizeof(PixelPlane);
    }
  }
}

void PlaneArena::Release(const PixelPlane* plane) noexcept {
  const auto offset = reinterpret_cast<const std::byte*>(plane) - slots_;
  const auto slot = static_cast<unsigned>(offset / static_cast<std::ptrdiff_t>(sizeof(PixelPlane)));
  used_.fetch_and(~(uint32_t{1} << slot), std::memory_order_acq_rel);
}

std::shared_ptr<PixelPlane> PlaneArena::Own(PixelPlane* plane) {
  // The deleter keeps the arena alive until its plane's last holder lets go.
  // Where the holder's bookkeeping cannot be allocated, the deleter frees the slot again.
  std::shared_ptr<PlaneArena> self = shared_from_this();
  return {plane, [self](PixelPlane* p) noexcept { self->Release(p); }};
}

std::shared_ptr<PixelPlane> PlaneArena::Zero() {
  bool fresh = false;
  void* slot = TakeSlot(fresh);
  if (slot == nullptr) return nullptr;
  // A fresh slot is all 0 already: writing the zeros would touch every page of it.
  if (fresh) return Own(std::launder(static_cast<PixelPlane*>(slot)));
  return Own(new (slot) PixelPlane);
}

std::shared_ptr<PixelPlane> PlaneArena::CopyOf(const PixelPlane& from, const PlaneRows& rows) {
  bool fresh = false;
  void* slot = TakeSlot(fresh);
  if (slot == nullptr) return nullptr;
  if (!fresh) return Own(new (slot) PixelPlane(from));
  // Into a fresh slot only the rows that may be lit are copied (the others are 0 there), so
  // neither the dark pages of `from` nor those of the slot are touched.
  auto* plane = std::launder(static_cast<PixelPlane*>(slot));
  for (size_t y = 0; y < rows.size(); ++y) {
    if (!rows.test(y)) continue;
    std::memcpy(plane->px.data() + y * kPixelWidth, from.px.data() + y * kPixelWidth, kPixelWidth);
  }
  return Own(plane);
}

}  // namespace kc
