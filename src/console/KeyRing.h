// The keyboard buffer's storage: key texts in the order of pressing, in a fixed ring so that the
// interception never allocates while it holds the buffer's lock. A key that finds the ring full
// is dropped. The ring itself is not synchronised: the keyboard holds its lock around every use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/Limits.h"

namespace kc {

// One entry of the keyboard buffer: the key text of one key, or a mark that a read acts on.
struct KeyText {
  enum Flag : uint8_t {
    kPasted = 1,        // pasted, not typed
    kRefused = 2,       // a character the code page lacks: no key text, the line editor rings
    kPasteDropped = 4,  // pasted text came while no line input read: no key text, rings
  };
  uint8_t size = 0;  // 1 or 2; 0 for the marks
  uint8_t flags = 0;
  char bytes[2] = {};
};

class KeyRing {
 public:
  static constexpr size_t kCapacity = 4096;
  // Room for a pasted menu: thirteen lines of the longest line, each with its Enter.
  static_assert(kCapacity >= 13 * (kLineLimit + 1));

  bool Empty() const { return count_ == 0; }
  // The entry stored last; the ring must not be empty.
  const KeyText& Newest() const { return entries_[(head_ + count_ - 1) % kCapacity]; }
  // Stores the entry behind the others, or drops it when the ring is full.
  void Push(const KeyText& entry) {
    if (count_ == kCapacity) return;
    entries_[(head_ + count_) % kCapacity] = entry;
    ++count_;
  }
  // Takes the oldest entry; false when there is none.
  bool Pop(KeyText& out) {
    if (count_ == 0) return false;
    out = entries_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return true;
  }
  void Clear() {
    head_ = 0;
    count_ = 0;
  }

 private:
  std::array<KeyText, kCapacity> entries_{};
  size_t head_ = 0;   // index of the oldest entry
  size_t count_ = 0;  // entries held
};

}  // namespace kc
