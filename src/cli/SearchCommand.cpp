// kelvcook search WORD...: the menus whose title or lines hold every word, in any case and with
// accents ignored.
#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/MenuSearch.h"
#include "cli/TextForms.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

class SearchCommand final : public Command {
 public:
  SearchCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "search",
                "menus whose title or lines hold every word (any case, accents ignored)", output) {
    Declare().Operands("WORD", options_.words, "words to look for",
                       CommandSyntax::Count::OneOrMore);
    options_.file.Declare(Declare());
  }

  int Run() const override {
    std::vector<std::u32string> wanted;
    for (const std::string& word : options_.words) {
      std::optional<std::u32string> form = SearchFormOfUtf8(word);
      if (!form) return Output().Fail("the search word '" + word + "' is not UTF-8 text");
      wanted.push_back(std::move(*form));
    }
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    MenuList found;
    try {
      found = ReadMenus(*menuFile);
    } catch (const Error& e) {
      return Output().FileFailure(*menuFile, e);
    }
    const size_t width = std::to_string(found.menus.size()).size();
    for (size_t i = 0; i < found.menus.size(); ++i) {
      const Menu& menu = found.menus[i];
      if (HoldsEvery(menu, wanted)) Output().PrintTitle(i + 1, menu.title, width);
    }
    if (found.error != 0) Output().WarnReading(found.menus.size(), found.error);
    return kExitDone;
  }

 private:
  struct Options {
    std::vector<std::string> words;
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddSearchCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<SearchCommand>(app, output);
}

}  // namespace kc::cli
