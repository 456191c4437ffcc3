// Sizes that several layers must agree on.
#pragma once

#include <cstddef>

namespace kc {

// The longest text a line input takes, and so the longest line of a menu that the screens write;
// imports wrap longer lines to it.
inline constexpr size_t kLineLimit = 255;

}  // namespace kc
