// Printer output: the printer column, the printer line end (CR LF), the automatic line end at
// column 80, the tab column and line-fit rules, and the form feed. The device is opened through
// the platform at the first printer operation and stays open. Failures throw Error{n}.
//
// A print (BeginPrint to EndPrint) is one job on a printer that takes jobs (the print service):
// submitted when the print ends, done or cut short by a jump. A device gets every byte at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace kc {

class Printer {
 public:
  explicit Printer(Platform& platform);

  // Moves to the tab column if one is given (1..80; 0 means none), applies the line-fit rule,
  // sends the text and a printer line end.
  void PrinterLine(std::string_view text, int tabColumn = 0);
  // The line-fit rule, then the text with no line end. The form feed (the text of the single
  // byte 12) is sent as that one byte and leaves the column as it was; on a printer that takes
  // jobs, a form feed with no print in progress has no page to eject and sends nothing.
  void PrinterText(std::string_view text);

  // A print begins: what is sent until it ends is one job, named jobName (code page 437).
  void BeginPrint(std::string_view jobName);
  // The print is done: a printer that takes jobs submits it. A failure throws Error.
  void EndPrint();
  // The print was cut short by a jump: what was sent so far is submitted as it is. Throws
  // nothing, since a jump is unwinding; a failure is recorded only.
  void EndPrintCutShort() noexcept;

  // One line for each print that failed: "not printed on DEST: TEXT".
  const std::vector<std::string>& Failures() const { return failures_; }

  int Column() const { return column_; }
  bool IsOpen() const { return port_ != nullptr; }

 private:
  void EnsureOpen();
  // One byte of a text: the line end for a carriage return, the printer column kept.
  void SendByte(uint8_t b);
  // One byte as it is to the open port; a failure throws.
  void WriteToPort(uint8_t b);
  // The printer line end, CR LF, back to the first column.
  void LineEnd();
  // The print's job has been handed on: a job's paper starts at its first column.
  void JobEnded();
  // Keeps the failure's line for Failures() and tells the platform.
  void RecordFailure(int error);
  [[noreturn]] void Fail(int error);

  Platform& platform_;
  std::unique_ptr<PrinterPort> port_;
  int column_ = 0;
  bool lastWasCr_ = false;
  bool inPrint_ = false;
  std::string jobName_;
  std::vector<std::string> failures_;
};

// One print for as long as it lives: begun when made; Finish() ends it; a jump that unwinds past
// an unfinished one ends it as cut short.
class PrintSession {
 public:
  PrintSession(Printer& printer, std::string_view jobName);
  ~PrintSession();
  PrintSession(const PrintSession&) = delete;
  PrintSession& operator=(const PrintSession&) = delete;
  void Finish();

 private:
  Printer& printer_;
  bool finished_ = false;
};

}  // namespace kc
