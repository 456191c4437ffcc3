// The helpers of TestSupport.h: environment variables set for one test, the fake print service,
// screen rows and dumps, the golden files, temporary directories and file bytes.
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kc::test {

// Only the pointer to the name is kept, for the destructor to use, so the name must outlive the
// object, as a string literal does.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied before setenv or unsetenv can invalidate getenv's pointer. A variable
  // that was not set leaves old_ without a value, which the destructor tells apart from one set to
  // an empty string.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

// The name is recorded before the hook runs, and checkAnswer is read after it, so duringCheck can
// see the check and still change its answer. A refused check leaves checked_ at the last accepted
// destination.
int FakePrintService::CheckDestination(const std::string& name) {
  checks.push_back(name);
  if (duringCheck) duringCheck();
  if (checkAnswer == 0) checked_ = name;
  return checkAnswer;
}

// A job carries the destination of the last accepted check, or an empty one if there was none. A
// refused job is not recorded.
int FakePrintService::SubmitJob(const std::string& name, const std::string& document) {
  if (submitAnswer != 0) return submitAnswer;
  jobs.push_back({checked_, name, document});
  return 0;
}

std::string RowText(const ConsoleSnapshot& screen, int row) {
  std::string text;
  for (int c = 1; c <= kColumns; ++c) text.push_back(static_cast<char>(screen.At(row, c).ch));
  return text;
}

std::string RowTrimmed(const ConsoleSnapshot& screen, int row) {
  std::string text = RowText(screen, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string RowForeground(const ConsoleSnapshot& screen, int row) {
  static const char* kDigits = "0123456789abcdefghijklmnopqrstuv";
  std::string text;
  for (int c = 1; c <= kColumns; ++c) {
    const Cell& cell = screen.At(row, c);
    // The mask keeps the index within the 32 digits: colour 7 gives '7', and blinking 7 + 16 = 23
    // gives 'n'.
    text.push_back(kDigits[(cell.fg & 15) + (cell.blink ? 16 : 0)]);
  }
  return text;
}

std::string RowBackground(const ConsoleSnapshot& screen, int row) {
  static const char* kDigits = "0123456789abcdef";
  std::string text;
  for (int c = 1; c <= kColumns; ++c) text.push_back(kDigits[screen.At(row, c).bg & 15]);
  return text;
}

std::string Dump(const ConsoleSnapshot& screen) {
  std::ostringstream out;
  // A cursor column beyond the last one means that the wrap is still pending: with 80 columns,
  // column 81 prints as "pending".
  out << "mode=" << (screen.mode == DisplayMode::Text ? "text" : "graphics")
      << " cursor=" << screen.cursorRow << "," << screen.cursorColumn
      << " wrap=" << (screen.cursorColumn > kColumns ? "pending" : "no")
      << " window=" << screen.windowTop << "-" << screen.windowBottom << "\n";
  for (int r = 1; r <= kRows; ++r) {
    std::string text = RowText(screen, r);
    // Bytes outside printable ASCII become '?' to keep the golden files readable, so two different
    // such characters look the same in a dump and a golden comparison can't tell them apart.
    for (char& ch : text)
      if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126) ch = '?';
    out << (r < 10 ? " " : "") << r << " |" << text << "| " << RowForeground(screen, r) << "\n";
  }
  return out.str();
}

void ExpectGolden(const ConsoleSnapshot& screen, const std::string& name) {
  const std::string path = std::string(KC_SOURCE_DIR) + "/tests/golden/" + name + ".txt";
  const std::string dump = Dump(screen);
  const char* update = std::getenv("KC_UPDATE_GOLDEN");
  // Only the exact value "1" updates. The function then returns without comparing anything, so
  // such a run proves nothing about the screen.
  if (update != nullptr && std::string(update) == "1") {
    WriteFileBytes(path, dump);
    std::printf("wrote %s\n", path.c_str());
    return;
  }
  // A failed ASSERT returns from this function only; the calling test goes on.
  ASSERT_TRUE(FileExists(path)) << path << " is missing; KC_UPDATE_GOLDEN=1 writes it";
  EXPECT_EQ(dump, ReadFileBytes(path)) << "the screen differs from " << path;
}

size_t LitPixels(const ConsoleSnapshot& screen) {
  size_t lit = 0;
  if (!screen.pixels) return 0;
  for (uint8_t p : screen.pixels->px) lit += p != 0;
  return lit;
}

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so it needs a writable string that ends with
  // them.
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvcook-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Give back write permission first, so that tests that made the directory read-only clean up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // The overload with an error code is used because a destructor must not throw; a failed removal
  // is ignored.
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool FileExists(const std::string& path) {
  // stat succeeds for a directory as well and follows symbolic links, so a dangling link counts as
  // missing.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

size_t DataBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number starts after the 7 characters of "VmData:"; strtoull skips the blanks and stops
    // before "kB". The shift turns kB into bytes: 132 becomes 135168.
    if (line.starts_with("VmData:")) return std::strtoull(line.c_str() + 7, nullptr, 10) << 10;
  }
  return 0;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Title "A" with the one line "a" gives "A", "a" and "**", each in quotes and ended by CR LF.
// Quotes inside a text are not escaped.
std::string MenuBytes(std::string_view title, std::initializer_list<std::string_view> lines) {
  std::string bytes;
  auto line = [&](std::string_view text) {
    bytes += '"';
    bytes += text;
    bytes += "\"\r\n";
  };
  line(title);
  for (std::string_view l : lines) line(l);
  line("**");
  return bytes;
}

// The callback holds its own share of the snapshot, so either side may drop it first, but the
// platform is held by reference. Until the clock reaches ms the result is a default snapshot.
std::shared_ptr<ConsoleSnapshot> CaptureAt(HeadlessPlatform& platform, int64_t ms) {
  auto seen = std::make_shared<ConsoleSnapshot>();
  platform.CallAt(ms, [&platform, seen] { *seen = platform.LastScreen(); });
  return seen;
}

}  // namespace kc::test
