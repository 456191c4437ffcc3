// Errors and the jumps that the console and the menu file raise. They do not derive from
// std::exception so that nothing catches them by accident: only the dispatcher takes them.
#pragma once

#include <string_view>

namespace kc {

namespace err {
constexpr int kIllegalFunctionCall = 5;
constexpr int kOverflow = 6;
constexpr int kDeviceTimeout = 24;
constexpr int kDeviceFault = 25;
constexpr int kOutOfPaper = 27;
constexpr int kFileNotFound = 53;
constexpr int kDeviceIoError = 57;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kTooManyFiles = 67;
constexpr int kDeviceUnavailable = 68;
constexpr int kPermissionDenied = 70;
constexpr int kPathFileAccess = 75;
constexpr int kPathNotFound = 76;
}  // namespace err

// The error's text, as the program shows it in a fatal error.
constexpr std::string_view ErrorText(int number) {
  switch (number) {
    case 5:
      return "Illegal function call";
    case 6:
      return "Overflow";
    case 24:
      return "Device timeout";
    case 25:
      return "Device fault";
    case 27:
      return "Out of paper";
    case 53:
      return "File not found";
    case 57:
      return "Device I/O error";
    case 61:
      return "Disk full";
    case 62:
      return "Input past end of file";
    case 67:
      return "Too many files";
    case 68:
      return "Device unavailable";
    case 70:
      return "Permission denied";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

// A failed operation. `where` names the operation, for the note of a fatal error.
struct Error {
  int number;
  const char* where = "";
};

// Ctrl+C or Ctrl+Break in a line input: "*Break*" has been written; the program ends at once.
struct BreakJump {};

// The front end asked the program to end (window closed, signal) or the headless script ended.
struct StopJump {
  bool abandon;  // true: stop where the program stands; false: end like F8
};

}  // namespace kc
