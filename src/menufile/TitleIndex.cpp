#include "menufile/TitleIndex.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/Error.h"

namespace kc {

// --- TextArray -----------------------------------------------------------------------------------

std::string& TextArray::At(size_t index) {
  if (index == 0) throw Error{err::kIllegalFunctionCall, "TextArray"};
  if (index > items_.size()) items_.resize(index);
  return items_[index - 1];
}

const std::string& TextArray::Get(size_t index) const {
  static const std::string kEmpty;
  if (index == 0 || index > items_.size()) return kEmpty;
  return items_[index - 1];
}

// --- TitleIndex ---------------------------------------------------------------------------------

namespace {
constexpr size_t kMappedBytes = size_t{1} << 20;    // blocks from this size on are mapped
constexpr size_t kHugePageBytes = size_t{2} << 20;  // mapped blocks grow in these steps
constexpr size_t kPageBytes = 4096;

size_t RoundUp(size_t n, size_t step) {
  return (n + step - 1) / step * step;
}
}  // namespace

TitleIndex::Bytes::Bytes(Bytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

TitleIndex::Bytes& TitleIndex::Bytes::operator=(Bytes&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

void TitleIndex::Bytes::Release() noexcept {
  if (mapped_) {
    ::munmap(data_, capacity_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  capacity_ = 0;
  mapped_ = false;
}

// Address room for `bytes` (a multiple of the huge page) starting on a huge page, unusable until
// it is mapped over; nullptr when there is none.
void* ReserveAligned(size_t bytes) {
  void* p = ::mmap(nullptr, bytes + kHugePageBytes, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  char* base = static_cast<char*>(p);
  const size_t skip =
      (kHugePageBytes - reinterpret_cast<uintptr_t>(base) % kHugePageBytes) % kHugePageBytes;
  if (skip > 0) ::munmap(base, skip);
  char* aligned = base + skip;
  ::munmap(aligned + bytes, kHugePageBytes - skip);
  return aligned;
}

void TitleIndex::Bytes::Reserve(size_t wanted) {
  if (wanted <= capacity_) return;
  size_t grown = std::max({wanted, capacity_ * 2, size_t{256}});
  if (grown < kMappedBytes) {
    void* p = std::realloc(data_, grown);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = grown;
    return;
  }
  grown = RoundUp(grown, kHugePageBytes);
  // The block starts on a huge page and grows in place where the addresses after it are free,
  // else it moves whole to room that starts on one, so that every full huge page of it can be
  // one (a move keeps them).
  void* p = MAP_FAILED;
  if (mapped_) p = ::mremap(data_, capacity_, grown, 0);
  if (p == MAP_FAILED) {
    void* room = ReserveAligned(grown);
    if (room == nullptr) throw std::bad_alloc();
    p = mapped_ ? ::mremap(data_, capacity_, grown, MREMAP_MAYMOVE | MREMAP_FIXED, room)
                : ::mmap(room, grown, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p == MAP_FAILED) {
      ::munmap(room, grown);
      throw std::bad_alloc();
    }
  }
  ::madvise(p, grown, MADV_HUGEPAGE);  // a hint; without huge pages it is still memory
  if (!mapped_) {
    if (capacity_ > 0) std::memcpy(p, data_, capacity_);
    std::free(data_);
    mapped_ = true;
  }
  data_ = static_cast<char*>(p);
  capacity_ = grown;
}

void TitleIndex::Bytes::Shrink(size_t keep) noexcept {
  if (keep == 0) {
    Release();
    return;
  }
  if (mapped_) {
    const size_t pages = RoundUp(keep, kPageBytes);
    if (pages < capacity_ && ::mremap(data_, capacity_, pages, 0) != MAP_FAILED) {
      capacity_ = pages;
    }
  } else if (keep < capacity_) {
    if (void* p = std::realloc(data_, keep)) {
      data_ = static_cast<char*>(p);
      capacity_ = keep;
    }
  }
}

void TitleIndex::Bytes::ShrinkWhereWorth(size_t keep) noexcept {
  // Cutting a mapped block splits its last huge page and makes the next filling grow it again:
  // worth it only for room unused beyond an eighth of what is kept.
  if (mapped_ && keep > 0 && capacity_ - keep <= keep / 8) return;
  Shrink(keep);
}

TitleIndex::TitleIndex(const TitleIndex& other) {
  *this = other;
}

TitleIndex& TitleIndex::operator=(const TitleIndex& other) {
  if (this == &other) return *this;
  Clear();
  entries_.Reserve(other.count_ * sizeof(uint64_t));
  arena_.Reserve(other.arenaUsed_);
  if (other.count_ > 0) std::memcpy(Entries(), other.Entries(), other.count_ * sizeof(uint64_t));
  if (other.arenaUsed_ > 0) std::memcpy(arena_.Data(), other.arena_.Data(), other.arenaUsed_);
  count_ = other.count_;
  arenaUsed_ = other.arenaUsed_;
  return *this;
}

void TitleIndex::SetGrowing(size_t index, std::string_view text) {
  if (index == 0 || text.size() >= (size_t{1} << kLengthBits)) {
    throw Error{err::kIllegalFunctionCall, "TitleIndex"};
  }
  if (index > count_) {
    entries_.Reserve(index * sizeof(uint64_t));
    std::memset(Entries() + count_, 0, (index - count_) * sizeof(uint64_t));
    count_ = index;
  }
  const uint64_t offset = arenaUsed_;
  if (!text.empty()) {
    arena_.Reserve(arenaUsed_ + text.size());
    std::memcpy(arena_.Data() + arenaUsed_, text.data(), text.size());
    arenaUsed_ += text.size();
  }
  Entries()[index - 1] = (offset << kLengthBits) | text.size();
}

std::string_view TitleIndex::Get(size_t index) const {
  if (index == 0 || index > count_) return {};
  const uint64_t entry = Entries()[index - 1];
  const size_t length = static_cast<size_t>(entry & ((uint64_t{1} << kLengthBits) - 1));
  if (length == 0) return {};
  return {arena_.Data() + (entry >> kLengthBits), length};
}

void TitleIndex::Clear() {
  entries_.Shrink(0);
  arena_.Shrink(0);
  count_ = 0;
  arenaUsed_ = 0;
}

void TitleIndex::ShrinkToFit() noexcept {
  entries_.ShrinkWhereWorth(count_ * sizeof(uint64_t));
  arena_.ShrinkWhereWorth(arenaUsed_);
}

size_t TitleIndex::MemoryBytes() const {
  return entries_.Capacity() + arena_.Capacity();
}

}  // namespace kc
