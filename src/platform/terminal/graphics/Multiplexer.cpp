/*
 * Works out from the environment whether a multiplexer is in between, reads tmux's one-line answer
 * about its pane, and wraps bytes for the terminal outside it. The answer is six fields parted by
 * tabs; anything malformed in the first three leaves the multiplexer marked as passing nothing on.
 */
#include "platform/terminal/graphics/Multiplexer.h"

#include <charconv>
#include <vector>

#include "core/ControlCodes.h"

namespace kc {
namespace {

// Line ends are cut but tabs are not, so an empty last field still counts. An empty text gives one
// empty field, not none.
std::vector<std::string_view> Fields(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t tab = text.find('\t', start);
    out.push_back(text.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return out;
    start = tab + 1;
  }
}

// The whole text must be a number: "12x", "" and "-1" are all refused.
bool Number(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

bool StartsWith(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).substr(0, prefix.size()) == prefix;
}

}  // namespace

bool InsideMultiplexer(const char* tmux, const char* sty, const char* term) {
  return (tmux != nullptr && *tmux != '\0') || (sty != nullptr && *sty != '\0') ||
         StartsWith(term, "tmux") || StartsWith(term, "screen");
}

void ReadTmuxFacts(std::string_view answer, Multiplexer& into) {
  // Cleared first, so that each early return leaves the closed state and no offsets from before.
  into.passthrough = false;
  into.rowOffset = into.columnOffset = 0;
  into.outerSixel = false;
  const std::vector<std::string_view> f = Fields(answer);
  if (f.size() != 6) return;
  // A flag before tmux 3.4 ("1"), a choice from then on ("on", "all").
  const std::string_view allow = f[0];
  int top = 0, left = 0;
  if ((allow != "1" && allow != "on" && allow != "all") || !Number(f[1], top) ||
      !Number(f[2], left)) {
    return;
  }
  into.passthrough = true;
  // A status line at the top pushes the window down by its lines ("on" is one, "2" to "5" more).
  int statusLines = 0;
  if (f[3] == "on") {
    statusLines = 1;
  } else if (!Number(f[3], statusLines)) {
    statusLines = 0;
  }
  // With the pane's top at 5 and a status of "2" at the top, the offset is 7; at the bottom it
  // stays 5.
  into.rowOffset = top + (f[4] == "top" ? statusLines : 0);
  into.columnOffset = left;
  const std::string_view features = f[5];
  size_t start = 0;
  // Whole names are compared, so a longer name containing "sixel" does not match. After the last
  // one, start lies past the end and stops the loop.
  while (start <= features.size()) {
    const size_t comma = std::min(features.find(',', start), features.size());
    if (features.substr(start, comma - start) == "sixel") into.outerSixel = true;
    start = comma + 1;
  }
}

std::string TmuxPassthrough(std::string_view bytes) {
  std::string out = "\x1bPtmux;";
  out.reserve(bytes.size() + 16);
  for (const char c : bytes) {
    // Each ESC inside is doubled, or tmux would take it for the start of the closing ESC \.
    if (c == static_cast<char>(ctl::kEscape)) out += c;
    out += c;
  }
  out += "\x1b\\";
  return out;
}

}  // namespace kc
