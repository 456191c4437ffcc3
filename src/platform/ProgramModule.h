// The parts of the program that bring large libraries along live in modules of their own, opened
// at run time only when they are used: the window (SDL), the terminal (ncurses) and the print
// service client (CUPS). --help, --version and the commands then load none of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ModuleLoader.h"
#include "platform/RealPlatform.h"
#include "platform/printing/PrintService.h"

namespace kc {

// The version of everything that crosses between the program and its modules: the entry point
// tables below and what they take and give (ProgramMain, FrontEndOptions, the Platform interface
// with the console snapshot, KeyEvent and PrinterPort, PrintServiceClient and its limits). Each
// module exports the version it was built with (KC_EXPORT_MODULE_VERSION), and one of another
// version is not used. Raised with every change to any of them.
constexpr uint32_t kModuleVersion = 1;

// What the window module offers, the same functions as platform/sdl/SdlFrontEnd.h.
struct WindowEntryPoints {
  // Starts SDL's video when a desktop is there to open a window on; true when it did.
  bool (*startDesktopVideo)();
  // Runs the program in a window until it ends; its exit status (255 when there is no window).
  int (*runWindow)(const ProgramMain& programMain, const FrontEndOptions& options);
};

constexpr const char* kWindowModuleFile = "kelvcook-window.so";
// The module's one exported function, returning its entry points.
constexpr const char* kWindowEntrySymbol = "kelvcook_window_entry_points";
using WindowEntryFunction = const WindowEntryPoints* (*)();

// Opens the window module. Never closed again. nullptr, with why, when there is none, it cannot
// be loaded or it is stale (OpenModule).
const WindowEntryPoints* LoadWindowModule(std::string& why);

// What the terminal module offers, the function of platform/terminal/TerminalFrontEnd.h.
struct TerminalEntryPoints {
  int (*runTerminal)(const ProgramMain& programMain, const FrontEndOptions& options);
};

constexpr const char* kTerminalModuleFile = "kelvcook-terminal.so";
constexpr const char* kTerminalEntrySymbol = "kelvcook_terminal_entry_points";
using TerminalEntryFunction = const TerminalEntryPoints* (*)();

// Opens the terminal module. nullptr, with why, when there is none, it cannot be loaded or it is
// stale.
const TerminalEntryPoints* LoadTerminalModule(std::string& why);

// What the print service module offers, the functions of platform/printing/cups/CupsClient.h.
struct PrintServiceEntryPoints {
  std::unique_ptr<PrintServiceClient> (*newClient)(const PrintServiceLimits& limits);
  std::optional<std::string> (*defaultDestination)(const PrintServiceLimits& limits);
};

constexpr const char* kPrintServiceModuleFile = "kelvcook-cups.so";
constexpr const char* kPrintServiceEntrySymbol = "kelvcook_print_service_entry_points";
using PrintServiceEntryFunction = const PrintServiceEntryPoints* (*)();

// Opens the print service module (again: the loader keeps it open after the first time).
// nullptr, with why, when there is none, it cannot be loaded or it is stale.
const PrintServiceEntryPoints* LoadPrintServiceModule(std::string& why);

}  // namespace kc
