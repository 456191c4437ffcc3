// The lines of a text file as the readers of line-based formats (Meal-Master, plain text) take
// them: characters, so that columns count characters and not bytes, and back to the model's
// UTF-8 texts with whatever cannot stand in one line left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kc::recipe {

// The text split at CR LF, lone LF and lone CR, each line as characters. Malformed UTF-8 bytes
// become U+FFFD; a byte order mark at the start and Ctrl-Z (the DOS end of file) anywhere are
// left out. Other control characters stay for the reader to judge (Meal-Master's 0x14).
std::vector<std::u32string> TextLines(std::string_view utf8);

// A text of the model: the characters in UTF-8, tabs and Unicode line and paragraph separators
// as spaces, every other control character (C0, DEL, C1) and U+FEFF left out, spaces trimmed at
// both ends.
std::string ModelText(std::u32string_view chars);

// Whether the line holds nothing that would stay in a text of the model.
bool IsBlankLine(std::u32string_view line);

// The line with spaces and tabs trimmed at both ends, at the start, at the end.
std::u32string_view TrimLine(std::u32string_view line);
std::u32string_view TrimLineStart(std::u32string_view line);
std::u32string_view TrimLineEnd(std::u32string_view line);

// The line in ASCII lower case for matching words, each other character as '?'.
std::string AsciiLower(std::u32string_view line);

}  // namespace kc::recipe
