// What a fuzz target does when a property fails: says which and stops, so libFuzzer keeps the
// input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kc::fuzz {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace kc::fuzz
