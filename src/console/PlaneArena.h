// Memory for the pixel planes: one transparent huge page holding a few planes side by side. A
// fresh plane costs a page fault for each of its 55 small pages, and in a virtual machine each
// of those costs microseconds; the first start draws into three or four planes. One huge page
// is one fault, and its slots are used again as planes are let go, so no plane after the first
// touches new memory. Where the system gives no huge page the slots are ordinary pages.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/ConsoleSnapshot.h"

namespace kc {

class PlaneArena : public std::enable_shared_from_this<PlaneArena> {
 public:
  // An arena, or null when its memory cannot be mapped.
  static std::shared_ptr<PlaneArena> Make();
  ~PlaneArena();
  PlaneArena(const PlaneArena&) = delete;
  PlaneArena& operator=(const PlaneArena&) = delete;

  // A plane in a free slot, all pixels 0 or a copy of `from`; null when every slot is in use.
  // The slot is free again once the last holder lets go of the plane, on any thread; the
  // arena's memory lasts as long as any of its planes.
  std::shared_ptr<PixelPlane> Zero();
  std::shared_ptr<PixelPlane> CopyOf(const PixelPlane& from);

  // How many planes fit, and how many slots are in use now.
  static constexpr int kSlots = 9;
  int InUse() const;

 private:
  explicit PlaneArena(std::byte* slots);
  // The memory of a free slot, marked in use; null when none is free.
  void* TakeSlot();
  std::shared_ptr<PixelPlane> Own(PixelPlane* plane);
  void Release(const PixelPlane* plane) noexcept;

  std::byte* const slots_;         // a huge page: kSlots planes, each sizeof(PixelPlane) apart
  std::atomic<uint32_t> used_{0};  // one bit a slot
};

}  // namespace kc
