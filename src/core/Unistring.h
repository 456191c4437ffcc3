// The part of libunistring the program uses, opened on first use rather than with the program:
// most starts (the screens, most commands) meet no character outside the code page, and
// loading the library with its symbols took a good part of every start. The library's own
// headers give the types and constants; its functions are called only through these.
#pragma once

#include <unictype.h>
#include <uninorm.h>

#include <cstddef>
#include <cstdint>

namespace kc::unistring {

enum class Form : uint8_t { Nfc, Nfd, Nfkc };

// The general categories the program asks about (uc_is_general_category with UC_CATEGORY_...).
enum class Category : uint8_t { L, Lu, Ll, M, C, Cc, Cf, Zl, Zp, Cs };

// As u32_normalize.
uint32_t* Normalize(Form form, const uint32_t* s, size_t n, uint32_t* buffer, size_t* length);
// As u32_casefold without a language.
uint32_t* Casefold(const uint32_t* s, size_t n, Form form, uint32_t* buffer, size_t* length);
// As uc_is_general_category.
bool IsCategory(uint32_t c, Category category);
// As uc_is_general_category_withtable (UC_CATEGORY_MASK_... bits).
bool IsInCategories(uint32_t c, uint32_t mask);
// As uc_script: the script's description, or null.
const uc_script_t* Script(uint32_t c);
// As uc_decomposition.
int Decomposition(uint32_t c, int* type, uint32_t* parts);

// Whether the library has been opened in this process (for the tests).
bool Opened();

}  // namespace kc::unistring
