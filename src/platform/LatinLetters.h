// Other scripts spelled in Latin letters, for the code page conversion (core/CodePage.h). The
// spelling is ICU's, and ICU with its data is large: loading it with the program would cost every
// start about a millisecond and a half, so it lives in a module of its own, kelvcook-latin.so,
// opened the first time a text holds a character that needs it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/CodePage.h"

namespace kc {

// The version of the module's entry points; the module exports the one it was built with and
// one of another version is not used.
constexpr uint32_t kLatinModuleVersion = 1;

struct LatinEntryPoints {
  // The Latin spelling of a text (ICU's, see platform/latin/IcuLatin.h); characters it cannot
  // spell stay as they are.
  std::u32string (*toLatin)(std::u32string_view text);
};

constexpr const char* kLatinModuleFile = "kelvcook-latin.so";
constexpr const char* kLatinEntrySymbol = "kelvcook_latin_entry_points";
using LatinEntryFunction = const LatinEntryPoints* (*)();

// The transliterator the front ends and the commands give the code page conversion. It opens
// the module on its first use, once for the whole program; when the module cannot be opened it
// spells nothing (the characters are then dropped and reported) and Why() says what happened.
class ModuleLatinTransliterator final : public LatinTransliterator {
 public:
  std::u32string ToLatin(std::u32string_view text) override;
  // Why the module could not be opened; empty while it has not been tried or it was opened.
  std::string Why();
};

// The one the program shares.
ModuleLatinTransliterator& ModuleLatin();

}  // namespace kc
