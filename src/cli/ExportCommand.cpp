// kelvcook export: menus (all of them by default) written in another format, to standard output,
// a file, or one file per menu in a directory. The menu file itself is never written.
#include <sys/stat.h>

#include <optional>

#include "cli/Command.h"
#include "cli/Export.h"
#include "cli/MenuFileOption.h"
#include "cli/NumberedMenus.h"
#include "cli/ScaleOption.h"
#include "cli/WebSite.h"
#include "cli/WholeFiles.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

class ExportCommand final : public Command {
 public:
  ExportCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "export", "menus N... (all by default) in another format", output) {
    Declare().Choice("--format", options_.format,
                     "text (as show prints), markdown, json, mealmaster, html (a web site: -o DIR)",
                     {"text", "markdown", "json", "mealmaster", "html"}, "F");
    Declare().Value(
        "-o", options_.output,
        "the file to write, or a directory for one file per menu (default: standard output)",
        "PATH");
    Declare().Operands("N", options_.numbers, "reference numbers", CommandSyntax::Count::Any);
    options_.scale.Declare(Declare());
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const ExportFormat format = ExportFormatNamed(options_.format).value_or(ExportFormat::Text);
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    const std::string& output = options_.output;
    const bool toStandardOutput = output.empty() || output == "-";
    struct stat st {};
    const bool toDirectory =
        !output.empty() && ::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (options_.format == "html" && toStandardOutput) {
      return Output().Fail("--format html writes a web site: give its directory with -o DIR");
    }
    try {
      // Every menu, to standard output, a file or one file each in a directory, is written as
      // the file is read; the menus named by number and a site are gathered first.
      if (options_.format != "html" && options_.numbers.empty()) {
        return Stream(*menuFile, format, toStandardOutput ? nullptr : &output, toDirectory);
      }
      if (options_.numbers.empty()) return StreamSite(*menuFile);
      return Gather(*menuFile, format, toDirectory);
    } catch (const Error& e) {
      return Output().FileFailure(*menuFile, e);
    }
  }

 private:
  struct Options {
    std::string format;              // --format
    std::string output;              // -o PATH: a file or a directory
    std::vector<long long> numbers;  // none: every menu
    ScaleOption scale;
    MenuFileOption file;
  };
  Options options_;

  // Every menu written as it is read: to standard output, or to the file (or the directory) at
  // output. A scaling that fails for any menu is said before anything is written, from a first
  // reading of the file.
  int Stream(MenuFile& menuFile, ExportFormat format, const std::string* output,
             bool toDirectory) const {
    std::string problem;
    Menu menu;
    if (options_.scale.Given()) {
      MenuStream stream(menuFile);
      while (stream.Next(menu)) {
        if (!options_.scale.Scaled(menu, stream.Count(), problem)) {
          return Output().Fail(problem, "; nothing exported");
        }
      }
    }
    const MenuFileGuard guard(options_.file.Location());
    std::string reason;
    ExportDocument document(format);
    std::string piece;
    std::ostream& out = Output().Out();
    // The document's file, opened once the menu file is read from, so that a menu file that
    // cannot be read is said as before; removed again unless it is written whole.
    std::optional<OutputFile> file;
    const bool toFile = output != nullptr && !toDirectory;
    auto fileFailure = [&] { return Output().Fail(*output, ": ", reason, "; nothing exported"); };
    MenuStream stream(menuFile);
    bool more = stream.Next(menu);
    if (toFile) {
      file.emplace(*output, guard);
      if (!file->Open(reason)) return fileFailure();
    }
    for (; more; more = stream.Next(menu)) {
      const size_t number = stream.Count();
      if (options_.scale.Given()) {
        std::optional<Menu> scaled = options_.scale.Scaled(menu, number, problem);
        if (!scaled)
          return Output().Fail(problem, "; menu ", number, " and those after it not exported");
        menu = std::move(*scaled);
      }
      if (toDirectory) {
        const std::string path = *output + "/" + ExportFileName(number, menu, format);
        if (!WriteOutputFile(path, ExportMenu(menu, format), guard, reason)) {
          return Output().Fail(path, ": ", reason, "; menu ", number,
                               " and those after it not exported");
        }
        continue;
      }
      document.Add(menu, piece);
      if (piece.size() >= kPieceBytes) {
        if (toFile) {
          if (!file->Write(piece, reason)) return fileFailure();
        } else {
          out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
          if (!out) break;
        }
        piece.clear();
      }
    }
    if (stream.ErrorNumber() != 0) Output().WarnReading(stream.Count(), stream.ErrorNumber());
    if (toDirectory) return kExitDone;
    document.End(piece);
    if (toFile) {
      if (!file->Write(piece, reason) || !file->Commit(reason)) return fileFailure();
      return kExitDone;
    }
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return kExitDone;  // the output is checked, as every command's, when the command ends
  }

  // Every menu as a web site, its pages written one at a time as the file is read (twice: the
  // site's names first, then its pages). A scaling that fails for any menu is said before
  // anything is written, from a first reading of the file.
  int StreamSite(MenuFile& menuFile) const {
    std::string problem;
    if (options_.scale.Given()) {
      MenuStream stream(menuFile);
      Menu menu;
      while (stream.Next(menu)) {
        if (!options_.scale.Scaled(menu, stream.Count(), problem)) {
          return Output().Fail(problem, "; nothing exported");
        }
      }
    }
    // The second reading stops where the first did: menus appended meanwhile are left out.
    size_t passes = 0;
    size_t count = 0;
    int error = 0;
    size_t unscaled = 0;
    const SiteMenus menus = [&](const std::function<bool(size_t, const Menu&)>& take) {
      const bool first = passes++ == 0;
      MenuStream stream(menuFile);
      Menu menu;
      while ((first || stream.Count() < count) && stream.Next(menu)) {
        std::optional<Menu> scaled = options_.scale.Scaled(menu, stream.Count(), problem);
        if (!scaled) {
          unscaled = stream.Count();  // a menu changed since the first reading
          return;
        }
        if (!take(stream.Count(), *scaled)) return;
      }
      if (first) {
        count = stream.Count();
        error = stream.ErrorNumber();
      }
    };
    std::string reason;
    const bool written =
        ExportSite(menus, options_.output, MenuFileGuard(options_.file.Location()), reason);
    if (error != 0) Output().WarnReading(count, error);
    if (!written) return Output().Fail(reason);
    if (unscaled != 0) {
      return Output().Fail(problem, "; menu ", unscaled, " and those after it not exported");
    }
    return kExitDone;
  }

  // The menus named by number (or all of them, for one file), read first, then written.
  int Gather(MenuFile& menuFile, ExportFormat format, bool toDirectory) const {
    // Each number's place in the file, in the order given; the menus kept are only those named.
    std::vector<Menu> menus(options_.numbers.size());
    std::vector<size_t> chosen(options_.numbers.begin(), options_.numbers.end());
    size_t count = 0;
    int error = 0;
    {
      MenuStream stream(menuFile);
      Menu menu;
      while (stream.Next(menu)) {
        if (options_.numbers.empty()) {
          menus.push_back(menu);
          chosen.push_back(stream.Count());
          continue;
        }
        for (size_t i = 0; i < chosen.size(); ++i) {
          if (chosen[i] == stream.Count()) menus[i] = menu;
        }
      }
      count = stream.Count();
      error = stream.ErrorNumber();
    }
    if (const int status = CheckNumbers(options_.numbers, count, Output())) return status;
    if (error != 0) Output().WarnReading(count, error);
    for (size_t i = 0; i < menus.size(); ++i) {
      std::string problem;
      std::optional<Menu> scaled = options_.scale.Scaled(menus[i], chosen[i], problem);
      if (!scaled) return Output().Fail(problem, "; nothing exported");
      menus[i] = std::move(*scaled);
    }

    const std::string& output = options_.output;
    const MenuFileGuard guard(options_.file.Location());
    std::string reason;
    if (options_.format == "html") {
      if (!ExportSite(menus, chosen, output, guard, reason)) return Output().Fail(reason);
      return kExitDone;
    }
    if (toDirectory) {
      // One file per menu in the directory.
      for (size_t i = 0; i < menus.size(); ++i) {
        const std::string path = output + "/" + ExportFileName(chosen[i], menus[i], format);
        if (!WriteOutputFile(path, ExportMenu(menus[i], format), guard, reason)) {
          return Output().Fail(path, ": ", reason, "; menu ", chosen[i],
                               " and those after it not exported");
        }
      }
      return kExitDone;
    }
    const std::string document = ExportMenus(menus, format);
    if (output.empty() || output == "-") {
      Output().Out() << document;  // checked, as every command's output, when the command ends
      return kExitDone;
    }
    if (!WriteOutputFile(output, document, guard, reason)) {
      return Output().Fail(output, ": ", reason, "; nothing exported");
    }
    return kExitDone;
  }

  // Standard output is written in pieces of about this size.
  static constexpr size_t kPieceBytes = size_t{64} * 1024;
};

}  // namespace

std::unique_ptr<Command> AddExportCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<ExportCommand>(app, output);
}

}  // namespace kc::cli
