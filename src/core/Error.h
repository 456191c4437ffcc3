// Error numbers with their texts, and the jumps that more than one layer throws. Every layer may
// name them; this header includes nothing of the project. The jumps that only program control
// throws and catches (to a step, restart, end) are in app/Jumps.h.
//
// A jump is an exception that unwinds to the dispatcher (Program::Run), which alone catches it.
// None derives from std::exception, so nothing swallows one by accident.
//
//   jump           thrown by                                      caught by the dispatcher, which
//   Error{n}       every failing console, printer, MenuFile and   runs the installed error handler,
//                  program operation                              or ends with a fatal error
//   BreakJump      the line editor on Ctrl+C or Ctrl+Break        ends at once (status 130)
//   StopJump       PollTraps, the keyboard's waits and the        ends like F8, or abandons the
//                  printer's, when the platform asks the program  program where it stands
//                  to stop
#pragma once

#include <cstdint>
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
    case err::kIllegalFunctionCall:
      return "Illegal function call";
    case err::kOverflow:
      return "Overflow";
    case err::kDeviceTimeout:
      return "Device timeout";
    case err::kDeviceFault:
      return "Device fault";
    case err::kOutOfPaper:
      return "Out of paper";
    case err::kFileNotFound:
      return "File not found";
    case err::kDeviceIoError:
      return "Device I/O error";
    case err::kDiskFull:
      return "Disk full";
    case err::kInputPastEnd:
      return "Input past end of file";
    case err::kTooManyFiles:
      return "Too many files";
    case err::kDeviceUnavailable:
      return "Device unavailable";
    case err::kPermissionDenied:
      return "Permission denied";
    case err::kPathFileAccess:
      return "Path/File access error";
    case err::kPathNotFound:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

// A failed operation. `where` names the operation, for the note of a fatal error.
struct Error {
  int number = 0;
  const char* where = "";
};

// Ctrl+C or Ctrl+Break in a line input: kBreakText has been written; the program ends at once.
struct BreakJump {};
// What a broken line input writes on the screen, and the program on standard error at its end.
constexpr std::string_view kBreakText = "*Break*";

// The front end asked the program to end (window closed, signal) or the headless script ended.
struct StopJump {
  bool abandon;  // true: stop where the program stands; false: end like F8
};

}  // namespace kc
