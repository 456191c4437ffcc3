// The terminal as seen from inside tmux or GNU screen: they read what the program sends and
// draw it again on the terminal they run in, and pass on only what they know. tmux passes on the
// DCS "tmux;" form (ESC P tmux; ... ESC \, every ESC inside doubled) when its option
// allow-passthrough is on; so a picture reaches the terminal that draws it, and its questions
// too, though the answers then come back only after tmux's own. Pure functions: the front end
// asks tmux (TmuxFacts) and hands the answer over.
#pragma once

#include <string>
#include <string_view>

namespace kc {

struct Multiplexer {
  bool present = false;      // inside tmux or screen
  bool passthrough = false;  // tmux passes the passthrough form on
  // Where the pane's top left cell stands on the outer terminal, for a picture placed there.
  int rowOffset = 0;
  int columnOffset = 0;
  bool outerSixel = false;  // tmux found that the outer terminal draws sixel
};

// Whether the program runs inside tmux or screen: $TMUX or $STY set, or TERM starting with
// "tmux" or "screen" (either may be null).
bool InsideMultiplexer(const char* tmux, const char* sty, const char* term);

// The tmux format that TmuxFacts reads back: allow-passthrough, the pane's place in its window,
// the status line and where it stands, and the features tmux found in the outer terminal.
constexpr std::string_view kTmuxFactsFormat =
    "#{allow-passthrough}\t#{pane_top}\t#{pane_left}\t#{status}\t#{status-position}\t"
    "#{client_termfeatures}";

// Reads tmux's answer to kTmuxFactsFormat into `into` (present stays as it is). An empty or
// malformed answer (an old tmux, no tmux) leaves passthrough off.
void ReadTmuxFacts(std::string_view answer, Multiplexer& into);

// The bytes in tmux's passthrough form.
std::string TmuxPassthrough(std::string_view bytes);

}  // namespace kc
