#include "platform/printing/PrinterDevice.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "core/Error.h"
#include "core/SteadyClock.h"

namespace kc {
namespace {

// The longest single wait for the device, so that the stall limit is checked often enough.
constexpr int64_t kWaitSliceNs = 250'000'000;

// write() with SIGPIPE held back on this thread, so that a FIFO whose reader is gone gives EPIPE
// instead of ending the program. A SIGPIPE raised by this write is taken out again; one that was
// already pending stays.
ssize_t WriteWithoutSigpipe(int fd, const uint8_t* data, size_t size, int& writeErrno) {
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t oldMask;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

  const ssize_t n = ::write(fd, data, size);
  writeErrno = n < 0 ? errno : 0;

  if (n < 0 && writeErrno == EPIPE && !wasPending) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  return n;
}

int WriteErrorNumber(int writeErrno) {
  switch (writeErrno) {
    case ENOSPC:
      return err::kOutOfPaper;
    case EIO:
      return err::kDeviceFault;
    case ENODEV:
      return err::kDeviceUnavailable;
    default:
      return err::kDeviceIoError;  // EPIPE (the reader of a FIFO is gone) and the rest
  }
}

class DevicePort : public PrinterPort {
 public:
  DevicePort(int fd, int64_t stallLimitNs, std::shared_ptr<PrinterWaiter> waiter,
             std::function<bool()> stopRequested)
      : fd_(fd),
        stallLimitNs_(stallLimitNs),
        waiter_(std::move(waiter)),
        stopRequested_(std::move(stopRequested)) {}
  ~DevicePort() override { ::close(fd_); }
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  int Write(const uint8_t* data, size_t size) override {
    size_t done = 0;
    int64_t lastTakenNs = waiter_->NowNs();
    while (done < size) {
      int writeErrno = 0;
      const ssize_t n = WriteWithoutSigpipe(fd_, data + done, size - done, writeErrno);
      if (n > 0) {
        done += static_cast<size_t>(n);
        lastTakenNs = waiter_->NowNs();
        continue;
      }
      if (n < 0 && writeErrno == EINTR) continue;
      if (n < 0 && writeErrno != EAGAIN && writeErrno != EWOULDBLOCK) {
        return WriteErrorNumber(writeErrno);
      }
      // The device takes nothing at the moment. Wait for it; once it has stalled for the whole
      // limit, let its status decide whether it is worth waiting any longer.
      const int64_t now = waiter_->NowNs();
      const int64_t waited = now - lastTakenNs;
      if (waited >= stallLimitNs_) {
        int status = 0;
        if (!waiter_->ReadStatus(fd_, status)) return err::kDeviceTimeout;
        if (const int error = PrinterStatusError(status); error != 0) return error;
        lastTakenNs = now;
        continue;
      }
      if (stopRequested_ && stopRequested_()) return kPrinterStopped;
      waiter_->WaitWritable(fd_, std::min(kWaitSliceNs, stallLimitNs_ - waited));
    }
    return 0;
  }

 private:
  int fd_;
  int64_t stallLimitNs_;
  std::shared_ptr<PrinterWaiter> waiter_;
  std::function<bool()> stopRequested_;
};

bool UnderDev(std::string_view path) {
  return path.substr(0, 5) == "/dev/";
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether the open descriptor is the file at `path` (same device and inode, links followed).
bool IsSameFile(int fd, const std::string& path) {
  struct stat opened {};
  struct stat other {};
  if (path.empty() || ::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &other) != 0) return false;
  return opened.st_dev == other.st_dev && opened.st_ino == other.st_ino;
}

}  // namespace

int64_t PrinterWaiter::NowNs() {
  return SteadyNs();
}

void PrinterWaiter::WaitWritable(int fd, int64_t timeoutNs) {
  const int64_t start = SteadyNs();
  pollfd p{fd, POLLOUT, 0};
  const int timeoutMs = static_cast<int>(std::max<int64_t>(0, (timeoutNs + 999'999) / 1'000'000));
  const int ready = ::poll(&p, 1, timeoutMs);
  // Some printer drivers have no poll support and always report the device as ready; pause
  // briefly then, so that a busy printer is not hammered with writes.
  constexpr int64_t kPauseNs = 5'000'000;
  if (ready > 0 && SteadyNs() - start < 1'000'000 && timeoutNs > 0) {
    const int64_t pause = std::min(kPauseNs, timeoutNs);
    timespec ts{0, static_cast<long>(pause)};
    while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
    }
  }
}

bool PrinterWaiter::ReadStatus(int fd, int& status) {
  int value = 0;
  if (::ioctl(fd, LPGETSTATUS, &value) < 0) return false;
  status = value;
  return true;
}

int PrinterStatusError(int status) {
  if (status & LP_POUTPA) return err::kOutOfPaper;
  if (!(status & LP_PSELECD)) return err::kDeviceTimeout;
  if (!(status & LP_PERRORP)) return err::kDeviceFault;
  return 0;
}

std::unique_ptr<PrinterPort> OpenPrinterDevice(const std::string& path, int& error) {
  return OpenPrinterDevice(path, error, PrinterDeviceOptions{});
}

std::unique_ptr<PrinterPort> OpenPrinterDevice(const std::string& path, int& error,
                                               const PrinterDeviceOptions& options) {
  error = 0;
  if (path.empty()) {
    error = err::kDeviceUnavailable;
    return nullptr;
  }
  // Non-blocking, so that a printer that takes nothing can be noticed. A FIFO without a reader
  // fails here with ENXIO.
  const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = OpenRetrying(path.c_str(), flags);
  // Printing to a file that does not exist yet creates it; a missing device node is no printer.
  // O_EXCL: only a file made here is removed again below.
  bool created = false;
  if (fd < 0 && errno == ENOENT && !UnderDev(path)) {
    fd = OpenRetrying(path.c_str(), flags | O_CREAT | O_EXCL | O_APPEND, 0666);
    created = fd >= 0;
  }
  if (fd < 0) {
    // ENOENT, ENXIO, ENODEV, EBUSY, EACCES, EPERM, ENOTDIR, EISDIR and every other reason: the
    // printer cannot be opened.
    error = err::kDeviceUnavailable;
    return nullptr;
  }
  // Looked up after the opening, so that a file just made under the menu file's name is caught.
  if (options.menuFilePath && IsSameFile(fd, options.menuFilePath())) {
    ::close(fd);
    if (created) ::unlink(path.c_str());
    error = err::kDeviceUnavailable;
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // A file as printer keeps what was printed before.
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags >= 0) ::fcntl(fd, F_SETFL, fileFlags | O_APPEND);
  }
  std::shared_ptr<PrinterWaiter> waiter =
      options.waiter ? options.waiter : std::make_shared<PrinterWaiter>();
  return std::make_unique<DevicePort>(fd, options.stallLimitNs, std::move(waiter),
                                      options.stopRequested);
}

}  // namespace kc
