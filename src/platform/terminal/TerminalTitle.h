// The terminal's title while a print failed: the message the window puts in its title, for five
// seconds, the user's own title saved before it on the terminal's title stack (CSI 22;0 t) and
// put back after (CSI 23;0 t). Only where the terminal has a title: a terminal description with
// an OSC status line (tsl, fsl) or a known xterm-like TERM, never the Linux console. Pure: the
// front end sends the bytes it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kc {

constexpr std::string_view kTitlePush = "\x1b[22;0t";  // the window and icon titles saved
constexpr std::string_view kTitlePop = "\x1b[23;0t";   // and put back

// How a title is set: the bytes before and after its text.
struct TitleCodes {
  std::string start;
  std::string end;
};

// The title codes for TERM and its description's tsl and fsl (null or empty when it has none),
// or nothing for a terminal without a title. Inside GNU screen (gnuScreen), which keeps no title
// stack to put the user's title back from, nothing either.
std::optional<TitleCodes> TitleCodesFor(std::string_view term, const char* tsl, const char* fsl,
                                        bool gnuScreen = false);

// The title codes of the terminal curses has taken over (its TERM and description).
std::optional<TitleCodes> CurrentTitleCodes();

// The title that says a print failed, from the error text in code page 437: each byte as the
// glyph the screens show for it, so that no byte of it acts as a control.
std::string PrintFailureTitle(std::string_view errorText);

class TerminalTitle {
 public:
  static constexpr int64_t kShowNs = 5'000'000'000;

  explicit TerminalTitle(std::optional<TitleCodes> codes) : codes_(std::move(codes)) {}

  // A print failed: the bytes that show the title (the user's saved first, unless it is already).
  std::string Show(std::string_view errorText, int64_t nowNs);
  // The bytes due by now: the user's title back once the message has stood kShowNs.
  std::string Tick(int64_t nowNs);
  // The program ends: the user's title back, if the message still stands.
  std::string Restore();
  // When Tick has something to do, or -1.
  int64_t NextDeadlineNs() const { return shown_ ? backNs_ : -1; }
  bool Shown() const { return shown_; }

 private:
  std::optional<TitleCodes> codes_;
  bool shown_ = false;
  int64_t backNs_ = 0;
};

}  // namespace kc
