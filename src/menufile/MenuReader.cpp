#include "menufile/MenuReader.h"

#include <sys/file.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "core/Error.h"

namespace kc {

namespace {
constexpr int kOpenAttempts = 8;  // openings when the file is replaced meanwhile
const std::atomic<bool> kAlwaysUp{true};
const std::atomic<bool> kAlwaysDown{false};

const std::atomic<bool>* FlagFor(bool hasPollPoint, const std::atomic<bool>* attention) {
  if (!hasPollPoint) return &kAlwaysDown;
  return attention != nullptr ? attention : &kAlwaysUp;
}
}  // namespace

MenuReader::MenuReader(const MenuPath& path, std::function<void()> pollPoint,
                       const std::atomic<bool>* attention)
    : path_(path),
      pollPoint_(std::move(pollPoint)),
      attention_(FlagFor(static_cast<bool>(pollPoint_), attention)) {}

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
  // The count is kept here and given to the caller wherever the loading may end: at a poll
  // point that has something to take, and at an error.
  size_t count = 0;
  const auto poll = [&] {
    if (attention_->load(std::memory_order_acquire)) {
      menuCount = static_cast<double>(count);
      pollPoint_();
    }
  };
  bool readingTitle = false;
  try {
    // The first block is read before anything is counted, waiting for another program's save
    // or lock; the loop below then finds it read.
    poll();
    items_.AtEndOfData();
    for (;;) {
      poll();
      count += 1;
      poll();
      readingTitle = true;
      titles.Set(count, items_.ReadItemView());
      readingTitle = false;
      poll();
      items_.SkipMenu();
      poll();
      if (items_.AtEndOfData()) break;
    }
  } catch (const Error& e) {
    // A title that another program's lock kept from being read is no menu.
    if (readingTitle && e.number == err::kPermissionDenied) count -= 1;
    menuCount = static_cast<double>(count);
    // However the loading ends, the index keeps no room that growing left unused.
    titles.ShrinkToFit();
    throw;
  } catch (...) {
    menuCount = static_cast<double>(count);
    titles.ShrinkToFit();
    throw;
  }
  menuCount = static_cast<double>(count);
  titles.ShrinkToFit();
  TakeEndState(count);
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
