/*
 * Judges facts gathered beforehand and lays out text, without asking the terminal anything. The
 * two functions share out the case of too few cells: TerminalShortcoming refuses a size known only
 * from the description, while a window that reports its size passes there and gets TooSmallMessage
 * when drawn.
 */
#include "platform/terminal/TerminalCheck.h"

#include "platform/ConsoleSnapshot.h"

namespace kc {

std::string TerminalShortcoming(const TerminalFacts& facts, std::string_view term) {
  const std::string which = "this terminal (TERM=" + std::string(term) + ")";
  std::string lacks;
  // The first shortcoming found is the one reported. The order counts: ReadTerminalFacts returns
  // early when there is no description, leaving the other facts at defaults that look usable.
  if (term.empty()) {
    lacks = "TERM is not set, so the terminal type is unknown";
  } else if (!facts.described) {
    lacks = which + " has no terminal description";
  } else if (facts.hardcopy || facts.generic || !facts.cursorAddressing) {
    lacks = which + " cannot move the cursor";
  } else if (facts.height <= 0 || facts.width <= 0) {
    lacks = which + " does not report its size";
  } else if (!facts.sizeReported && (facts.height < kRows || facts.width < kColumns)) {
    // A size from the description alone, which no resize changes. A window that is too small
    // gets the message that asks for a larger one.
    lacks = which + " has " + std::to_string(facts.width) + " x " + std::to_string(facts.height) +
            " characters, not 80 x 25";
  }
  if (lacks.empty()) return {};
  return "kelvcook: " + lacks +
         "; run it in a terminal with cursor addressing and at least 80 x 25 characters "
         "(xterm, tmux, screen, the Linux console) or in a window";
}

std::vector<std::string> TooSmallMessage(int width, int height) {
  const std::string text = "Kelvorath Cooking needs " + std::to_string(kColumns) + " x " +
                           std::to_string(kRows) + ", now " + std::to_string(width) + " x " +
                           std::to_string(height) + ". Please make this window larger.";
  std::vector<std::string> lines;
  // Past this test room is at least 1, so cutting a wide word always takes something off it and
  // the inner loop ends.
  if (width <= 0 || height <= 0) return lines;
  const auto room = static_cast<size_t>(width);
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t space = text.find(' ', pos);
    std::string word =
        text.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
    pos = space == std::string::npos ? text.size() : space + 1;
    while (!word.empty()) {
      // The space before the word counts too: at width 10 a line holding "needs" has 4 left,
      // enough for "80". Comparing first matters because the unsigned subtraction would wrap round
      // on a full line.
      const size_t free =
          line.empty() ? room : (line.size() + 1 < room ? room - line.size() - 1 : 0);
      if (word.size() <= free) {
        if (!line.empty()) line += ' ';
        line += word;
        word.clear();
      } else if (line.empty()) {
        lines.push_back(word.substr(0, room));  // a word wider than the terminal is cut
        word.erase(0, room);
      } else {
        // The word stays as it is for another turn, where the empty line either takes it whole or
        // cuts it.
        lines.push_back(line);
        line.clear();
      }
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (lines.size() > static_cast<size_t>(height)) lines.resize(static_cast<size_t>(height));
  return lines;
}

}  // namespace kc
