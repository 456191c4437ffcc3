/*
 * Implements the clock, waiting, key delivery, printer opening and output on POSIX and standard
 * library calls. Waiting and waking share a flag under one mutex, while key delivery and sink
 * changes share another, so a slow key handler does not hold up Wake.
 */
#include "platform/RealPlatform.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>

#include "core/SteadyClock.h"
#include "platform/printing/PrinterDestination.h"

namespace kc {

RealPlatform::RealPlatform(FrontEndOptions options) : options_(std::move(options)) {}

LocalDateTime SystemLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // tm counts years from 1900 and months from 0. Nanoseconds are cut, not rounded, to hundredths:
  // 987654321 gives 98.
  return LocalDateTime{local.tm_year + 1900,
                       local.tm_mon + 1,
                       local.tm_mday,
                       local.tm_hour,
                       local.tm_min,
                       local.tm_sec,
                       static_cast<int>(ts.tv_nsec / 10'000'000)};
}

LocalDateTime RealPlatform::Now() {
  return SystemLocalTime();
}

int64_t RealPlatform::MonotonicNs() {
  return SteadyNs();
}

void RealPlatform::WaitUntil(int64_t deadlineNs) {
  // Called before mutex_ is taken, so an override may call Wake without deadlocking.
  ProgramSettled();
  std::unique_lock<std::mutex> lock(mutex_);
  // A negative or very distant deadline means no timeout; the upper bound is about 146 years in
  // nanoseconds.
  if (deadlineNs < 0 || deadlineNs > INT64_MAX / 2) {
    cv_.wait(lock, [this] { return wake_; });
  } else {
    const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs));
    cv_.wait_until(lock, until, [this] { return wake_; });
  }
  // Cleared under the lock after either kind of return, so several wakes before one wait count as
  // one.
  wake_ = false;
}

void RealPlatform::Wake() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that it cannot fall between a waiter's check of the flag and its
    // going to sleep.
    wake_ = true;
  }
  cv_.notify_all();
}

void RealPlatform::SetKeySink(KeySink* sink) {
  const std::lock_guard<std::mutex> lock(sinkMutex_);
  sink_ = sink;
}

void RealPlatform::DeliverKey(const KeyEvent& event) noexcept {
  // Held throughout Intercept, so a sink must not call SetKeySink from there: the mutex is not
  // recursive.
  const std::lock_guard<std::mutex> lock(sinkMutex_);
  if (sink_ != nullptr) sink_->Intercept(event);
}

std::unique_ptr<PrinterPort> RealPlatform::OpenPrinter(int& error) {
  // Captures this, so nothing that keeps the callback may use it after the platform is gone.
  const auto stopRequested = [this] { return StopRequested() != StopRequest::None; };
  PrintServiceLimits service;
  service.stopRequested = stopRequested;
  const PrinterDestination destination = ChoosePrinterDestination(options_.printerPath, service);
  printerName_ = destination.Text();
  PrinterDeviceOptions device;
  device.menuFilePath = options_.menuFilePath;
  device.stopRequested = stopRequested;
  return OpenPrinterDestination(destination, error, device, service);
}

void RealPlatform::WriteOutput(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

}  // namespace kc
