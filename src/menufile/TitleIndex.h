// The texts the program keeps between screens: the title index that start-up loads from the menu
// file, and the 1-based arrays of texts that grow as they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kc {

// A 1-based array of texts that grows as entries are written, so no count of menus or lines can
// run past its end. Entries never written read as empty.
class TextArray {
 public:
  std::string& At(size_t index);               // index >= 1; grows as needed
  const std::string& Get(size_t index) const;  // empty beyond the written entries
  size_t Size() const { return items_.size(); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::string> items_;  // items_[0] is entry 1
};

// The title index: a 1-based array of titles kept in one arena of bytes, with one packed entry
// (offset and length) per title, so a large index costs little more than the titles' own bytes.
// Setting an entry that exists already appends the new text and leaves the old bytes unused.
class TitleIndex {
 public:
  TitleIndex() = default;
  ~TitleIndex() = default;
  TitleIndex(const TitleIndex& other);
  TitleIndex& operator=(const TitleIndex& other);
  TitleIndex(TitleIndex&&) noexcept = default;
  TitleIndex& operator=(TitleIndex&&) noexcept = default;

  // index >= 1; grows as needed. Inline for the loading's case, the next entry with room for it.
  void Set(size_t index, std::string_view text) {
    const size_t length = text.size();
    if (index == count_ + 1 && index * sizeof(uint64_t) <= entries_.Capacity() &&
        length <= arena_.Capacity() - arenaUsed_ && length < (size_t{1} << kLengthBits)) {
      CopyBytes(arena_.Data() + arenaUsed_, text.data(), length);
      Entries()[count_] = (static_cast<uint64_t>(arenaUsed_) << kLengthBits) | length;
      arenaUsed_ += length;
      count_ = index;
      return;
    }
    SetGrowing(index, text);
  }
  std::string_view Get(size_t index) const;  // empty beyond the written entries
  size_t Size() const { return count_; }
  // Empty, the room given back.
  void Clear();
  // Empty, the room kept for the next filling (a restart's loading fills it again; fresh
  // memory costs the system more than the filling itself).
  void Reset() noexcept {
    count_ = 0;
    arenaUsed_ = 0;
  }
  // Gives back the room that growing left unused, where that is worth it: a small block is cut
  // to its bytes; a mapped one only when the unused room is far larger than what is kept.
  void ShrinkToFit() noexcept;
  // The bytes the index holds, entries and arena.
  size_t MemoryBytes() const;

 private:
  // Bytes that grow by doubling. A large block is mapped memory of its own, aligned to huge
  // pages and asking for them (where the system gives them), grown by remapping its pages
  // instead of copying them.
  class Bytes {
   public:
    Bytes() = default;
    ~Bytes() { Release(); }
    Bytes(Bytes&& other) noexcept;
    Bytes& operator=(Bytes&& other) noexcept;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    char* Data() const { return data_; }
    size_t Capacity() const { return capacity_; }
    void Reserve(size_t wanted);        // room for at least wanted bytes; keeps the contents
    void Shrink(size_t keep) noexcept;  // room for exactly keep bytes (a page more when mapped)
    // As Shrink, for a mapped block only where the room unused is far larger than keep.
    void ShrinkWhereWorth(size_t keep) noexcept;

   private:
    void Release() noexcept;
    char* data_ = nullptr;
    size_t capacity_ = 0;
    bool mapped_ = false;
  };
  void SetGrowing(size_t index, std::string_view text);
  // Copies n bytes; the short texts that titles mostly are in two overlapping moves each.
  static void CopyBytes(char* to, const char* from, size_t n) {
    if (n >= 16 && n <= 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8 && n < 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n > 0) {
      std::memcpy(to, from, n);
    }
  }
  // An entry: the offset in the arena shifted left by 16 bits, or-ed with the length. Titles are
  // at most 32,767 bytes, so the length fits the low 16 bits.
  static constexpr int kLengthBits = 16;
  uint64_t* Entries() const { return reinterpret_cast<uint64_t*>(entries_.Data()); }
  Bytes entries_;  // uint64_t values, the first for entry 1
  Bytes arena_;
  size_t count_ = 0;      // entries in use
  size_t arenaUsed_ = 0;  // bytes of the arena in use
};

}  // namespace kc
