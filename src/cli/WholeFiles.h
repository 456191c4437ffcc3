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

// As WriteWholeFile, the safe way: the bytes go to a temporary name in the same directory, are
// synced to the disk, and only then take the name (the directory synced too), so that the file
// at path is never there half written, even after a crash. fresh: never over a file that is
// there.
bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string& reason,
                     bool fresh = false);

}  // namespace kc::cli
