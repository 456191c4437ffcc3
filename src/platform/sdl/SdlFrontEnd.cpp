#include "platform/sdl/SdlFrontEnd.h"

#include <SDL.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/frontend/FramePacer.h"
#include "platform/frontend/Scaler.h"
#include "platform/frontend/StopSignals.h"
#include "platform/frontend/TextKeys.h"
#include "platform/sdl/FrameComposer.h"
#include "platform/sdl/PsfFont.h"
#include "platform/sdl/SdlKeys.h"
#include "platform/sdl/SdlPlatform.h"

namespace kc {

namespace {

constexpr const char* kWindowTitle = "Kelvorath Cooking";
// The picture is shown with the shape of a 4:3 monitor: 640x350 stretched to 640x480 at 1x.
constexpr int kShownWidth = 640;
constexpr int kShownHeight = 480;
constexpr int64_t kBlinkHalfPeriodNs = 250'000'000;  // about 2 Hz
constexpr int64_t kFrameNs = 16'000'000;
// Longest sleep of the window thread with nothing to do: everything that needs it (a snapshot,
// the bell, the program's end, the window's events) wakes it anyway.
constexpr int kIdleWaitMs = 60'000;
// How long the title says that a print failed.
constexpr int64_t kPrintFailureTitleNs = 5'000'000'000;

bool HasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// SDL falls back to drivers that show nothing when there is no desktop; the window front end
// must not run on them.
bool InvisibleDriver(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0;
}

// Starts SDL's video; returns the empty text or why it cannot be had.
std::string StartVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    const bool x11 = HasEnv("DISPLAY");
    const bool wayland = HasEnv("WAYLAND_DISPLAY");
    if (!x11 && !wayland && !HasEnv("SDL_VIDEODRIVER")) {
      return "no desktop to open a window on; set DISPLAY or WAYLAND_DISPLAY";
    }
    // Only X: SDL need not try Wayland first (which complains on standard error).
    if (x11 && !wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return std::string("cannot open a window: ") + SDL_GetError();
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (InvisibleDriver(driver)) {
    std::string why = std::string("no desktop to open a window on (SDL video driver '") +
                      (driver ? driver : "none") + "'); set DISPLAY or WAYLAND_DISPLAY";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return why;
  }
  return {};
}

// A short tone through SDL audio, opened at the first bell. Without a sound device the bell is
// silent.
class BellSound {
 public:
  BellSound() = default;
  BellSound(const BellSound&) = delete;
  BellSound& operator=(const BellSound&) = delete;
  ~BellSound() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void Ring() {
    if (!Open()) return;
    // A bell already sounding is not queued again behind itself.
    if (SDL_GetQueuedAudioSize(device_) > tone_.size() * sizeof(int16_t) / 2) return;
    SDL_QueueAudio(device_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(int16_t)));
  }

 private:
  bool Open() {
    if (device_ != 0) return true;
    if (tried_) return false;
    tried_ = true;
    // The sound servers first; ALSA only with a sound card, since without one it writes its
    // complaints to standard error.
    if (!HasEnv("SDL_AUDIODRIVER")) {
      struct stat st {};
      const bool soundCard = ::stat("/dev/snd", &st) == 0;
      SDL_SetHint(SDL_HINT_AUDIODRIVER,
                  soundCard ? "pipewire,pulseaudio,alsa" : "pipewire,pulseaudio");
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    started_ = true;
    SDL_AudioSpec want{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    // 800 Hz for a fifth of a second, a square wave with short ramps against clicks.
    const int samples = want.freq / 5;
    const int ramp = want.freq / 200;
    tone_.resize(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
      const bool high = (i * 800 * 2 / want.freq) % 2 == 0;
      const int edge = std::min({i, samples - 1 - i, ramp});
      tone_[static_cast<size_t>(i)] = static_cast<int16_t>((high ? 4000 : -4000) * edge / ramp);
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  bool tried_ = false;
  bool started_ = false;
  SDL_AudioDeviceID device_ = 0;
  std::vector<int16_t> tone_;
};

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// The window and its surface. The picture is composed and scaled by the program's own code into
// the window's surface, and only the part that changed is sent to the display: no renderer, so
// no OpenGL and none of the threads and memory of a software rasteriser.
class Window {
 public:
  std::string Open() {
    // The surface is memory shared with the X server. Without this hint SDL would first start
    // OpenGL in a window of its own only to see whose driver it is.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Rect usable{0, 0, kShownWidth, kShownHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const int scale = std::max(1, std::min(usable.w / kShownWidth, usable.h / kShownHeight));
    window_.reset(SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kShownWidth * scale, kShownHeight * scale,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN));
    if (!window_) return std::string("cannot open a window: ") + SDL_GetError();
    SDL_SetWindowMinimumSize(window_.get(), kShownWidth / 4, kShownHeight / 4);
    SDL_ShowWindow(window_.get());
    // Black until the program draws its first screen.
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) return std::string("cannot draw in the window: ") + SDL_GetError();
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window_.get());
    return {};
  }

  // Draws the cells of `region`, or all of the window (the bars included) when it is empty.
  void Draw(const ConsoleSnapshot& screen, const Cp437Font& font, BlinkPhase phase,
            std::optional<CellRect> region) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) return;
    // The largest 4:3 rectangle in the window, centred, black bars around it.
    const PixelRect shown = FitShape(surface->w, surface->h, kShownWidth, kShownHeight);
    if (shown != shown_) region.reset();  // a new size: everything is drawn anew
    shown_ = shown;
    ComposeFrame(screen, font, phase, frame_.data(), kPixelWidth, region.value_or(kAllCells));

    PixelRect target{0, 0, shown.width, shown.height};  // within the shown picture
    if (region) {
      const PixelRect cells{region->left * kCellWidth, region->top * kCellHeight,
                            (region->right - region->left + 1) * kCellWidth,
                            (region->bottom - region->top + 1) * kCellHeight};
      target = scaler_.TargetPixelsOf(cells, kPixelWidth, kPixelHeight, shown.width, shown.height);
      if (target.width == 0 || target.height == 0) return;
    }
    // Straight into the surface when its pixels are 32-bit xRGB, as the picture's are; else into
    // a copy of the window in that format, which SDL converts on the way.
    const Uint32 format = surface->format->format;
    const bool direct = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    SDL_Surface* into = surface;
    if (!direct) {
      if (!staging_ || staging_->w != surface->w || staging_->h != surface->h) {
        staging_.reset(SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32,
                                                      SDL_PIXELFORMAT_ARGB8888));
        if (!staging_) return;
      }
      into = staging_.get();
    }
    if (SDL_MUSTLOCK(into) && SDL_LockSurface(into) != 0) return;
    if (!region) SDL_FillRect(into, nullptr, SDL_MapRGB(into->format, 0, 0, 0));
    const int pitch = into->pitch / static_cast<int>(sizeof(uint32_t));
    uint32_t* origin =
        static_cast<uint32_t*>(into->pixels) + static_cast<ptrdiff_t>(shown.y) * pitch + shown.x;
    scaler_.ScaleRegion(frame_.data(), kPixelWidth, kPixelHeight, kPixelWidth, origin, shown.width,
                        shown.height, pitch, target);
    if (SDL_MUSTLOCK(into)) SDL_UnlockSurface(into);
    SDL_Rect changed{0, 0, surface->w, surface->h};
    if (region)
      changed = SDL_Rect{shown.x + target.x, shown.y + target.y, target.width, target.height};
    if (!direct) {
      SDL_Rect onto = changed;
      SDL_BlitSurface(into, &changed, surface, &onto);
    }
    SDL_UpdateWindowSurfaceRects(window_.get(), &changed, 1);
  }

  void SetTitle(const std::string& title) { SDL_SetWindowTitle(window_.get(), title.c_str()); }

  void ToggleFullScreen() {
    const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

 private:
  std::unique_ptr<SDL_Window, SdlDeleter> window_;
  std::unique_ptr<SDL_Surface, SdlDeleter> staging_;
  PixelRect shown_;
  PictureScaler scaler_;
  // The 640x350 picture before it is scaled, kept from frame to frame.
  std::vector<uint32_t> frame_ =
      std::vector<uint32_t>(static_cast<size_t>(kPixelWidth) * kPixelHeight);
};

// The window thread's loop: events to keys, snapshots to frames, blinking, the bell.
class WindowLoop {
 public:
  WindowLoop(SdlPlatform& platform, Window& window, const Cp437Font& font, Uint32 wakeEvent,
             Uint32 doneEvent)
      : platform_(platform),
        window_(window),
        font_(font),
        wakeEvent_(wakeEvent),
        doneEvent_(doneEvent) {}

  // Runs until the program thread reports its end.
  void Run(const std::atomic<bool>& programDone) noexcept {
    const Uint64 start = SDL_GetTicks64();
    const auto nowNs = [start] {
      return static_cast<int64_t>(SDL_GetTicks64() - start) * 1'000'000;
    };
    while (!programDone.load(std::memory_order_acquire)) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, WaitMs(nowNs()))) {
        Handle(event);
        while (SDL_PollEvent(&event)) Handle(event);
      }
      for (int n = platform_.HandOver().TakeBells(); n > 0; --n) bell_.Ring();
      UpdateTitle(nowNs());
      MaybeDraw(nowNs());
    }
  }

 private:
  void Handle(const SDL_Event& event) {
    if (event.type == wakeEvent_ || event.type == doneEvent_) return;  // looked at after the batch
    switch (event.type) {
      case SDL_QUIT:
        platform_.RequestClose();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          pacer_.RedrawNeeded();
          redrawAll_ = true;
        }
        break;
      case SDL_KEYDOWN:
        KeyDown(event.key);
        break;
      case SDL_TEXTINPUT:
        if (TextInputIsKey(static_cast<uint16_t>(SDL_GetModState()))) {
          keys_.clear();
          AppendTypedText(event.text.text, keys_, textScan_);
          for (const KeyEvent& key : keys_) platform_.DeliverKey(key);
        }
        textScan_ = 0;
        break;
      case SDL_MOUSEBUTTONDOWN:
        // The middle button pastes the primary selection, as X programs do.
        if (event.button.button == SDL_BUTTON_MIDDLE) {
#if SDL_VERSION_ATLEAST(2, 26, 0)
          if (SDL_HasPrimarySelectionText() == SDL_TRUE) Paste(SDL_GetPrimarySelectionText());
#endif
        }
        break;
      default:
        break;
    }
  }

  void KeyDown(const SDL_KeyboardEvent& key) {
    const SDL_Scancode sc = key.keysym.scancode;
    const uint16_t mod = key.keysym.mod;
    if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT) != 0) {
      if (!key.repeat) window_.ToggleFullScreen();
      return;
    }
    // Ctrl+Shift+V pastes the clipboard, as in the terminal emulators; it is no key.
    if (sc == SDL_SCANCODE_V && (mod & KMOD_CTRL) != 0 && (mod & KMOD_SHIFT) != 0 &&
        (mod & KMOD_ALT) == 0) {
      if (!key.repeat && SDL_HasClipboardText() == SDL_TRUE) Paste(SDL_GetClipboardText());
      return;
    }
    // The text of a printable key follows this key-down and takes its scan code along.
    textScan_ = PcScanCode(sc);
    const std::optional<KeyEvent> event = MapKeyDown(sc, key.keysym.sym, mod);
    if (!event) return;
    // Holding Shift, Ctrl or Alt repeats nothing.
    if (key.repeat && event->kind == KeyEvent::Kind::ModifierOnly) return;
    platform_.DeliverKey(*event);
  }

  // Delivers a text from SDL as pasted keys (only a line input takes them) and frees it.
  void Paste(char* text) {
    if (text == nullptr) return;
    keys_.clear();
    AppendPastedKeys(text, keys_);
    SDL_free(text);
    for (const KeyEvent& key : keys_) platform_.DeliverKey(key);
  }

  // Until the pacer's next deadline, but at most kIdleWaitMs, in milliseconds rounded up.
  int WaitMs(int64_t nowNs) const {
    int64_t wakeNs = pacer_.NextWakeNs(nowNs);
    // The title that says a print failed is put back on time.
    if (titleBackNs_ != 0 && (wakeNs == FramePacer::kNever || titleBackNs_ < wakeNs)) {
      wakeNs = std::max(titleBackNs_, nowNs);
    }
    if (wakeNs == FramePacer::kNever) return kIdleWaitMs;
    const int64_t ms = (wakeNs - nowNs + 999'999) / 1'000'000;
    return static_cast<int>(std::min<int64_t>(ms, kIdleWaitMs));
  }

  // A failed print is said in the title for a few seconds; the screens stay as they are.
  void UpdateTitle(int64_t nowNs) {
    if (const std::optional<std::string> failure = platform_.TakePrintFailure()) {
      window_.SetTitle(std::string(kWindowTitle) + ": not printed: " + *failure);
      titleBackNs_ = nowNs + kPrintFailureTitleNs;
    } else if (titleBackNs_ != 0 && nowNs >= titleBackNs_) {
      window_.SetTitle(kWindowTitle);
      titleBackNs_ = 0;
    }
  }

  void MaybeDraw(int64_t nowNs) {
    SnapshotHandOver& handOver = platform_.HandOver();
    // Settled first: a snapshot presented before the program settled is taken below.
    if (handOver.TakeSettled()) pacer_.Settled();
    // A snapshot presented after this point posts a fresh wake-up.
    handOver.WakeTaken();
    if (handOver.Take(latest_)) {
      pacer_.Snapshot(!haveDrawn_ || !SamePicture(latest_, drawn_), NeedsBlinking(latest_));
    }
    if (!pacer_.DrawDue(nowNs)) return;
    const bool blinkOn = pacer_.BlinkOn(nowNs);
    const BlinkPhase phase{blinkOn, blinkOn};
    // Only the cells that changed since the last frame, unless the window lost its picture.
    if (!haveDrawn_ || redrawAll_) {
      window_.Draw(latest_, font_, phase, std::nullopt);
    } else if (const auto changed = ChangedCells(drawn_, drawnPhase_, latest_, phase)) {
      window_.Draw(latest_, font_, phase, changed);
    }
    drawn_ = latest_;
    drawnPhase_ = phase;
    haveDrawn_ = true;
    redrawAll_ = false;
    pacer_.Drawn(nowNs);
  }

  SdlPlatform& platform_;
  Window& window_;
  const Cp437Font& font_;
  Uint32 wakeEvent_;
  Uint32 doneEvent_;
  BellSound bell_;

  FramePacer pacer_{kFrameNs, kBlinkHalfPeriodNs};
  ConsoleSnapshot latest_;
  ConsoleSnapshot drawn_;
  BlinkPhase drawnPhase_;
  bool haveDrawn_ = false;
  bool redrawAll_ = false;   // exposed or resized: the whole window is drawn
  int64_t titleBackNs_ = 0;  // when the title says only the program's name again; 0: it does

  uint8_t textScan_ = 0;
  std::vector<KeyEvent> keys_;  // the keys of one text input or paste
};

}  // namespace

bool StartDesktopVideo() {
  if (!HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY")) return false;
  return StartVideo().empty();
}

int RunWindow(const ProgramMain& programMain, const FrontEndOptions& options) {
  // SDL ends on every way out, also when StartDesktopVideo started its video beforehand.
  struct SdlEnd {
    SdlEnd() = default;
    SdlEnd(const SdlEnd&) = delete;
    SdlEnd& operator=(const SdlEnd&) = delete;
    ~SdlEnd() { SDL_Quit(); }
  } const sdlEnd;
  auto font = std::make_unique<Cp437Font>();
  if (std::string e = LoadCp437Font(kConsoleFontDir, *font); !e.empty()) {
    std::fprintf(stderr, "kelvcook: %s\n", e.c_str());
    return 255;
  }
  if (std::string e = StartVideo(); !e.empty()) {
    std::fprintf(stderr, "kelvcook: %s\n", e.c_str());
    return 255;
  }
  const Uint32 firstEvent = SDL_RegisterEvents(2);
  if (firstEvent == static_cast<Uint32>(-1)) {
    std::fprintf(stderr, "kelvcook: %s\n", SDL_GetError());
    return 255;
  }
  const Uint32 wakeEvent = firstEvent;
  const Uint32 doneEvent = firstEvent + 1;

  int status = 255;
  {
    Window window;
    if (std::string e = window.Open(); !e.empty()) {
      std::fprintf(stderr, "kelvcook: %s\n", e.c_str());
      return 255;
    }
    SDL_StartTextInput();

    SdlPlatform platform(options, wakeEvent);
    // Before the program thread starts, which keeps them blocked.
    const StopSignals signals([&platform] { platform.RequestClose(); });
    std::atomic<bool> programDone{false};
    std::thread programThread([&]() noexcept {
      status = programMain(platform);
      programDone.store(true, std::memory_order_release);
      SDL_Event event{};
      event.type = doneEvent;
      SDL_PushEvent(&event);
    });

    WindowLoop(platform, window, *font, wakeEvent, doneEvent).Run(programDone);
    programThread.join();
  }
  return status;
}

}  // namespace kc
