// Whole files read and written at once, for the files a command is given besides the menu file.
#pragma once

#include <string>
#include <string_view>

namespace kc::cli {

// The whole of the plain file at path in bytes; false with the reason when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& reason);

// Writes bytes as the whole file at path; false with the reason when that fails. fresh: only as
// a new file, never over one that is there.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& reason,
                    bool fresh = false);

}  // namespace kc::cli
