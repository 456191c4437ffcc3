#include "console/Printer.h"

#include "core/Error.h"

namespace kc {
namespace {

constexpr int kPrinterWidth = 80;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;

}  // namespace

Printer::Printer(Platform& platform) : platform_(platform) {}

void Printer::EnsureOpen() {
  if (port_) return;
  int error = 0;
  port_ = platform_.OpenPrinter(error);
  if (!port_) throw Error{error != 0 ? error : err::kDeviceUnavailable, "printer"};
}

// Hands one byte to the device and keeps the printer column. A carriage return always goes out
// with its line feed; a line feed right behind a carriage return is dropped, since it was sent.
void Printer::SendByte(uint8_t b) {
  if (b == kCarriageReturn) {
    LineEnd();
    return;
  }
  if (b == kLineFeed && lastWasCr_) {
    lastWasCr_ = false;
    return;
  }
  if (const int error = port_->Write(&b, 1); error != 0) throw Error{error, "printer"};
  lastWasCr_ = false;
  if (b >= 32) {
    if (++column_ == kPrinterWidth) LineEnd();
  } else if (b == kBackspace) {
    if (column_ > 0) --column_;
  }
}

void Printer::LineEnd() {
  const uint8_t cr = kCarriageReturn;
  if (const int error = port_->Write(&cr, 1); error != 0) throw Error{error, "printer"};
  column_ = 0;
  const uint8_t lf = kLineFeed;
  if (const int error = port_->Write(&lf, 1); error != 0) throw Error{error, "printer"};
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
  // A text that does not fit behind what the line already holds starts on a new line. The form
  // feed is a single control byte: it always fits and leaves the column alone.
  if (column_ != 0 && text.size() > static_cast<size_t>(kPrinterWidth - column_)) LineEnd();
  for (const char c : text) SendByte(static_cast<uint8_t>(c));
}

}  // namespace kc
