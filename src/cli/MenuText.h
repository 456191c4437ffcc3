// One menu as text for an editor: UTF-8, the title on the first line, then one menu line per
// line; and that text, as the editor leaves it, checked against the menu file's rules and turned
// back into the code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/MenuReading.h"

namespace kc::cli {

// The menu as text to edit, each line ending in a line feed.
std::string EditableText(const Menu& menu);

// The menu the edited text holds. Its lines are the text's lines (a CR before a line end and the
// lines empty at the end, also once in the code page, left off); a double quote, which would end a
// line's text in the file, becomes ' as in an import, and notes says so. False with the reason when
// the text breaks a rule the file has: an empty title, a line "**" (it would end the menu there), a
// line longer than the line input takes, a control character, a character the code page has no form
// for.
bool MenuFromText(std::string_view text, Menu& menu, std::string& reason,
                  std::vector<std::string>& notes);

// A command line as $VISUAL or $EDITOR holds it, split into words as a shell would split a
// simple command: at blanks, with '...' and "..." quoting and backslash escapes. No expansions.
std::vector<std::string> CommandWords(std::string_view line);

}  // namespace kc::cli
