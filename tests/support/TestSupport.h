// Helpers shared by the tests: row text and colour planes of a screen, temporary directories,
// file bytes, and a whole program on the headless platform.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Program.h"
#include "platform/ConsoleSnapshot.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/printing/PrintService.h"

namespace kc::test {

// The 80 characters of a row (1-based) as bytes.
std::string RowText(const ConsoleSnapshot& screen, int row);
// The row's text with trailing spaces removed.
std::string RowTrimmed(const ConsoleSnapshot& screen, int row);
// One character per cell of a row: the foreground as a hex digit ('0'..'f'); blinking cells use
// 'g'..'v' (16 + colour).
std::string RowForeground(const ConsoleSnapshot& screen, int row);
// One character per cell: the background as a hex digit.
std::string RowBackground(const ConsoleSnapshot& screen, int row);
// A readable dump: a header with mode, cursor, pending wrap and window, then the text plane and
// the foreground plane, row by row.
std::string Dump(const ConsoleSnapshot& screen);
// Compares Dump(screen) with the golden file tests/golden/<name>.txt, so that a change to a screen
// shows as a diff of a readable file. With KC_UPDATE_GOLDEN=1 in the environment the file is
// written instead; review its diff before committing it.
void ExpectGolden(const ConsoleSnapshot& screen, const std::string& name);
// Number of non-zero pixels of the pixel plane.
size_t LitPixels(const ConsoleSnapshot& screen);

// A fresh temporary directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Sets (or with nullptr clears) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string ReadFileBytes(const std::string& path);  // empty when missing
bool FileExists(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
// The data this process has (VmData from /proc/self/status), in bytes; 0 where it is not said.
size_t DataBytes();
// The bytes of a menu as AppendMenu writes it: each line quoted with CR LF, "**" last.
std::string MenuBytes(std::string_view title, std::initializer_list<std::string_view> lines);

// A print server as a job port sees it: the destinations it was asked about, the jobs it took,
// and the answers it gives (0 or a printer error). `duringCheck` runs inside each check, while
// the program waits for the server.
class FakePrintService : public PrintServiceClient {
 public:
  struct Job {
    std::string destination;
    std::string name;
    std::string document;
  };
  std::vector<std::string> checks;
  std::vector<Job> jobs;
  int checkAnswer = 0;
  int submitAnswer = 0;
  std::function<void()> duringCheck;

  int CheckDestination(const std::string& name) override;
  int SubmitJob(const std::string& name, const std::string& document) override;

 private:
  std::string checked_;
};

// The screen as it stands when the virtual clock reaches ms (filled in during the run).
std::shared_ptr<ConsoleSnapshot> CaptureAt(HeadlessPlatform& platform, int64_t ms);

// The whole program on the headless platform in a temporary directory.
struct Harness {
  Harness();
  HeadlessPlatform platform;
  TempDir dir;
  std::unique_ptr<Program> program;
  // The menu file's path in the temporary directory.
  std::string MenuPath() const { return dir.File("KelvCook.Txt"); }
  RunResult Run();
  const kc::ConsoleSnapshot& ConsoleSnapshot() const { return platform.LastScreen(); }
};

}  // namespace kc::test
