// The steps that a GoToJump (app/Jumps.h) and the key-trap handlers lead to.
#pragma once

#include <cstdint>

namespace kc {

enum class Step : uint8_t {
  None,
  StartUp,         // program entry, and the target of every restart
  StartUpHandler,  // the error trap's handler: close files, graphics mode, main screen
  MainScreen,
  QuitHandler,  // F8
  MenuEntry,    // F3 from the main screen; "Another Entry"
  SavePrompt,
  TitleList,        // F1
  MenuView,         // falls out of the title list
  ViewKeyBar,       // the top of the view key bar, where the print handlers return
  PrintHandler,     // F3 on the menu view
  FormFeedHandler,  // F6
  ExitHandler,      // F9
  AboutScreen,      // F11
};

const char* StepName(Step step);

}  // namespace kc
