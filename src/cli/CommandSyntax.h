// The options of one command: declared on the command's subcommand of the program's command line
// and, in the order declared, written into the command's usage line and its line of the manual's
// synopsis, so that both say exactly what the command takes.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace kc::cli {

class CommandSyntax {
 public:
  // How many operands a command takes.
  enum class Count : uint8_t { One, OneOrMore, Any };

  // The subcommand name, added to app.
  CommandSyntax(CLI::App& app, const std::string& name, const std::string& description);

  // The operands, NAME, NAME... or [NAME...].
  template <typename T>
  CLI::Option* Operands(const std::string& name, std::vector<T>& values, const std::string& help,
                        Count count) {
    CLI::Option* option = command_->add_option(name, values, help);
    if (count != Count::Any) option->required();
    if (count == Count::One) option->expected(1);
    words_.push_back({Word::Kind::Operands, name, {}, count == Count::Any, count != Count::One});
    return option;
  }
  // An option with a value: [--name VALUE].
  CLI::Option* Value(const std::string& name, std::string& value, const std::string& help,
                     const std::string& valueName);
  // An option whose value is one of choices: [--name a|b|c]. typeName names the value in --help.
  CLI::Option* Choice(const std::string& name, std::string& value, const std::string& help,
                      const std::vector<std::string>& choices, const std::string& typeName);
  // An option without a value: [--name].
  CLI::Option* Flag(const std::string& name, bool& value, const std::string& help);

  // After parsing: whether the command was given.
  bool Given() const { return command_->parsed(); }

  // The usage line, without the program's name: "show N... [--file PATH]".
  std::string UsageLine() const;
  // The same in the manual's scdoc markup: "*show* _N_... [*--file* _path_]"; the names of
  // values in lower case, except a one-letter one (N, as the manual writes numbers).
  std::string SynopsisLine() const;

 private:
  struct Word {
    enum class Kind : uint8_t { Operands, Value, Choice, Flag };
    Kind kind;
    std::string name;
    std::vector<std::string> values;  // the value's name, or the choices
    bool optional;
    bool repeated = false;  // operands: more than one may be given
  };

  CLI::App* command_;
  std::vector<Word> words_;
};

}  // namespace kc::cli
