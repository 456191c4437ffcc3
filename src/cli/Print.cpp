#include "cli/Print.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "console/PrintLayout.h"
#include "console/Printer.h"
#include "core/Error.h"
#include "platform/RealPlatform.h"
#include "platform/printing/PrinterDestination.h"

namespace kc::cli {

namespace {

// The bytes of the prints, kept to be written to a file as printer at the end.
class GatheringPort : public PrinterPort {
 public:
  explicit GatheringPort(std::string& bytes) : bytes_(bytes) {}
  int Write(const uint8_t* data, size_t size) override {
    bytes_.append(reinterpret_cast<const char*>(data), size);
    return 0;
  }

 private:
  std::string& bytes_;
};

// The real platform's printer choice, clocks and waiting, with no screen to present to. With a
// file as printer, the printer's bytes are gathered instead.
class CommandPlatform : public RealPlatform {
 public:
  CommandPlatform(FrontEndOptions options, std::string* gathered)
      : RealPlatform(std::move(options)), gathered_(gathered) {}
  void Present(const ConsoleSnapshot& /*screen*/) noexcept override {}
  void Bell() noexcept override {}
  std::unique_ptr<PrinterPort> OpenPrinter(int& error) override {
    if (gathered_ == nullptr) return RealPlatform::OpenPrinter(error);
    error = 0;
    return std::make_unique<GatheringPort>(*gathered_);
  }

 private:
  std::string* gathered_;
};

void Send(Printer& out, const printout::PrintedLine& line) {
  out.PrinterLine(line.text, line.tabColumn);
}

// The path of the plain file that printer names (--printer, else KELVCOOK_PRINTER), or of one
// that is not there yet outside /dev; empty for a device, a FIFO, the print service or no
// destination named (the default devices).
std::string PlainFilePrinter(const std::string& printer) {
  std::string dest = printer;
  if (dest.empty()) {
    const char* env = std::getenv("KELVCOOK_PRINTER");
    if (env != nullptr) dest = env;
  }
  if (dest.empty()) return {};
  const PrinterDestination destination = ParsePrinterDestination(dest);
  if (destination.kind != PrinterDestination::Kind::Device) return {};
  struct stat st {};
  if (::stat(destination.name.c_str(), &st) == 0) {
    // A directory is no printer either, and is said as such below.
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? destination.name : std::string();
  }
  // A missing device node is no printer; a missing file is made by the print.
  const bool missing = errno == ENOENT || errno == ENOTDIR;
  return missing && !destination.name.starts_with("/dev/") ? destination.name : std::string();
}

}  // namespace

PrintResult PrintMenus(const std::vector<Menu>& menus, const std::string& printer,
                       const MenuFileGuard& guard) {
  PrintResult result;
  const std::string file = PlainFilePrinter(printer);
  if (!file.empty()) {
    // Refused before anything is printed, as the file would be written at the end.
    if (std::string problem = OutputPathProblem(file); !problem.empty()) {
      result.failure = file + ": " + problem;
      return result;
    }
    if (std::string refusal = guard.Refusal(file); !refusal.empty()) {
      result.failure = file + ": " + refusal;
      return result;
    }
  }
  std::string gathered;
  FrontEndOptions options;
  options.printerPath = printer;
  options.menuFilePath = [&guard] { return guard.MenuPath(); };
  CommandPlatform platform(std::move(options), file.empty() ? nullptr : &gathered);
  Printer out(platform);
  for (result.failedMenu = 0; result.failedMenu < menus.size(); ++result.failedMenu) {
    const Menu& menu = menus[result.failedMenu];
    try {
      // One job for each menu on a printer that takes jobs, as for each F3.
      PrintSession print(out, menu.title);
      // The printout the menu view's F3 sends.
      for (int i = 0; i < printout::kHeadingLines; ++i) {
        Send(out, printout::HeadingLine(i, menu.title));
      }
      for (const std::string& line : menu.lines) Send(out, printout::ProcedureLine(line));
      Send(out, printout::RuleLine());
      print.Finish();
    } catch (const Error& e) {
      result.error = e.number;
      result.destination = platform.PrinterName();
      return result;
    }
  }
  std::string reason;
  if (!file.empty() && !WriteOutputFile(file, gathered, guard, reason, OutputMode::Append)) {
    result.failure = file + ": " + reason;
  }
  return result;
}

std::string DestinationWords(const std::string& dest) {
  if (dest.empty()) return "the printer";
  const PrinterDestination destination = ParsePrinterDestination(dest);
  if (destination.kind == PrinterDestination::Kind::PrintService) {
    return dest + (destination.name.empty() ? " (the print service's default destination)"
                                            : " (print service queue)");
  }
  struct stat st {};
  const bool device = ::stat(dest.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
  return dest + (device ? " (printer device)" : " (file)");
}

}  // namespace kc::cli
