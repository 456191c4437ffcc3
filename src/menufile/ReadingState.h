// Where a reading of the menu file stood at the end of a menu, kept so that the next append reads
// only what came after it instead of the whole file. It holds what tells later whether the file
// is still the one read: its identity (device and inode), the offset, and the bytes at the
// file's start and right in front of the offset, as the reading saw them. A file replaced,
// removed and made anew, cut shorter than the offset or holding other bytes there is read from
// its start again.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace kc {

struct ReadingState {
  static constexpr size_t kKeptBytes = 64;  // bytes kept from the start and from before offset

  bool taken = false;  // false: nothing is known, the next append reads the whole file
  dev_t device = 0;
  ino_t inode = 0;
  // The first byte after a menu's terminator and its separator (or the Ctrl-Z that ends the data
  // there): the reading goes on from here as from the start of a file.
  off_t offset = 0;
  size_t menus = 0;      // the menus in front of offset, as the title list counts them
  uint8_t keptSize = 0;  // min(offset, kKeptBytes)
  std::array<char, kKeptBytes> head{};  // the file's first keptSize bytes
  std::array<char, kKeptBytes> tail{};  // the keptSize bytes before offset

  // The state of the file open as fd at offset, where a reading counted `menus` menus and its
  // last item ended at its separator. Not taken when the bytes cannot be read, or when a CR ends
  // them (its LF may still come, and would belong to it: the reading does not go on from there
  // as from a start).
  static ReadingState Take(int fd, off_t offset, size_t menus);
  // Whether the file open as fd, whose status is st, is still the one this state was taken of,
  // with the same bytes where it kept them.
  bool StillHolds(int fd, const struct stat& st) const;
  // Whether two states stand at the same place of the same file.
  bool SamePlace(const ReadingState& other) const {
    return taken == other.taken && device == other.device && inode == other.inode &&
           offset == other.offset && menus == other.menus;
  }
};

}  // namespace kc
