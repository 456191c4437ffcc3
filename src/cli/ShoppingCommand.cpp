// kelvcook shopping N...: one shopping list from the ingredients of the menus given, equal
// ingredients in the same unit added up, the rest under the menu they come from; to standard
// output, or printed to print's destinations.
#include "cli/Command.h"
#include "cli/Export.h"
#include "cli/MenuFileOption.h"
#include "cli/NumberedMenus.h"
#include "cli/Print.h"
#include "cli/ScaleOption.h"
#include "core/CodePage.h"
#include "core/Error.h"
#include "recipe/Shopping.h"

namespace kc::cli {

namespace {

// Run gathers the recipes of all the menus before it builds the list, so a menu that fails to read
// or scale ends the command before any of the list is written or printed.
class ShoppingCommand final : public Command {
 public:
  ShoppingCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "shopping", "one shopping list from the ingredients of menus N...", output) {
    Declare().Operands("N", options_.numbers, "reference numbers", CommandSyntax::Count::OneOrMore);
    Declare().Choice("--format", options_.format, "text, markdown, json",
                     {"text", "markdown", "json"}, "F");
    Declare().Value("--printer", options_.printer,
                    "print the list (text) instead: a device or file path, 'cups' or 'cups:NAME'",
                    "DEST");
    options_.scale.Declare(Declare());
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    std::vector<FoundMenu> found;
    // A nonzero status becomes the exit code at once. The loop below pairs found[i] with
    // options_.numbers[i], so both must keep the same order and length.
    if (const int status = ReadNumbered(*menuFile, options_.numbers, found, Output())) {
      return status;
    }
    std::vector<recipe::ShoppingRecipe> recipes;
    for (size_t i = 0; i < found.size(); ++i) {
      const auto number = static_cast<size_t>(options_.numbers[i]);
      // A menu cut short by a read error would leave ingredients out of the sums unnoticed, so it
      // stops the whole command; show prints such a menu with a warning instead.
      if (found[i].error != 0) {
        return Output().Fail("menu ", number, " does not read to its end (",
                             ErrorText(found[i].error), "); no list made");
      }
      std::string problem;
      // Scaled menu by menu, since --servings gives each its own factor: with --servings 8, a menu
      // yielding 4 is doubled and one yielding 2 is multiplied by 4.
      const std::optional<Menu> scaled = options_.scale.Scaled(found[i].menu, number, problem);
      if (!scaled) return Output().Fail(problem);
      recipes.push_back({number, MenuRecipe(*scaled)});
    }
    const recipe::ShoppingList list = recipe::MakeShoppingList(recipes);
    // A printer destination takes precedence over --format: the list is then printed as text,
    // whatever format was asked for.
    if (!options_.printer.empty()) return Print(list, MenuFileGuard(options_.file.Location()));
    if (options_.format == "json") {
      Output().Out() << recipe::ShoppingJson(list);
    } else if (options_.format == "markdown") {
      Output().Out() << recipe::ShoppingMarkdown(list);
    } else {
      Output().Out() << recipe::ShoppingText(list);
    }
    return kExitDone;
  }

 private:
  // The list printed as F3 prints a menu: "Shopping list" its title, its lines the rest.
  int Print(const recipe::ShoppingList& list, const MenuFileGuard& guard) const {
    const std::string text = recipe::ShoppingText(list);
    Menu page;
    size_t start = 0;
    // Only text ended by a newline becomes a line. For "A\n\nB\n" the ends are 1, 2 and 4, giving
    // the title "A", an empty line and "B".
    for (size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
      std::string line =
          ToCodePage(text.substr(start, end - start), {.controlGlyphs = false}).bytes;
      // start is 0 for the first line only, as every later one begins at end + 1, so even an empty
      // first line becomes the title.
      if (start == 0) {
        page.title = std::move(line);
      } else {
        page.lines.push_back(std::move(line));
      }
    }
    const PrintResult result = PrintMenus({page}, options_.printer, guard);
    // failure carries a ready message and is looked at first; error is a number that still needs
    // its text and the destination.
    if (!result.failure.empty()) return Output().Fail(result.failure, "; nothing printed");
    if (result.error != 0) {
      return Output().Fail("shopping list not printed on ", DestinationWords(result.destination),
                           ": ", ErrorText(result.error));
    }
    return kExitDone;
  }

  struct Options {
    std::vector<long long> numbers;
    std::string format = "text";
    std::string printer;  // --printer: print the list there instead of writing it out
    ScaleOption scale;
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddShoppingCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<ShoppingCommand>(app, output);
}

}  // namespace kc::cli
