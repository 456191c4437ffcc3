// A key script: what a person does at the keyboard, at virtual times, and the moment at which the
// picture of the screen is taken. One command a line; '#' starts a comment line.
//
//   date 2026-12-22 11:59:58   the local date and time when the program starts
//   500 key F3                 a key at 500 ms: F1..F12, Enter, Esc, Tab, Backspace, Ins, Del,
//                              Home, End, Left, Right, Up, Down, PageUp, PageDown
//   900 type Lemon tart        the rest of the line typed, one key every 20 ms
//   4000 shot                  the picture is the screen as it stands at 4000 ms
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ConsoleSnapshot.h"
#include "platform/KeyEvent.h"
#include "platform/Platform.h"

namespace kc::pictures {

struct KeyScript {
  struct Press {
    int64_t atMs = 0;
    bool typed = false;  // text typed from atMs on, else one key
    KeyEvent key;
    std::string text;
  };
  LocalDateTime start{2026, 12, 22, 12, 0, 0, 0};
  std::vector<Press> presses;
  int64_t shotMs = -1;
};

// Reads a script. Returns the empty text on success, else "line N: what is wrong".
std::string ParseKeyScript(std::string_view text, KeyScript& script);

// Runs the whole program on the headless platform with the menu file of `directory`, pressing the
// script's keys, and gives the screen at the script's shot. Returns the empty text on success.
std::string RunKeyScript(const KeyScript& script, const std::string& directory,
                         ConsoleSnapshot& shot);

}  // namespace kc::pictures
