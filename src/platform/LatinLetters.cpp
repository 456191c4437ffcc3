/*
 * Forwards text to a spelling function in a module opened once per process, and hands the text
 * back unchanged when there is no such module. Both methods go through Load, so whichever runs
 * first makes the attempt.
 */
#include "platform/LatinLetters.h"

#include "platform/ModuleLoader.h"

namespace kc {
namespace {

struct Loaded {
  const LatinEntryPoints* entry = nullptr;
  std::string why;
};

const Loaded& Load() {
  // A failed attempt is kept as well, so a module installed later is not noticed until the program
  // restarts.
  static const Loaded loaded = [] {
    Loaded result;
    void* symbol = OpenModule(ModuleRequest{"the Latin spelling module", kLatinModuleFile,
                                            kLatinEntrySymbol, kLatinModuleVersion},
                              ModuleDirectories(), result.why);
    if (symbol != nullptr) result.entry = reinterpret_cast<LatinEntryFunction>(symbol)();
    // OpenModule writes why before it searches, so the text must be dropped once an entry table is
    // in hand.
    if (result.entry != nullptr) result.why.clear();
    return result;
  }();
  return loaded;
}

}  // namespace

std::u32string ModuleLatinTransliterator::ToLatin(std::u32string_view text) {
  const Loaded& loaded = Load();
  if (loaded.entry == nullptr) return std::u32string(text);
  return loaded.entry->toLatin(text);
}

std::string ModuleLatinTransliterator::Why() {
  return Load().why;
}

ModuleLatinTransliterator& ModuleLatin() {
  static ModuleLatinTransliterator latin;
  return latin;
}

}  // namespace kc
