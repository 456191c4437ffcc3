/*
 * Turns a menu into text for an editor and back, and splits an editor's command line into words.
 * MenuFromText cuts the edited text at line feeds, drops the empty lines at the end and passes
 * each remaining line through StoredLine, which converts it to the code page or gives the reason
 * it cannot be stored. The first line refused ends the conversion. CommandWords stands apart from
 * the two and walks its input once, character by character.
 */
#include "cli/MenuText.h"

#include <cstdint>

#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/Limits.h"

namespace kc::cli {

namespace {

// One line of the text in the code page; false with the reason (`where` names the line).
bool StoredLine(std::string_view utf8, const std::string& where, std::string& bytes, bool& quotes,
                std::string& reason) {
  for (const char c : utf8) {
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7f) {
      reason =
          where + " has a tab or another control character; a line of the menu file holds none";
      return false;
    }
  }
  const CodePageText stored = StoredText(utf8);
  if (!stored.dropped.empty()) {
    reason = where + " has " + DroppedName(stored.dropped.front().character) +
             ", which the menu file has no character for";
    return false;
  }
  bytes.clear();
  for (const char c : stored.bytes) {
    // A character the code page shows at a control byte (the bullet at 7) would act there.
    if (static_cast<uint8_t>(c) < 0x20) {
      reason = where + " has " + DroppedName(Cp437ToUnicode(static_cast<uint8_t>(c))) +
               ", which a line of the menu file cannot hold";
      return false;
    }
    if (c == '"') {
      bytes += kQuoteInMenuLine;  // a quote would end the line's text where it stands
      quotes = true;
    } else {
      bytes += c;
    }
  }
  // Measured in code page bytes after the quotes are replaced: an é takes two bytes in UTF-8 but
  // counts as one here.
  if (bytes.size() > kLineLimit) {
    reason = where + " is " + std::to_string(bytes.size()) + " characters long; a line holds " +
             std::to_string(kLineLimit) + " at most";
    return false;
  }
  return true;
}

}  // namespace

std::string EditableText(const Menu& menu) {
  std::string text = Cp437ToUtf8(menu.title) + '\n';
  for (const std::string& line : menu.lines) text += Cp437ToUtf8(line) + '\n';
  return text;
}

bool MenuFromText(std::string_view text, Menu& menu, std::string& reason,
                  std::vector<std::string>& notes) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Without a line feed the rest was the last line; going on would add 1 to npos, which wraps to
    // 0, and read the same line for ever.
    if (end == text.npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();

  // Cleared first and filled line by line, so after a false return it may hold the lines before
  // the refused one; use it only on true.
  menu = {};
  if (lines.empty() || lines.front().empty()) {
    reason = "the first line, the title, is empty";
    return false;
  }
  bool quotes = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string where = i == 0 ? "the title" : "line " + std::to_string(i + 1);
    std::string bytes;
    if (!StoredLine(lines[i], where, bytes, quotes, reason)) return false;
    if (i == 0 && bytes.empty()) {  // a title of accents alone, say
      reason = "the first line, the title, is empty";
      return false;
    }
    // Compared after conversion, as these are the bytes the file would hold; the title is tested
    // too.
    if (bytes == "**") {
      reason = where + " is \"**\", which ends a menu in the file";
      return false;
    }
    if (i == 0) {
      menu.title = std::move(bytes);
    } else {
      menu.lines.push_back(std::move(bytes));
    }
  }
  // Lines that come out empty (of accents alone) at the end go as the empty ones did.
  while (!menu.lines.empty() && menu.lines.back().empty()) menu.lines.pop_back();
  if (quotes) notes.emplace_back("double quotes became ''");
  return true;
}

std::vector<std::string> CommandWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word, which may be empty inside a word: vi '' x gives three words, the second
  // one empty.
  bool inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else if (c == '\'') {
      // An unclosed quote takes the rest of the line; backslashes inside stay as they are.
      const size_t end = line.find('\'', i + 1);
      const size_t stop = end == line.npos ? line.size() : end;
      word.append(line.substr(i + 1, stop - i - 1));
      i = stop;
    } else if (c == '"') {
      // A backslash goes only before a quote, a backslash, $ or a backtick: "a\$b" gives a$b,
      // while "a\b" keeps its backslash.
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size() &&
            std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos) {
          ++i;
        }
        word += line[i];
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace kc::cli
