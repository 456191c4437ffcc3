/*
 * Runs a program against a scripted timeline instead of real time. Keys and actions wait in one
 * queue sorted by virtual time, and the clock moves only in AdvanceTo, which WaitUntil and Pump
 * call on the caller's thread. An advance delivers the events that are due, then checks whether
 * the script is over. The wall clock is a base plus virtual time, so setting the date leaves the
 * queue alone.
 */
#include "platform/headless/HeadlessPlatform.h"

#include <algorithm>

namespace kc {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years run from March, which puts the leap day last: 1970-01-01 becomes year 1969, era 4, yoe
  // 369, doy 306, doe 135080, and the result is 0.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1 and yoe 399, so yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March: 0 is March and 10 is January, which belongs to the next civil year.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

}  // namespace

// The default printer of the headless platform: keeps the bytes, and fails on request.
class CapturePort : public PrinterPort {
 public:
  explicit CapturePort(HeadlessPlatform& platform) : platform_(platform) {}
  int Write(const uint8_t* data, size_t size) override {
    // Goes byte by byte so that a failing write keeps what fitted: with a limit of 3, five bytes
    // into an empty record leave three and return the error.
    for (size_t i = 0; i < size; ++i) {
      if (platform_.printed_.size() >= platform_.printerFailAfter_)
        return platform_.printerFailError_;
      platform_.printed_.push_back(static_cast<char>(data[i]));
    }
    return 0;
  }

 private:
  HeadlessPlatform& platform_;
};

HeadlessPlatform::HeadlessPlatform() {
  SetDateTime(LocalDateTime{2026, 12, 22, 12, 0, 0, 0});
}

void HeadlessPlatform::SetDateTime(const LocalDateTime& now) {
  const int64_t days =
      DaysFromCivil(now.year, static_cast<unsigned>(now.month), static_cast<unsigned>(now.day));
  const int64_t seconds =
      days * 86400 + int64_t{now.hour} * 3600 + int64_t{now.minute} * 60 + now.second;
  // Express the base as the wall clock at virtual time 0.
  const int64_t totalHundredths = seconds * 100 + now.hundredths - nowNs_ / 10'000'000;
  baseSeconds_ = totalHundredths / 100;
  baseHundredths_ = static_cast<int>(totalHundredths % 100);
}

LocalDateTime HeadlessPlatform::Now() {
  const int64_t hundredths = baseSeconds_ * 100 + baseHundredths_ + nowNs_ / 10'000'000;
  const int64_t seconds = hundredths / 100;
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates toward zero, so one second before 1970 gives day 0 and rest -1, which
  // becomes day -1 at 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  LocalDateTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  t.hundredths = static_cast<int>(hundredths % 100);
  return t;
}

int64_t HeadlessPlatform::MonotonicNs() {
  return nowNs_;
}

void HeadlessPlatform::Insert(Event event) {
  event.order = nextOrder_++;
  // Events at the same time keep the order in which they were scripted, because order breaks the
  // tie.
  auto pos =
      std::upper_bound(events_.begin(), events_.end(), event, [](const Event& a, const Event& b) {
        return a.atNs != b.atNs ? a.atNs < b.atNs : a.order < b.order;
      });
  lastEventNs_ = std::max(lastEventNs_, event.atNs);
  events_.insert(pos, std::move(event));
}

void HeadlessPlatform::KeyAt(int64_t ms, const KeyEvent& key) {
  Insert(Event{ms * 1'000'000, 0, key, {}});
}

int64_t HeadlessPlatform::TypeAt(int64_t ms, std::string_view text, int64_t gapMs) {
  for (const char c : text) {
    KeyAt(ms, CharKey(static_cast<uint8_t>(c)));
    ms += gapMs;
  }
  return ms;
}

void HeadlessPlatform::CallAt(int64_t ms, std::function<void()> action) {
  Insert(Event{ms * 1'000'000, 0, KeyEvent{}, std::move(action)});
}

void HeadlessPlatform::FailPrinterAfter(size_t bytesBeforeFailure, int error) {
  printerFailAfter_ = bytesBeforeFailure;
  printerFailError_ = error;
}

void HeadlessPlatform::AdvanceTo(int64_t ns) {
  while (!events_.empty() && events_.front().atNs <= ns) {
    // Taken off the queue before it runs, since an action may script further events and change
    // events_.
    Event event = std::move(events_.front());
    events_.pop_front();
    nowNs_ = std::max(nowNs_, event.atNs);
    if (event.action) {
      event.action();
    } else if (sink_ != nullptr) {
      sink_->Intercept(event.key);
    }
  }
  nowNs_ = std::max(nowNs_, ns);
  CheckSettled();
}

void HeadlessPlatform::CheckSettled() {
  // With the last event at 5 s and the default 30 s, the run is abandoned at 35 s.
  if (events_.empty() && nowNs_ >= lastEventNs_ + settleNs_) {
    abandoned_ = true;
    RaiseAttention();
  }
}

void HeadlessPlatform::WaitUntil(int64_t deadlineNs) {
  // A wake-up that came before the wait ends it at once, without moving the clock.
  if (wake_) {
    wake_ = false;
    return;
  }
  const int64_t settleAt = lastEventNs_ + settleNs_;
  int64_t target = deadlineNs;
  if (!events_.empty()) {
    target = std::min(target, events_.front().atNs);
  } else {
    // With no events left, a distant deadline is cut to the settling time, so the run still ends.
    target = std::min(target, std::max(settleAt, nowNs_));
  }
  AdvanceTo(std::max(target, nowNs_));
  wake_ = false;
}

void HeadlessPlatform::Wake() noexcept {
  wake_ = true;
}

void HeadlessPlatform::Pump() {
  AdvanceTo(nowNs_ + 1'000'000);  // a key read takes a virtual millisecond
}

void HeadlessPlatform::Present(const ConsoleSnapshot& screen) noexcept {
  last_ = screen;
  ++presents_;
  if (onPresent_) onPresent_(last_, VirtualMs());
}

std::unique_ptr<PrinterPort> HeadlessPlatform::OpenPrinter(int& error) {
  ++printerOpens_;
  if (printerFactory_) return printerFactory_(error);
  error = 0;
  return std::make_unique<CapturePort>(*this);
}

StopRequest HeadlessPlatform::StopRequested() {
  // Checked first, so a requested close wins over an abandoned run.
  if (closeRequested_) return StopRequest::Close;
  if (abandoned_) return StopRequest::Abandon;
  return StopRequest::None;
}

}  // namespace kc
