#include "console/Printer.h"

#include "core/ControlCodes.h"
#include "core/Error.h"

namespace kc {
namespace {

constexpr int kPrinterWidth = 80;

}  // namespace

Printer::Printer(Platform& platform) : platform_(platform) {}

void Printer::RecordFailure(int error) {
  const std::string_view text = ErrorText(error);
  failures_.push_back("not printed on " + platform_.PrinterName() + ": " + std::string(text));
  platform_.PrintFailed(text);
}

void Printer::Fail(int error) {
  if (error == kPrinterStopped) throw StopJump{platform_.StopRequested() == StopRequest::Abandon};
  RecordFailure(error);
  throw Error{error, "printer"};
}

void Printer::EnsureOpen() {
  if (port_) return;
  int error = 0;
  port_ = platform_.OpenPrinter(error);
  if (!port_) Fail(error != 0 ? error : err::kDeviceUnavailable);
}

void Printer::WriteToPort(uint8_t b) {
  if (const int error = port_->Write(&b, 1); error != 0) Fail(error);
}

// Hands one byte to the device and keeps the printer column. A carriage return always goes out
// with its line feed; a line feed right behind a carriage return is dropped, since it was sent.
void Printer::SendByte(uint8_t b) {
  if (b == ctl::kCarriageReturn) {
    LineEnd();
    return;
  }
  if (b == ctl::kLineFeed && lastWasCr_) {
    lastWasCr_ = false;
    return;
  }
  WriteToPort(b);
  lastWasCr_ = false;
  if (b >= 32) {
    if (++column_ == kPrinterWidth) LineEnd();
  } else if (b == ctl::kBackspace) {
    if (column_ > 0) --column_;
  }
}

void Printer::LineEnd() {
  WriteToPort(ctl::kCarriageReturn);
  column_ = 0;
  WriteToPort(ctl::kLineFeed);
  lastWasCr_ = true;
}

void Printer::PrinterLine(std::string_view text, int tabColumn) {
  EnsureOpen();
  if (tabColumn != 0) {
    int tab = tabColumn > kPrinterWidth ? tabColumn % kPrinterWidth : tabColumn;
    if (tab < 1) tab = 1;
    // The next byte goes to column + 1; past the tab column the line is ended first.
    if (column_ + 1 > tab) LineEnd();
    while (column_ + 1 < tab) SendByte(' ');
  }
  PrinterText(text);
  LineEnd();
}

void Printer::PrinterText(std::string_view text) {
  EnsureOpen();
  if (!inPrint_ && port_->GathersJobs() && text.size() == 1 &&
      static_cast<uint8_t>(text[0]) == ctl::kFormFeed) {
    return;
  }
  // A text that does not fit behind what the line already holds starts on a new line. The form
  // feed is a single control byte: it always fits and leaves the column alone.
  if (column_ != 0 && text.size() > static_cast<size_t>(kPrinterWidth - column_)) LineEnd();
  for (const char c : text) SendByte(static_cast<uint8_t>(c));
}

void Printer::BeginPrint(std::string_view jobName) {
  inPrint_ = true;
  jobName_ = jobName;
}

void Printer::JobEnded() {
  if (port_->GathersJobs()) {
    column_ = 0;
    lastWasCr_ = false;
  }
}

void Printer::EndPrint() {
  inPrint_ = false;
  if (!port_) return;
  const int error = port_->EndJob(jobName_);
  JobEnded();
  if (error != 0) Fail(error);
}

void Printer::EndPrintCutShort() noexcept {
  inPrint_ = false;
  if (!port_) return;
  const int error = port_->EndJob(jobName_);
  JobEnded();
  if (error > 0) RecordFailure(error);
}

PrintSession::PrintSession(Printer& printer, std::string_view jobName) : printer_(printer) {
  printer_.BeginPrint(jobName);
}

PrintSession::~PrintSession() {
  if (!finished_) printer_.EndPrintCutShort();
}

void PrintSession::Finish() {
  finished_ = true;
  printer_.EndPrint();
}

}  // namespace kc
