/*
 * Finds libunistring's functions and constants by name at run time and forwards the wrappers'
 * calls to them. Each wrapper except Opened goes through Open, whose first call loads the library
 * and fills one table of pointers that later calls reuse. A missing library or symbol aborts the
 * process there, so the wrappers have no load failure to handle.
 */
#include "core/Unistring.h"

#include <dlfcn.h>
#include <unicase.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>

// KC_UNISTRING_SONAME: the library's name as the build found it (libunistring.so.N).

namespace kc::unistring {

namespace {

// Kept apart from the table so that Opened can answer without causing the load.
std::atomic<bool> opened{false};

struct Library {
  decltype(&u32_normalize) normalize;
  decltype(&u32_casefold) casefold;
  decltype(&uc_is_general_category) isCategory;
  decltype(&uc_is_general_category_withtable) isInCategories;
  decltype(&uc_script) script;
  decltype(&uc_decomposition) decomposition;
  // Indexed by the enum's value, so the name lists in Open must keep the enums' order: Form::Nfkc
  // is 2 and forms[2] is uninorm_nfkc.
  uninorm_t forms[3];                           // by Form
  const uc_general_category_t* categories[10];  // by Category
};

void* Symbol(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "kelvcook: %s has no %s\n", KC_UNISTRING_SONAME, name);
    std::abort();
  }
  return symbol;
}

// The cast is unchecked: T must match what the name stands for, a function or a data object.
template <typename T>
T As(void* library, const char* name) {
  return reinterpret_cast<T>(Symbol(library, name));
}

// The library is part of the program's installation: without it the program cannot go on.
const Library& Open() {
  // A static local is initialized once, and concurrent first callers wait for it. The handle is
  // never closed, which keeps the pointers valid.
  static const Library library = [] {
    void* handle = dlopen(KC_UNISTRING_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      std::fprintf(stderr, "kelvcook: cannot open %s: %s\n", KC_UNISTRING_SONAME, dlerror());
      std::abort();
    }
    Library l{};
    l.normalize = As<decltype(l.normalize)>(handle, "u32_normalize");
    l.casefold = As<decltype(l.casefold)>(handle, "u32_casefold");
    l.isCategory = As<decltype(l.isCategory)>(handle, "uc_is_general_category");
    l.isInCategories = As<decltype(l.isInCategories)>(handle, "uc_is_general_category_withtable");
    l.script = As<decltype(l.script)>(handle, "uc_script");
    l.decomposition = As<decltype(l.decomposition)>(handle, "uc_decomposition");
    const char* forms[] = {"uninorm_nfc", "uninorm_nfd", "uninorm_nfkc"};
    for (size_t i = 0; i < std::size(forms); ++i) l.forms[i] = As<uninorm_t>(handle, forms[i]);
    const char* categories[] = {
        "UC_CATEGORY_L",  "UC_CATEGORY_Lu", "UC_CATEGORY_Ll", "UC_CATEGORY_M",  "UC_CATEGORY_C",
        "UC_CATEGORY_Cc", "UC_CATEGORY_Cf", "UC_CATEGORY_Zl", "UC_CATEGORY_Zp", "UC_CATEGORY_Cs"};
    for (size_t i = 0; i < std::size(categories); ++i)
      l.categories[i] = As<const uc_general_category_t*>(handle, categories[i]);
    opened.store(true, std::memory_order_release);
    return l;
  }();
  return library;
}

}  // namespace

// A result too big for buffer comes back in malloc'd memory, which the caller must free when the
// returned pointer differs from buffer.
uint32_t* Normalize(Form form, const uint32_t* s, size_t n, uint32_t* buffer, size_t* length) {
  const Library& l = Open();
  return l.normalize(l.forms[static_cast<size_t>(form)], s, n, buffer, length);
}

uint32_t* Casefold(const uint32_t* s, size_t n, Form form, uint32_t* buffer, size_t* length) {
  const Library& l = Open();
  // The null language leaves out language-specific rules, such as the Turkish dotless i.
  return l.casefold(s, n, nullptr, l.forms[static_cast<size_t>(form)], buffer, length);
}

bool IsCategory(uint32_t c, Category category) {
  const Library& l = Open();
  // The table holds the category's address, but the function takes it by value.
  return l.isCategory(c, *l.categories[static_cast<size_t>(category)]);
}

bool IsInCategories(uint32_t c, uint32_t mask) {
  return Open().isInCategories(c, mask);
}

const uc_script_t* Script(uint32_t c) {
  return Open().script(c);
}

int Decomposition(uint32_t c, int* type, uint32_t* parts) {
  return Open().decomposition(c, type, parts);
}

bool Opened() {
  return opened.load(std::memory_order_acquire);
}

}  // namespace kc::unistring
