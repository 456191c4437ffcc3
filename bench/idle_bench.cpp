// The main screen sitting idle on the system clock, with no front end drawing: the processor time
// it takes over 10 seconds, how late the shown clock text changes after the time text does, and
// how soon a key press is noticed.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Program.h"
#include "platform/RealPlatform.h"
#include "screens/Screens.h"

namespace {

// The real clocks and waiting of a front end, with a hook in place of drawing and no bell.
class IdlePlatform : public kc::RealPlatform {
 public:
  IdlePlatform() : RealPlatform(kc::FrontEndOptions{}) {}
  void OnPresent(std::function<void(const kc::Screen&)> hook) { onPresent_ = std::move(hook); }
  void Present(const kc::Screen& screen) noexcept override {
    if (onPresent_) onPresent_(screen);
  }
  void Bell() noexcept override {}

 private:
  std::function<void(const kc::Screen&)> onPresent_;
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How far past the half second (where the rounded time text changes) the wall clock is, in ms.
double MsPastHalfSecond() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const double ms = static_cast<double>(ts.tv_nsec) / 1e6;
  return ms >= 500 ? ms - 500 : ms + 500;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/kelvcook-idle-XXXXXX";
  const std::string dir = mkdtemp(pattern);

  IdlePlatform platform;
  std::mutex mutex;
  std::string lastClock;
  std::vector<double> clockLagMs;
  std::atomic<int64_t> textModeAtNs{-1};
  std::atomic<bool> measuring{false};  // the first drawing of the clock is no change of time
  platform.OnPresent([&](const kc::Screen& s) {
    if (s.mode == kc::DisplayMode::Text) {
      int64_t expected = -1;
      textModeAtNs.compare_exchange_strong(expected, SteadyNs());
      return;
    }
    std::string clock;
    for (int c = 38; c <= 48; ++c) clock.push_back(static_cast<char>(s.At(8, c).ch));
    std::lock_guard<std::mutex> lock(mutex);
    if (measuring.load() && clock != lastClock && !lastClock.empty() && clock[0] != ' ')
      clockLagMs.push_back(MsPastHalfSecond());
    lastClock = clock;
  });

  kc::Program program(platform, kc::RunScreenStep, dir);
  std::thread programThread([&] { program.Run(); });
  std::this_thread::sleep_for(std::chrono::seconds(1));

  measuring = true;
  const double cpu0 = CpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double cpu = CpuSeconds() - cpu0;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();

  // A key press: F1 is armed, so the title list's switch to the text mode shows it was taken.
  const int64_t pressedAt = SteadyNs();
  platform.DeliverKey(kc::FunctionKey(1));
  while (textModeAtNs.load() < 0 && SteadyNs() - pressedAt < 2'000'000'000)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double keyMs = static_cast<double>(textModeAtNs.load() - pressedAt) / 1e6;

  platform.RequestClose();
  programThread.join();
  std::filesystem::remove_all(dir);

  std::lock_guard<std::mutex> lock(mutex);
  const double worstLag =
      clockLagMs.empty() ? -1 : *std::max_element(clockLagMs.begin(), clockLagMs.end());
  double meanLag = 0;
  for (double l : clockLagMs) meanLag += l;
  if (!clockLagMs.empty()) meanLag /= static_cast<double>(clockLagMs.size());
  std::printf(
      "idle main screen: %.3f s of processor time in %.2f s = %.3f%% of one core (goal < 1%%)\n",
      cpu, wall, 100.0 * cpu / wall);
  std::printf(
      "clock changes seen: %zu, lag after the time text changed: mean %.2f ms, worst %.2f ms (goal "
      "< 20 ms)\n",
      clockLagMs.size(), meanLag, worstLag);
  std::printf("key press to the next screen: %.2f ms (goal < 20 ms)\n", keyMs);
  const bool ok =
      100.0 * cpu / wall < 1.0 && worstLag >= 0 && worstLag < 20 && keyMs >= 0 && keyMs < 20;
  std::printf("%s\n", ok ? "all goals met" : "GOAL MISSED");
  return ok ? 0 : 1;
}
