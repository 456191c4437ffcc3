// What a command writes: its output on one stream, its messages ("kelvcook: ...") on the other,
// and the exit status it ends with.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "cli/MenuReading.h"

namespace kc {
struct Error;
}

namespace kc::cli {

// The exit statuses of the commands.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNoCommand = 2;      // as for a usage error: there was nothing to run
inline constexpr int kExitCannotStart = 255;  // the data directory cannot be made, as the screens

class CommandOutput {
 public:
  CommandOutput(std::ostream& out, std::ostream& err) : out_(&out), err_(&err) {}

  std::ostream& Out() const { return *out_; }
  std::ostream& Err() const { return *err_; }

  // Says what failed; the exit status of a failure.
  template <typename... Parts>
  int Fail(const Parts&... parts) const {
    Err() << "kelvcook: ";
    (Err() << ... << parts);
    Err() << '\n';
    return kExitFailed;
  }
  // The menu file could not be read: its path and the error's text.
  int FileFailure(const MenuFile& menuFile, const Error& e) const;
  // The reading stopped early: the menus before stay readable, as on the screens.
  void WarnReading(size_t menu, int error) const;

  // A numbered title, the number right-aligned in width: "  7  Rice".
  void PrintTitle(size_t number, std::string_view title, size_t width) const;
  // A menu as text: the title, then its lines.
  void PrintMenu(const Menu& menu) const;

 private:
  std::ostream* out_;
  std::ostream* err_;
};

// "1 menu", "2 menus".
std::string MenuCount(size_t count);

}  // namespace kc::cli
