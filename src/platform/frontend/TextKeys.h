// Typed and pasted text as the keys of a PC keyboard. Both front ends turn the Unicode characters
// they receive into code page 437 bytes here (core/CodePage.h, ToCodePage): a character the code
// page lacks is entered as its plain form when it has one (a key for each of its bytes: the one
// third fraction is 1, / and 3, the trade mark sign the four keys of (TM)), the letters of other
// scripts as their Latin spelling (platform/LatinLetters.h), else it gives a refused key (the
// line editor rings the bell).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/KeyEvent.h"

namespace kc {

// Appends the keys of one typed character; scanCode goes with each key it gives.
void AppendTypedKeys(char32_t u, std::vector<KeyEvent>& out, uint8_t scanCode = 0);
// Appends the keys of a typed UTF-8 text (a window's text input, an input method's word),
// converted as a whole; malformed bytes and byte 0 are dropped.
void AppendTypedText(std::string_view utf8, std::vector<KeyEvent>& out, uint8_t scanCode = 0);
// Appends the keys of a pasted UTF-8 text, each marked pasted: a line end (CR LF, CR or LF) is
// Enter, a tab is Tab, other control characters and malformed bytes are dropped; the text between
// them is converted as a whole (1 and the one third fraction pasted is 1 1/3).
void AppendPastedKeys(std::string_view utf8, std::vector<KeyEvent>& out);

}  // namespace kc
