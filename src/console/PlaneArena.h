// Memory for the pixel planes: one mapping holding a few planes side by side, its slots used
// again as planes are let go, so that drawing on never touches new memory. A page touched for
// the first time costs a fault, microseconds each in a virtual machine, and the first main
// screen draws into three planes of 55 pages: a slot's first plane is not cleared (the mapping
// reads as zero) and its first copy copies only the rows that may be lit.
#pragma once

#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/ConsoleSnapshot.h"

namespace kc {

// One bit for each pixel row of a plane.
using PlaneRows = std::bitset<kPixelHeight>;

class PlaneArena : public std::enable_shared_from_this<PlaneArena> {
 public:
  // An arena, or null when its memory cannot be mapped.
  static std::shared_ptr<PlaneArena> Make();
  ~PlaneArena();
  PlaneArena(const PlaneArena&) = delete;
  PlaneArena& operator=(const PlaneArena&) = delete;

  // A plane in a free slot, all pixels 0 or a copy of `from`, whose rows not in `rows` are all
  // 0; null when every slot is in use.
  // The slot is free again once the last holder lets go of the plane, on any thread; the
  // arena's memory lasts as long as any of its planes.
  std::shared_ptr<PixelPlane> Zero();
  std::shared_ptr<PixelPlane> CopyOf(const PixelPlane& from, const PlaneRows& rows);

  // How many planes fit, and how many slots are in use now.
  static constexpr int kSlots = 9;
  int InUse() const;

 private:
  explicit PlaneArena(std::byte* slots);
  // The memory of a free slot, marked in use; null when none is free.
  // fresh: the slot has never held a plane (its memory is still all zero).
  void* TakeSlot(bool& fresh);
  std::shared_ptr<PixelPlane> Own(PixelPlane* plane);
  void Release(const PixelPlane* plane) noexcept;

  std::byte* const slots_;            // a huge page: kSlots planes, each sizeof(PixelPlane) apart
  std::atomic<uint32_t> used_{0};     // one bit a slot
  std::atomic<uint32_t> written_{0};  // the slots that have held a plane
};

}  // namespace kc
