// kelvcook export: menus (all of them by default) written in another format, to standard output,
// a file, or one file per menu in a directory. The menu file itself is never written.
#include <sys/stat.h>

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
    MenuList list;
    try {
      list = ReadMenus(*menuFile);
    } catch (const Error& e) {
      return Output().FileFailure(*menuFile, e);
    }
    if (const int status = CheckNumbers(options_.numbers, list.menus.size(), Output())) {
      return status;
    }
    std::vector<size_t> chosen(options_.numbers.begin(), options_.numbers.end());
    if (options_.numbers.empty()) {
      for (size_t i = 1; i <= list.menus.size(); ++i) chosen.push_back(i);
    }
    if (list.error != 0) Output().WarnReading(list.menus.size(), list.error);
    for (const size_t number : chosen) {
      std::string problem;
      std::optional<Menu> scaled = options_.scale.Scaled(list.menus[number - 1], number, problem);
      if (!scaled) return Output().Fail(problem, "; nothing exported");
      list.menus[number - 1] = std::move(*scaled);
    }

    const std::string& output = options_.output;
    const MenuFileGuard guard(options_.file.Location());
    std::string reason;
    if (options_.format == "html") {
      if (output.empty() || output == "-") {
        return Output().Fail("--format html writes a web site: give its directory with -o DIR");
      }
      if (!ExportSite(list.menus, chosen, output, guard, reason)) {
        return Output().Fail(reason);
      }
      return kExitDone;
    }
    struct stat st {};
    if (!output.empty() && ::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // One file per menu in the directory.
      for (const size_t number : chosen) {
        const Menu& menu = list.menus[number - 1];
        const std::string path = output + "/" + ExportFileName(number, menu, format);
        if (!WriteOutputFile(path, ExportMenu(menu, format), guard, reason)) {
          return Output().Fail(path, ": ", reason, "; menu ", number,
                               " and those after it not exported");
        }
      }
      return kExitDone;
    }
    std::vector<Menu> menus;
    menus.reserve(chosen.size());
    for (const size_t number : chosen) menus.push_back(list.menus[number - 1]);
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

 private:
  struct Options {
    std::string format;              // --format
    std::string output;              // -o PATH: a file or a directory
    std::vector<long long> numbers;  // none: every menu
    ScaleOption scale;
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddExportCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<ExportCommand>(app, output);
}

}  // namespace kc::cli
