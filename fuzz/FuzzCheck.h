// What a fuzz target does when a property fails: says which and stops, so libFuzzer keeps the
// input. And the scratch directory of the targets that need files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kc::fuzz {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// A directory of its own, made at the first input and removed when the fuzzer ends. One a
// target: `prefix` names the target in the temporary directory.
inline const std::string& ScratchDir(const char* prefix) {
  struct Dir {
    explicit Dir(const char* name)
        : path(
              (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string()) {
      if (::mkdtemp(path.data()) == nullptr) std::abort();
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    ~Dir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  };
  static const Dir dir(prefix);
  return dir.path;
}

}  // namespace kc::fuzz
