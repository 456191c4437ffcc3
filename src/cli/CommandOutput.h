// What a command writes: its output on one stream, its messages ("kelvcook: ...") on the other,
// and the exit status it ends with.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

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

// A descriptor (standard output) as a stream buffer that keeps what went wrong: the text goes out
// in large writes (at each line end when the descriptor is a terminal), and the first write that
// fails is remembered and everything after it dropped, so that a failure midway through a long
// output is not lost behind a later write that works. A write into a pipe whose reader has gone
// gives EPIPE without the signal that would end the program.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // Writes what is buffered; the errno of the first failed write, 0 when all of it got out.
  int Finish();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize size) override;
  int sync() override;

 private:
  bool Drain();  // writes the buffer out; false once a write failed
  bool WriteAll(const char* data, size_t size);

  int fd_;
  bool lineBuffered_;
  int failure_ = 0;
  std::vector<char> buffer_;
};

// Says a failure to write standard output on err ("kelvcook: standard output: No space left on
// device") and gives the failure's exit status; a closed pipe (the reader went away, as after
// `| head`) is no failure: the status stays as it is. out is flushed first; its failure is taken
// from its DescriptorBuffer when it writes through one, else from the stream's state.
int FinishOutput(std::ostream& out, std::ostream& err, int status);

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

  // The end of a command that ended with status: its output flushed and checked (FinishOutput).
  int Finish(int status) const { return FinishOutput(Out(), Err(), status); }

 private:
  std::ostream* out_;
  std::ostream* err_;
};

// A UTF-8 text made from the file's bytes as it may go to a terminal: each character that would
// act instead of showing (a control character such as ESC or the C1 CSI, a format character such
// as a direction override, a line or paragraph separator) and each malformed byte is named
// instead, <U+009B> and <0xFF>; the rest is left as it is.
std::string TerminalText(std::string_view utf8);

// "1 menu", "2 menus".
std::string MenuCount(size_t count);

}  // namespace kc::cli
