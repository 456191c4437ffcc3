// kelvcook import FILE...: the recipes of the files appended as menus, all of them in one append.
#include "cli/Command.h"
#include "cli/Import.h"
#include "cli/MenuFileOption.h"
#include "cli/WholeFiles.h"
#include "core/CodePage.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

class ImportCommand final : public Command {
 public:
  ImportCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "import", "append the recipes of FILE... as menus, all in one append",
                output) {
    Declare().Choice("--format", options_.format, "auto (by content), mealmaster, json, text",
                     {"auto", "mealmaster", "json", "text"}, "F");
    Declare().Flag("--dry-run", options_.dryRun, "print what would be appended, change nothing");
    Declare().Operands("FILE", options_.files, "files to import", CommandSyntax::Count::OneOrMore);
    options_.file.Declare(Declare());
  }

  int Run() const override {
    std::vector<Menu> menus;
    if (const int status = ReadFiles(menus)) return status;
    if (menus.empty()) return Output().Fail("no recipe to import");

    // The new menus are numbered after the ones the file holds. An end the append cannot
    // complete (hidden behind a Ctrl-Z, an item too long to read) makes the append fail below.
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    size_t count = 0;
    try {
      count = ReadTitles(*menuFile).count;
    } catch (const Error& e) {
      if (e.number != err::kFileNotFound) return Output().FileFailure(*menuFile, e);
    }
    const std::string range =
        std::to_string(count + 1) + " to " + std::to_string(count + menus.size());
    if (options_.dryRun) {
      for (size_t i = 0; i < menus.size(); ++i) {
        if (i > 0) Output().Out() << '\n';
        Output().PrintMenu(menus[i]);
      }
      Output().Err() << "kelvcook: " << MenuCount(menus.size()) << " would be appended as numbers "
                     << range << "; nothing was changed\n";
      return kExitDone;
    }

    // Every menu in one append: either all of them are in the file or none.
    std::vector<std::string> bytes;
    for (const Menu& menu : menus) {
      std::vector<std::string> lines = menu.lines;
      lines.emplace_back("**");
      bytes.push_back(MenuFile::MenuBytes(menu.title, lines));
    }
    if (const AppendResult result = menuFile->AppendMenus(bytes); !result.IsOk()) {
      return Output().Fail(menuFile->ResolvePath() + ": " + std::string(result.Text()) +
                           "; nothing imported, the file is as it was");
    }
    Output().Out() << "appended " << MenuCount(menus.size()) << " as numbers " << range << '\n';
    return kExitDone;
  }

 private:
  // The menus of the recipes in the files, with a warning for each recipe skipped or changed;
  // kExitDone, or the failure's exit status once it is said.
  int ReadFiles(std::vector<Menu>& menus) const {
    const ImportFormat format = ImportFormatNamed(options_.format).value_or(ImportFormat::Auto);
    std::ostream& err = Output().Err();
    for (const std::string& path : options_.files) {
      std::string bytes;
      std::string reason;
      if (!ReadWholeFile(path, bytes, reason)) return Output().Fail(path, ": ", reason);
      const std::vector<Recipe> recipes = ReadRecipes(DecodeInput(bytes), format, reason);
      if (!reason.empty()) return Output().Fail(path, ": ", reason, "; nothing imported");
      if (recipes.empty()) err << "kelvcook: warning: " << path << ": no recipe found\n";
      for (size_t i = 0; i < recipes.size(); ++i) {
        std::vector<std::string> notes;
        std::optional<Menu> menu = MenuFromRecipe(recipes[i], notes);
        const std::string where = path + ", recipe " + std::to_string(i + 1);
        if (!menu) {
          err << "kelvcook: warning: " << where << " has no title; skipped\n";
          continue;
        }
        for (const std::string& note : notes) {
          err << "kelvcook: warning: " << where << " (" << Cp437ToUtf8(menu->title) << "): " << note
              << '\n';
        }
        menus.push_back(std::move(*menu));
      }
    }
    return kExitDone;
  }

  struct Options {
    std::string format;  // --format
    bool dryRun = false;
    std::vector<std::string> files;  // the files to import
    MenuFileOption file;             // the menu file they go into
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddImportCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<ImportCommand>(app, output);
}

}  // namespace kc::cli
