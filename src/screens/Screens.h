// The screens, one source file each. Every screen is a step of the program: it runs until it
// jumps (to another step, a restart, or an error) and never returns to its caller.
//
// The bare p.PollTraps() calls between assignments to the program state are not redundant and
// must stay where they are: each is a point at which a pressed armed key or a request to stop is
// taken, so removing or moving one changes which steps run before a key's handler takes over,
// and that order of steps is what the program does.
#pragma once

#include "app/Program.h"
#include "app/Step.h"

namespace kc {

void MainScreen(Program& p);       // MainScreen.cpp
void MenuEntryScreen(Program& p);  // MenuEntryScreen.cpp
void SavePrompt(Program& p);       // SavePrompt.cpp
void TitleList(Program& p);        // TitleList.cpp
void MenuView(Program& p);         // MenuView.cpp: the menu, then the view key bar
void ViewKeyBar(Program& p);       // MenuView.cpp: the return point of the print handlers
void PrintHandler(Program& p);     // Printing.cpp
void FormFeedHandler(Program& p);  // Printing.cpp
void ExitHandler(Program& p);      // Printing.cpp
void AboutScreen(Program& p);      // AboutScreen.cpp

// Runs the screen for a step; the dispatcher's step runner.
void RunScreenStep(Program& p, Step step);

}  // namespace kc
