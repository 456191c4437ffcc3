// kelvcook search WORD...: the menus whose title or lines hold every word, in any case and with
// accents ignored.
#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/SearchMatch.h"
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
    MenuMatcher matcher(wanted);
    // The numbers are as wide as the count of menus, known at the end of the file: the matches
    // wait until then, up to a bound; past it, the file is read once more and each match is
    // printed as it is found.
    std::vector<size_t> numbers;
    std::string titles;  // the waiting matches' titles, one after another
    std::vector<size_t> titleEnds;
    bool overflow = false;
    size_t count = 0;
    int error = 0;
    try {
      SearchScan scan(*menuFile, matcher);
      while (scan.Next()) {
        if (overflow || !scan.Matches()) continue;  // past the bound only the count is wanted
        numbers.push_back(scan.Count());
        titles += scan.Title();
        titleEnds.push_back(titles.size());
        overflow = titles.size() + numbers.size() * 2 * sizeof(size_t) > kWaitingBytes;
      }
      count = scan.Count();
      error = scan.ErrorNumber();
      const size_t width = std::to_string(count).size();
      if (!overflow) {
        for (size_t i = 0; i < numbers.size(); ++i) {
          const size_t begin = i == 0 ? 0 : titleEnds[i - 1];
          Output().PrintTitle(numbers[i],
                              std::string_view(titles).substr(begin, titleEnds[i] - begin), width);
        }
      } else {
        SearchScan again(*menuFile, matcher);
        while (again.Count() < count && again.Next()) {
          if (again.Matches()) Output().PrintTitle(again.Count(), again.Title(), width);
        }
      }
    } catch (const Error& e) {
      return Output().FileFailure(*menuFile, e);
    }
    if (error != 0) Output().WarnReading(count, error);
    return kExitDone;
  }

 private:
  // The bound on the matches kept until the end of the file.
  static constexpr size_t kWaitingBytes = size_t{16} << 20;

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
