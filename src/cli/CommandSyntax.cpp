/*
 * Declares a command's options to CLI11 and renders the same declarations as a usage line and a
 * manual synopsis. Each declaring method does two things: it adds the option to the subcommand,
 * and it appends a Word to words_. UsageLine and SynopsisLine then walk words_ in that order, so
 * the order of the declaring calls is the order shown. An option added to the subcommand directly
 * would parse but be absent from both lines.
 */
#include "cli/CommandSyntax.h"

#include <CLI/CLI.hpp>
#include <cctype>

namespace kc::cli {

namespace {

// The separator goes in only once text has something in it, so a single part comes back unchanged.
std::string Joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += between;
    text += part;
  }
  return text;
}

std::string Bracketed(const std::string& text, bool optional) {
  return optional ? "[" + text + "]" : text;
}

// Text as it stands in scdoc: its markup characters escaped.
std::string ScdocText(std::string_view text) {
  // Each markup character gets a backslash before it: a_b becomes a\_b, which keeps the underscore
  // from starting an underline.
  std::string out;
  for (const char c : text) {
    if (c == '*' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string Bold(std::string_view text) {
  return "*" + ScdocText(text) + "*";
}

// The name of a value, underlined: in lower case unless it is a single letter.
std::string Placeholder(std::string_view name) {
  std::string shown(name);
  if (shown.size() > 1) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return "_" + ScdocText(shown) + "_";
}

}  // namespace

// Defined here rather than in the header because only the two Operands overloads below use it. The
// values vector is bound by reference and filled at parsing, so it must outlive the parse.
template <typename T>
CLI::Option* CommandSyntax::AddOperands(const std::string& name, std::vector<T>& values,
                                        const std::string& help, Count count) {
  CLI::Option* option = command_->add_option(name, values, help);
  if (count != Count::Any) option->required();
  // A vector option takes several values by default; this limits it to one.
  if (count == Count::One) option->expected(1);
  // The last two fields are optional and repeated: Any gives [NAME...], OneOrMore gives NAME...,
  // One gives NAME.
  words_.push_back({Word::Kind::Operands, name, {}, count == Count::Any, count != Count::One});
  return option;
}

CLI::Option* CommandSyntax::Operands(const std::string& name, std::vector<std::string>& values,
                                     const std::string& help, Count count) {
  return AddOperands(name, values, help, count);
}

CLI::Option* CommandSyntax::Operands(const std::string& name, std::vector<long long>& values,
                                     const std::string& help, Count count) {
  return AddOperands(name, values, help, count);
}

bool CommandSyntax::Given() const {
  return command_->parsed();
}

// The subcommand belongs to app and command_ only points to it, so app must outlive this object.
CommandSyntax::CommandSyntax(CLI::App& app, const std::string& name, const std::string& description)
    : command_(app.add_subcommand(name, description)) {}

CLI::Option* CommandSyntax::Value(const std::string& name, std::string& value,
                                  const std::string& help, const std::string& valueName) {
  CLI::Option* option = command_->add_option(name, value, help)->type_name(valueName);
  // Options are always marked optional, hence their brackets. The repeated field keeps its
  // default, since only operands are rendered with it.
  words_.push_back({Word::Kind::Value, name, {valueName}, true});
  return option;
}

CLI::Option* CommandSyntax::Choice(const std::string& name, std::string& value,
                                   const std::string& help, const std::vector<std::string>& choices,
                                   const std::string& typeName) {
  // IsMember makes parsing reject a value outside choices, and the same list is kept in words_, so
  // the lines show exactly what is accepted.
  CLI::Option* option =
      command_->add_option(name, value, help)->check(CLI::IsMember(choices))->type_name(typeName);
  words_.push_back({Word::Kind::Choice, name, choices, true});
  return option;
}

CLI::Option* CommandSyntax::Flag(const std::string& name, bool& value, const std::string& help) {
  CLI::Option* option = command_->add_flag(name, value, help);
  words_.push_back({Word::Kind::Flag, name, {}, true});
  return option;
}

std::string CommandSyntax::UsageLine() const {
  std::string line = command_->get_name();
  for (const Word& word : words_) {
    std::string text;
    switch (word.kind) {
      case Word::Kind::Operands:
        text = word.name + (word.repeated ? "..." : "");
        break;
      case Word::Kind::Value:
      case Word::Kind::Choice:
        // A Value holds one name, so no bar appears: --file PATH. A Choice with a and b gives
        // --name a|b.
        text = word.name + " " + Joined(word.values, "|");
        break;
      case Word::Kind::Flag:
        text = word.name;
        break;
    }
    line += " " + Bracketed(text, word.optional);
  }
  return line;
}

std::string CommandSyntax::SynopsisLine() const {
  std::string line = Bold(command_->get_name());
  for (const Word& word : words_) {
    std::string text;
    switch (word.kind) {
      case Word::Kind::Operands:
        text = Placeholder(word.name) + (word.repeated ? "..." : "");
        break;
      case Word::Kind::Value:
        // Taking front() is valid because Value stores exactly one name.
        text = Bold(word.name) + " " + Placeholder(word.values.front());
        break;
      case Word::Kind::Choice: {
        std::vector<std::string> choices;
        // Choices are typed literally, so they are bold like option names rather than underlined
        // like placeholders. The bars are joined in afterwards and stay outside the bold.
        for (const std::string& choice : word.values) choices.push_back(Bold(choice));
        text = Bold(word.name) + " " + Joined(choices, "|");
        break;
      }
      case Word::Kind::Flag:
        text = Bold(word.name);
        break;
    }
    line += " " + Bracketed(text, word.optional);
  }
  return line;
}

}  // namespace kc::cli
