// ICU's transliterator from any script to Latin letters, built into the module kelvcook-latin.so
// (see platform/LatinLetters.h, through which the program reaches it).
#pragma once

#include <string>
#include <string_view>

namespace kc {

// The Latin spelling of a text by ICU's transliterators: Russian in the BGN spelling ("Борщ" is
// "Borshch"), everything else by Any-Latin ("Ελληνικά" is "Ellēniká", 日本 is "rì běn");
// characters it cannot spell, and the whole text when ICU cannot set the
// transliterator up, stay as they are. The transliterator is made on the first call (a tenth of
// a second for Chinese, which brings its dictionary along) and shared; calls may come from any
// thread.
std::u32string IcuToLatin(std::u32string_view text);

}  // namespace kc
