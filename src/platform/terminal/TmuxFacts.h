// What tmux says about the pane the program runs in, asked through tmux's own command line (the
// client finds its server through $TMUX), so that nothing goes to the terminal.
#pragma once

#include "platform/terminal/graphics/Multiplexer.h"

namespace kc {

// Whether the program runs inside tmux or screen, from the environment; inside tmux also
// whether tmux passes pictures on and where the pane stands (ReadTmuxFacts). A tmux that cannot
// be asked, or answers late, counts as one that passes nothing on.
Multiplexer AskMultiplexer();

}  // namespace kc
