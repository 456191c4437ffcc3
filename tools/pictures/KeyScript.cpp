/*
 * Turns a key script into one captured screen of the program. ParseKeyScript reads the lines into
 * a start time, timed presses and the time of the shot; RunKeyScript schedules these on a headless
 * platform, runs the program and copies the screen when the shot is due. Both return an empty
 * string on success and an error message otherwise.
 */
#include "tools/pictures/KeyScript.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <utility>

#include "app/Program.h"
#include "platform/headless/HeadlessPlatform.h"
#include "screens/Screens.h"

namespace kc::pictures {

namespace {

// The parser uses this to work out when typed text ends, the run to space its characters. Both
// need the same value, or a later key could land inside the text.
constexpr int64_t kTypingGapMs = 20;

struct NamedKey {
  std::string_view name;
  KeyEvent key;
};

// The size must match the entries: a spare element would have an empty name, and a key line
// without a name would match it.
constexpr std::array<NamedKey, 15> kNamedKeys = {{
    {"Enter", CharKey(13)},
    {"Esc", CharKey(27)},
    {"Tab", CharKey(9)},
    {"Backspace", CharKey(8)},
    {"Ins", ExtendedKey(scan::kInsert)},
    {"Del", ExtendedKey(scan::kDelete)},
    {"Home", ExtendedKey(scan::kHome)},
    {"End", ExtendedKey(scan::kEnd)},
    {"Left", ExtendedKey(scan::kLeft)},
    {"Right", ExtendedKey(scan::kRight)},
    {"Up", ExtendedKey(scan::kUp)},
    {"Down", ExtendedKey(scan::kDown)},
    {"PageUp", ExtendedKey(scan::kPageUp)},
    {"PageDown", ExtendedKey(scan::kPageDown)},
    {"Space", CharKey(' ')},
}};

bool KeyNamed(std::string_view name, KeyEvent& key) {
  if (name.size() >= 2 && name[0] == 'F') {
    int n = 0;
    const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    // The whole rest of the name must be a number from 1 to 12. F13 or F1x falls through to the
    // table, finds nothing there and is refused.
    if (ec == std::errc() && end == name.data() + name.size() && n >= 1 && n <= 12) {
      key = FunctionKey(n);
      return true;
    }
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == name) {
      key = named.key;
      return true;
    }
  }
  return false;
}

// Splits off the first word of `rest` (words are separated by single spaces).
std::string_view NextWord(std::string_view& rest) {
  const size_t space = rest.find(' ');
  const std::string_view word = rest.substr(0, space);
  // Without a space the rest must be emptied explicitly: npos + 1 wraps to 0, and the same word
  // would come back again.
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return word;
}

bool ParseDate(std::string_view text, LocalDateTime& when) {
  // sscanf needs a terminated string, hence the copy. The %c at the end catches text after the
  // seconds: it would make the count 7, and only 6 passes.
  const std::string s(text);
  char tail = 0;
  return std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &when.year, &when.month, &when.day,
                     &when.hour, &when.minute, &when.second, &tail) == 6 &&
         when.month >= 1 && when.month <= 12 && when.day >= 1 && when.day <= 31 && when.hour >= 0 &&
         when.hour <= 23 && when.minute >= 0 && when.minute <= 59 && when.second >= 0 &&
         when.second <= 59;
}

}  // namespace

std::string ParseKeyScript(std::string_view text, KeyScript& script) {
  script = KeyScript{};
  int lineNumber = 0;
  int64_t lastMs = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";

    std::string_view rest = line;
    const std::string_view first = NextWord(rest);
    if (first == "date") {
      if (!ParseDate(rest, script.start)) return where + "expected date YYYY-MM-DD HH:MM:SS";
      continue;
    }
    int64_t ms = 0;
    const auto [msEnd, ec] = std::from_chars(first.data(), first.data() + first.size(), ms);
    if (ec != std::errc() || msEnd != first.data() + first.size() || ms < 0) {
      return where + "expected a time in milliseconds or 'date', not '" + std::string(first) + "'";
    }
    if (ms < lastMs) return where + "times must not go backwards";
    lastMs = ms;
    const std::string_view command = NextWord(rest);
    KeyScript::Press press;
    press.atMs = ms;
    if (command == "key") {
      if (!KeyNamed(rest, press.key)) return where + "unknown key '" + std::string(rest) + "'";
      script.presses.push_back(press);
    } else if (command == "type") {
      if (rest.empty()) return where + "nothing to type";
      press.typed = true;
      press.text = std::string(rest);
      script.presses.push_back(press);
      // Moves the earliest time for the next line to the end of the typing: six characters at 100
      // ms give 100 + 6 * 20 = 220, so a key at 150 is refused and one at 220 accepted.
      lastMs = ms + static_cast<int64_t>(rest.size()) * kTypingGapMs;
    } else if (command == "shot" && rest.empty()) {
      // A negative time means that no shot has been read yet.
      if (script.shotMs >= 0) return where + "a script takes one shot";
      script.shotMs = ms;
    } else {
      return where + "expected key NAME, type TEXT or shot";
    }
  }
  if (script.shotMs < 0) return "the script has no shot";
  return {};
}

std::string RunKeyScript(const KeyScript& script, const std::string& directory,
                         ConsoleSnapshot& shot) {
  HeadlessPlatform platform;
  platform.SetDateTime(script.start);
  for (const KeyScript::Press& press : script.presses) {
    if (press.typed) {
      platform.TypeAt(press.atMs, press.text, kTypingGapMs);
    } else {
      platform.KeyAt(press.atMs, press.key);
    }
  }
  bool taken = false;
  // The callback writes shot and taken by reference during Run, so both must outlive it. If the
  // program ends earlier, taken stays false and the run is reported as failed.
  platform.CallAt(script.shotMs, [&] {
    shot = platform.LastScreen();
    taken = true;
  });
  // Once the picture is taken nothing more is wanted from the run.
  platform.SetSettleMs(1);
  Program program(platform, RunScreenStep, directory);
  const RunResult result = program.Run();
  if (!taken) {
    return result.how == RunResult::End::Fatal
               ? "the program ended before the shot: " + result.fatalText
               : "the program ended before the shot";
  }
  return {};
}

}  // namespace kc::pictures
