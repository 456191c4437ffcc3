// Every program-wide value in one object. A restart assigns a fresh default object, so every
// number is 0 and every text empty again.
#pragma once

#include <string>

#include "app/Step.h"
#include "menufile/TitleIndex.h"

namespace kc {

struct ErrorTrap {
  Step handler = Step::None;  // none, the start-up handler, or the save's handler
  bool inHandler = false;     // set from taking an error until its handler continues at a step
  int errorNumber = 0;
};

struct ProgramState {
  // Set by start-up.
  std::string menuFileName;
  std::string heading;
  float headingColumn = 0;
  TitleIndex titles;  // the title index, 1..menuCount
  // Counts and reference numbers are double: real numbers compared exactly, as the screens
  // compare them (a typed 2.5 is no menu's number), and whole numbers exact far beyond the
  // 16,777,216 where a float stops counting.
  double menuCount = 0;

  // Set by the main screen.
  float statusRow = 0;
  std::string blankLine;
  float keypadX1[3] = {0, 0, 0};
  float keypadX2[3] = {0, 0, 0};

  // Menu entry and save prompt.
  std::string newTitle;
  TextArray procedureLines;
  double entryCount = 0;
  float choice = 0;

  // Title list, menu view and printing.
  double listPosition = 0;
  double referenceNumber = 0;
  std::string shownTitle;
  double shownLineCount = 0;
  // The procedure line on row 7 while the view pages through a menu longer than its rows; 0 when
  // every line fits.
  double shownFirstLine = 0;

  // What PollKey returned last; every key loop writes it.
  std::string lastKey;

  ErrorTrap errorTrap;
};

}  // namespace kc
