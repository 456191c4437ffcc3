#include "console/PlaneArena.h"

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <new>

namespace kc {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
static_assert(PlaneArena::kSlots * sizeof(PixelPlane) <= kHugePage);
static_assert(sizeof(PixelPlane) % 64 == 0);

}  // namespace

std::shared_ptr<PlaneArena> PlaneArena::Make() {
  // Twice the huge page's size, so that an aligned one lies inside; the rest goes back.
  const size_t reserved = 2 * kHugePage;
  void* mapping =
      mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::byte*>(mapping);
  const auto address = reinterpret_cast<uintptr_t>(start);
  const size_t lead = ((address + kHugePage - 1) & ~(kHugePage - 1)) - address;
  std::byte* aligned = start + lead;
  if (lead > 0) munmap(start, lead);
  const size_t trail = reserved - lead - kHugePage;
  if (trail > 0) munmap(aligned + kHugePage, trail);
  // Only a wish: without it the slots are small pages, as any other memory.
  madvise(aligned, kHugePage, MADV_HUGEPAGE);
  return std::shared_ptr<PlaneArena>(new PlaneArena(aligned));
}

PlaneArena::PlaneArena(std::byte* slots) : slots_(slots) {}

PlaneArena::~PlaneArena() {
  munmap(slots_, kHugePage);
}

int PlaneArena::InUse() const {
  return std::popcount(used_.load(std::memory_order_acquire));
}

void* PlaneArena::TakeSlot() {
  uint32_t used = used_.load(std::memory_order_acquire);
  for (;;) {
    const uint32_t freeSlots = ~used & ((uint32_t{1} << kSlots) - 1);
    if (freeSlots == 0) return nullptr;
    const int slot = std::countr_zero(freeSlots);
    // Acquire: the last holder's reads of the plane come before our writes to the slot.
    if (used_.compare_exchange_weak(used, used | (uint32_t{1} << slot), std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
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
  void* slot = TakeSlot();
  if (slot == nullptr) return nullptr;
  return Own(new (slot) PixelPlane);
}

std::shared_ptr<PixelPlane> PlaneArena::CopyOf(const PixelPlane& from) {
  void* slot = TakeSlot();
  if (slot == nullptr) return nullptr;
  return Own(new (slot) PixelPlane(from));
}

}  // namespace kc
