// The pixel plane of the display, copy on write. A published plane is never written again, so
// any thread may read it for as long as it holds it. The first write after a publication goes to
// another plane: an earlier one that nobody holds any more, brought up to date by copying only
// the pixel rows written since it was current, or, when every earlier one is still held, a new
// copy. Drawing the main screen publishes some fifty times; copying the whole plane for each
// took more time than the drawing itself.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/PlaneArena.h"
#include "platform/ConsoleSnapshot.h"

namespace kc {

class PixelStore {
 public:
  PixelStore();
  // The memory the planes are in (for the tests); null when they are all on the heap.
  const PlaneArena* Arena() const { return arena_.get(); }

  // The plane as it is now; what a snapshot hands out.
  const std::shared_ptr<const PixelPlane>& Current() const { return current_; }
  const PixelPlane& Pixels() const { return *current_; }
  // The current plane has been handed out: it is not written again.
  void Published() { published_ = true; }
  // The plane to write pixel rows [y0, y1) of (0 <= y0 <= y1 <= kPixelHeight); nothing else
  // may be written through it.
  PixelPlane& Writable(int y0, int y1);
  // Every pixel back to 0 on a plane of its own (the old one may still be held).
  void Reset();
  // False when no pixel of rows [y0, y1) can be lit: none was written since the last reset.
  // Reading such rows would only touch pages that nothing has lit.
  bool MayBeLit(int y0, int y1) const;

 private:
  // A plane published earlier, with the generation whose writes it holds.
  struct Earlier {
    std::shared_ptr<PixelPlane> plane;
    uint64_t generation;
  };
  static constexpr size_t kMaxEarlier = 3;

  // After a publication: writing moves to another plane, with the current pixels or with
  // pixels about to be overwritten.
  // Returns whether the new plane is known to be all 0 (a new one, when the pixels go).
  bool MoveOn(bool keepPixels);
  std::shared_ptr<PixelPlane> NextPlane(bool keepPixels, bool& zero);
  // A plane of its own: in the arena while it has a free slot, else on the heap.
  std::shared_ptr<PixelPlane> NewPlane(const PixelPlane* from);

  std::shared_ptr<PlaneArena> arena_;  // null where it could not be mapped

  std::shared_ptr<PixelPlane> writable_;
  std::shared_ptr<const PixelPlane> current_;  // the same plane as writable_
  bool published_ = false;
  // Raised each time writing moves to another plane; rowGeneration_ is the generation in which
  // each pixel row was last written.
  uint64_t generation_ = 0;
  std::array<uint64_t, kPixelHeight> rowGeneration_{};
  PlaneRows written_;             // the rows written since the last reset
  std::vector<Earlier> earlier_;  // oldest first
};

}  // namespace kc
