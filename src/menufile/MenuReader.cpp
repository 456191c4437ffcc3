#include "menufile/MenuReader.h"

#include <sys/file.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "core/Error.h"

namespace kc {

namespace {
constexpr int kOpenAttempts = 8;  // openings when the file is replaced meanwhile
}  // namespace

MenuReader::MenuReader(const MenuPath& path, std::function<void()> pollPoint)
    : path_(path), pollPoint_(std::move(pollPoint)) {}

// --- Opening and closing -------------------------------------------------------------------------

void MenuReader::CloseAll() {
  items_.Stop();
  fd_.Reset();
}

void MenuReader::OpenForReading() {
  CloseAll();
  UniqueFd fd;
  bool waitedOut = false;
  for (int attempt = 0;; ++attempt) {
    const std::string path = path_.Resolve();
    if (const int error = posix::OpenRegularForReading(path, fd); error != 0) {
      throw Error{error, "OpenForReading"};
    }
    // A rewrite replaces the file under its lock: once a shared lock is had, the path names the
    // file opened, or the opening was of the replaced one and is made again.
    // A lock still held after the wait is the first read's to report, as for any block, without
    // waiting a second time.
    if (!posix::LockWithin(fd.Get(), LOCK_SH, lockTimeoutMs_, lockPause_)) {
      waitedOut = true;
      break;
    }
    const bool named = posix::StillNamed(fd.Get(), path);
    ::flock(fd.Get(), LOCK_UN);
    if (named || attempt == kOpenAttempts) break;
  }
  fd_ = std::move(fd);
  items_.Start(fd_.Get());
  if (waitedOut) items_.MarkLockWaitedOut();
}

// --- Reading patterns ----------------------------------------------------------------------------

void MenuReader::LoadTitleIndex(TitleIndex& titles, double& menuCount) {
  endState_ = ReadingState{};
  OpenForReading();
  menuCount = 0;
  try {
    // The first block is read before anything is counted, waiting for another program's save
    // or lock; the loop below then finds it read.
    Poll();
    items_.AtEndOfData();
    for (;;) {
      Poll();
      menuCount += 1;
      Poll();
      try {
        titles.Set(static_cast<size_t>(menuCount), items_.ReadItemView());
      } catch (const Error& e) {
        // A title that another program's lock kept from being read is no menu.
        if (e.number == err::kPermissionDenied) menuCount -= 1;
        throw;
      }
      Poll();
      items_.SkipMenu();
      Poll();
      if (items_.AtEndOfData()) break;
    }
  } catch (...) {
    // However the loading ends, the index keeps no room that growing left unused.
    titles.ShrinkToFit();
    throw;
  }
  titles.ShrinkToFit();
  TakeEndState(static_cast<size_t>(menuCount));
  CloseAll();
}

void MenuReader::TakeEndState(size_t menus) {
  endState_ = ReadingState{};
  if (items_.LastItemEnd() != ItemReader::ItemEnd::Separator) return;
  const off_t read = ::lseek(fd_.Get(), 0, SEEK_CUR);
  if (read < 0) return;
  endState_ =
      ReadingState::Take(fd_.Get(), read - static_cast<off_t>(items_.BufferedBytes()), menus);
}

bool MenuReader::FindMenu(double reference) {
  OpenForReading();
  double counter = 0;
  for (;;) {
    Poll();
    counter += 1;
    if (counter == reference) return true;
    Poll();
    items_.ReadItemView();  // the title of a menu before the wanted one, thrown away
    Poll();
    if (items_.AtEndOfData()) {
      CloseAll();
      return false;
    }
    Poll();
    items_.SkipMenu();
  }
}

}  // namespace kc
