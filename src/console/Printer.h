// Printer output: the printer column, the printer line end (CR LF), the automatic line end at
// column 80, the tab column and line-fit rules, and the form feed. The device is opened through
// the platform at the first printer operation and stays open. Failures throw Error{n}.
#pragma once

#include <memory>
#include <string_view>

#include "platform/Platform.h"

namespace kc {

class Printer {
 public:
  explicit Printer(Platform& platform);

  // Moves to the tab column if one is given (1..80; 0 means none), applies the line-fit rule,
  // sends the text and a printer line end.
  void PrinterLine(std::string_view text, int tabColumn = 0);
  // The line-fit rule, then the text with no line end. The form feed (the text of the single
  // byte 12) is sent as that one byte and leaves the column as it was.
  void PrinterText(std::string_view text);

  int Column() const { return column_; }
  bool IsOpen() const { return port_ != nullptr; }

 private:
  void EnsureOpen();
  void SendByte(uint8_t b);
  void LineEnd();

  Platform& platform_;
  std::unique_ptr<PrinterPort> port_;
  int column_ = 0;
  bool lastWasCr_ = false;
};

}  // namespace kc
