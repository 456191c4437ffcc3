// The options of one command: declared on the command's subcommand of the program's command line
// and, in the order declared, written into the command's usage line and its line of the manual's
// synopsis, so that both say exactly what the command takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// CLI11 is included where the options are parsed (CommandSyntax.cpp, Commands.cpp, main.cpp)
// and by the commands that use more of it than these declarations: every file that includes it
// adds its validators to the static initializers run at every start.
namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace kc::cli {

class CommandSyntax {
 public:
  // How many operands a command takes.
  enum class Count : uint8_t { OneOrMore, Any, One };

  // The subcommand name, added to app.
  CommandSyntax(CLI::App& app, const std::string& name, const std::string& description);

  // The operands, NAME... or [NAME...]; NAME alone for Count::One.
  CLI::Option* Operands(const std::string& name, std::vector<std::string>& values,
                        const std::string& help, Count count);
  CLI::Option* Operands(const std::string& name, std::vector<long long>& values,
                        const std::string& help, Count count);
  // An option with a value: [--name VALUE].
  CLI::Option* Value(const std::string& name, std::string& value, const std::string& help,
                     const std::string& valueName);
  // An option whose value is one of choices: [--name a|b|c]. typeName names the value in --help.
  CLI::Option* Choice(const std::string& name, std::string& value, const std::string& help,
                      const std::vector<std::string>& choices, const std::string& typeName);
  // An option without a value: [--name].
  CLI::Option* Flag(const std::string& name, bool& value, const std::string& help);

  // After parsing: whether the command was given.
  bool Given() const;
  // The command's subcommand of the program's command line.
  const CLI::App& Subcommand() const { return *command_; }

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
    bool repeated = true;  // operands: more than one may be given
  };

  template <typename T>
  CLI::Option* AddOperands(const std::string& name, std::vector<T>& values, const std::string& help,
                           Count count);

  CLI::App* command_;
  std::vector<Word> words_;
};

}  // namespace kc::cli
