/*
 * Buffers a command's text on its way to a descriptor and turns a write that failed into an exit
 * status. The stream's calls fill the buffer, Drain empties it, and WriteAll loops over write(2)
 * until the bytes are out or failure_ is set. That field is shared by them all and is not reset,
 * so the first error stops later writes. FinishOutput belongs after the last output, because text
 * still buffered can fail too. The remaining functions format messages, menus and text for a
 * terminal.
 */
#include "cli/CommandOutput.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/CodePage.h"
#include "core/Error.h"
#include "core/Unistring.h"

namespace kc::cli {

namespace {

constexpr size_t kBufferSize = size_t{64} * 1024;

// One write(2) with SIGPIPE held back: a reader that went away gives EPIPE, and the signal the
// write raised is taken so that it is never delivered (the program's other writes keep the
// signal). -1 with errno as write left it.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
  // Blocking SIGPIPE for this thread alone keeps a raised one pending, where it can be taken
  // before the old mask returns.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  const ssize_t written = ::write(fd, data, size);
  // Saved because the signal calls below may set errno themselves; sigtimedwait does so when
  // nothing is pending.
  const int error = errno;
  // The signal comes with EPIPE, and also with a short count when the reader went away in the
  // middle of the write.
  sigset_t pending;
  // If the caller had SIGPIPE blocked already, a pending one may be the caller's own, so it is
  // left alone.
  if (sigismember(&before, SIGPIPE) == 0 && sigpending(&pending) == 0 &&
      sigismember(&pending, SIGPIPE) == 1) {
    // A zero timeout makes sigtimedwait poll instead of wait; only an interruption repeats it.
    const timespec now{};
    while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return written;
}

}  // namespace

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd), lineBuffered_(::isatty(fd) == 1) {
  buffer_.resize(kBufferSize);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// An error met here reaches nobody, so a caller that needs to know calls Finish first; the buffer
// is then empty and this writes nothing.
DescriptorBuffer::~DescriptorBuffer() {
  Drain();
}

int DescriptorBuffer::Finish() {
  Drain();
  return failure_;
}

// A successful Drain leaves the whole buffer free, so c can be stored without another check. An
// eof argument asks only for the flush, and not_eof turns it into a value that means success.
DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  if (lineBuffered_ && traits_type::to_char_type(c) == '\n' && !Drain()) {
    return traits_type::eof();
  }
  return c;
}

// Returning 0 tells the stream that the write failed. With the buffer of 65536 bytes and 30000
// left, a piece of 40000 drains the buffer and is then copied in, while one of 100000 goes
// straight to WriteAll.
std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize size) {
  if (failure_ != 0) return 0;
  const auto count = static_cast<size_t>(size);
  if (count > static_cast<size_t>(epptr() - pptr())) {
    // More than the room left: the buffer goes out, and a piece as large as it right after.
    if (!Drain()) return 0;
    if (count >= buffer_.size()) return WriteAll(text, count) ? size : 0;
  }
  std::memcpy(pptr(), text, count);
  pbump(static_cast<int>(count));
  // A newline anywhere in the piece sends out everything buffered, including what follows the
  // newline.
  if (lineBuffered_ && std::memchr(text, '\n', count) != nullptr && !Drain()) return 0;
  return size;
}

int DescriptorBuffer::sync() {
  return Drain() ? 0 : -1;
}

bool DescriptorBuffer::Drain() {
  const size_t size = static_cast<size_t>(pptr() - pbase());
  // Reset before the failure test, so that after an error the buffered text is dropped and the
  // room is free again. The bytes stay in buffer_ for the write below.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (failure_ != 0) return false;
  return size == 0 || WriteAll(buffer_.data(), size);
}

bool DescriptorBuffer::WriteAll(const char* data, size_t size) {
  while (size > 0 && failure_ == 0) {
    const ssize_t written = WriteWithoutSigpipe(fd_, data, size);
    if (written > 0) {
      // write may take only part of the data; the loop goes on with the rest.
      data += written;
      size -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever passed it: wait until it takes more.
      pollfd ready{fd_, POLLOUT, 0};
      // Waits without a time limit. An interrupted poll is no failure: the loop simply tries the
      // write again.
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) failure_ = errno;
    } else {
      // A write that returns 0 sets no errno, so EIO stands in; without it failure_ would stay 0
      // and the loop would not end.
      failure_ = written < 0 ? errno : EIO;
    }
  }
  return failure_ == 0;
}

int FinishOutput(std::ostream& out, std::ostream& err, int status) {
  int failure = 0;
  if (auto* buffer = dynamic_cast<DescriptorBuffer*>(out.rdbuf())) {
    failure = buffer->Finish();
  } else if (out.flush().fail()) {
    // A plain stream keeps no errno, only its failed state, so the failure is reported as EIO.
    failure = EIO;
  }
  if (failure == 0 || failure == EPIPE) return status;
  err << "kelvcook: standard output: " << std::strerror(failure) << '\n';
  return kExitFailed;
}

int CommandOutput::FileFailure(const MenuFile& menuFile, const Error& e) const {
  return Fail(menuFile.ResolvePath() + ": " + std::string(ErrorText(e.number)));
}

void CommandOutput::WarnReading(size_t menu, int error) const {
  Err() << "kelvcook: warning: the file reads only into menu " << menu << " (" << ErrorText(error)
        << "); 'kelvcook check' tells why\n";
}

void CommandOutput::PrintTitle(size_t number, std::string_view title, size_t width) const {
  const std::string digits = std::to_string(number);
  // The comparison keeps the unsigned subtraction from wrapping when the number is wider than
  // width: 7 in width 3 gets two spaces, 1234 in width 3 none.
  Out() << std::string(width > digits.size() ? width - digits.size() : 0, ' ') << digits << "  "
        << Cp437ToUtf8(title) << '\n';
}

void CommandOutput::PrintMenu(const Menu& menu) const {
  Out() << Cp437ToUtf8(menu.title) << '\n';
  for (const std::string& line : menu.lines) Out() << Cp437ToUtf8(line) << '\n';
}

// NextUtf8 moves pos past what it read, and start remembers where that began, for the copy or for
// naming the byte. Newline and tab are control characters too, so a line feed comes out as
// <U+000A>; callers add their own line ends afterwards.
std::string TerminalText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::array<char, 16> name{};
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t start = pos;
    const std::optional<char32_t> c = NextUtf8(utf8, pos);
    if (!c) {
      std::snprintf(name.data(), name.size(), "<0x%02X>", static_cast<unsigned char>(utf8[start]));
      out += name.data();
    } else if (unistring::IsCategory(*c, unistring::Category::Cc) ||
               unistring::IsCategory(*c, unistring::Category::Cf) ||
               unistring::IsCategory(*c, unistring::Category::Zl) ||
               unistring::IsCategory(*c, unistring::Category::Zp) ||
               unistring::IsCategory(*c, unistring::Category::Cs)) {
      std::snprintf(name.data(), name.size(), "<U+%04X>", static_cast<unsigned>(*c));
      out += name.data();
    } else {
      out.append(utf8.substr(start, pos - start));
    }
  }
  return out;
}

std::string MenuCount(size_t count) {
  return std::to_string(count) + (count == 1 ? " menu" : " menus");
}

}  // namespace kc::cli
