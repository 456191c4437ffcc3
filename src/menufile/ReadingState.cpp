#include "menufile/ReadingState.h"

#include <algorithm>
#include <cstring>

#include "menufile/PosixFile.h"

namespace kc {

namespace {

bool ReadWhole(int fd, char* data, size_t size, off_t offset) {
  return posix::ReadAt(fd, data, size, offset) == static_cast<ssize_t>(size);
}

}  // namespace

ReadingState ReadingState::Take(int fd, off_t offset, size_t menus) {
  ReadingState state;
  struct stat st {};
  if (offset < 0 || ::fstat(fd, &st) != 0) return state;
  const size_t kept = std::min(static_cast<size_t>(offset), kKeptBytes);
  if (!ReadWhole(fd, state.head.data(), kept, 0) ||
      !ReadWhole(fd, state.tail.data(), kept, offset - static_cast<off_t>(kept))) {
    return state;
  }
  // Zero bytes are dropped where an item's separator looks for the LF after its CR: behind a CR
  // and any zero bytes, the data may still go on with that LF.
  size_t last = kept;
  while (last > 0 && state.tail[last - 1] == '\0') --last;
  if (last > 0 && state.tail[last - 1] == '\r') return state;
  if (last == 0 && static_cast<size_t>(offset) > kept) return state;  // nothing seen but zeros
  state.taken = true;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.offset = offset;
  state.menus = menus;
  state.keptSize = static_cast<uint8_t>(kept);
  return state;
}

bool ReadingState::StillHolds(int fd, const struct stat& st) const {
  if (!taken || st.st_dev != device || st.st_ino != inode || st.st_size < offset) return false;
  std::array<char, kKeptBytes> now{};
  if (!ReadWhole(fd, now.data(), keptSize, 0) ||
      std::memcmp(now.data(), head.data(), keptSize) != 0) {
    return false;
  }
  return ReadWhole(fd, now.data(), keptSize, offset - static_cast<off_t>(keptSize)) &&
         std::memcmp(now.data(), tail.data(), keptSize) == 0;
}

}  // namespace kc
