#include "platform/terminal/TerminalTitle.h"

#include <array>

#include "core/CodePage.h"

namespace kc {
namespace {

// The window's title, as the window front end has it.
constexpr std::string_view kProgramTitle = "Kelvorath Cooking";
// Longer titles are cut: no title bar shows more.
constexpr size_t kLongestErrorText = 200;

// Terminal types that take the xterm title sequence and keep a title stack ("screen" for tmux,
// whose default TERM it was).
constexpr std::array<std::string_view, 16> kTitledTerms = {
    "xterm", "rxvt",  "urxvt",   "tmux",    "screen", "vte",   "gnome", "konsole",
    "foot",  "kitty", "wezterm", "ghostty", "mlterm", "putty", "st",    "alacritty"};

bool HasTitlePrefix(std::string_view term) {
  for (const std::string_view known : kTitledTerms) {
    if (term.substr(0, known.size()) != known) continue;
    // "st" alone or "st-256color", not "sterm"; the others may go on freely ("xterm-kitty").
    if (known != "st" || term.size() == 2 || term[2] == '-') return true;
  }
  return false;
}

}  // namespace

std::optional<TitleCodes> TitleCodesFor(std::string_view term, const char* tsl, const char* fsl,
                                        bool gnuScreen) {
  if (gnuScreen || term.empty() || term.substr(0, 5) == "linux") return std::nullopt;
  // A status line that is an operating system command (OSC 0 or 2) is the title; others (a
  // status line drawn on the screen with cursor movement) are not.
  const std::string_view to = tsl != nullptr ? tsl : "";
  const std::string_view from = fsl != nullptr ? fsl : "";
  if ((to == "\x1b]0;" || to == "\x1b]2;") && (from == "\x07" || from == "\x1b\\")) {
    return TitleCodes{std::string(to), std::string(from)};
  }
  if (HasTitlePrefix(term)) return TitleCodes{"\x1b]2;", "\x07"};
  return std::nullopt;
}

std::string PrintFailureTitle(std::string_view errorText) {
  // The glyphs of the code page are printable characters (1 is a smiling face, 27 an arrow).
  const std::string text = Cp437ToUtf8(errorText.substr(0, kLongestErrorText));
  return std::string(kProgramTitle) + ": not printed: " + text;
}

std::string TerminalTitle::Show(std::string_view errorText, int64_t nowNs) {
  if (!codes_) return {};
  std::string out;
  if (!shown_) out += kTitlePush;
  out += codes_->start + PrintFailureTitle(errorText) + codes_->end;
  shown_ = true;
  backNs_ = nowNs + kShowNs;
  return out;
}

std::string TerminalTitle::Tick(int64_t nowNs) {
  if (!shown_ || nowNs < backNs_) return {};
  return Restore();
}

std::string TerminalTitle::Restore() {
  if (!shown_) return {};
  shown_ = false;
  return std::string(kTitlePop);
}

}  // namespace kc
