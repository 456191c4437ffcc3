// kelvcook edit N: menu N as UTF-8 text in the user's editor ($VISUAL, else $EDITOR, else vi),
// the title on the first line and one menu line per line. When the editor ends the text is
// checked against the menu file's rules; a text that breaks one is said, with a chance to edit
// it again on a terminal. The edited menu takes the old one's place with the menu file's rewrite
// (the old file kept as KelvCook.Txt~).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/MenuRewriting.h"
#include "cli/MenuText.h"
#include "cli/NumberedMenus.h"
#include "cli/WholeFiles.h"
#include "core/CodePage.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

// The editor's command line: $VISUAL, else $EDITOR, else vi.
std::vector<std::string> EditorWords() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    std::vector<std::string> words = CommandWords(value);
    if (!words.empty()) return words;
  }
  return {"vi"};
}

// Runs the editor on file, without a shell, and waits for it. Empty, or why it failed.
std::string RunEditor(const std::vector<std::string>& words, const std::string& file) {
  std::vector<std::string> args = words;
  args.push_back(file);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = ::fork();
  if (child < 0) return std::string("cannot start the editor: ") + std::strerror(errno);
  if (child == 0) {
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::string("cannot wait for the editor: ") + std::strerror(errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return "the editor '" + words.front() + "' could not be run (set VISUAL or EDITOR)";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    return "the editor ended with status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "the editor was ended by signal " + std::to_string(WTERMSIG(status));
  }
  return {};
}

// A temporary file of the text to edit, removed when it goes.
class EditFile {
 public:
  EditFile() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kelvcook-XXXXXX.txt";
    const int fd = ::mkstemps(path_.data(), 4);
    if (fd < 0) {
      path_.clear();
    } else {
      ::close(fd);
    }
  }
  ~EditFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  EditFile(const EditFile&) = delete;
  EditFile& operator=(const EditFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The menus in file order, menu number in its edited form; when that menu is not the one edited
// any more, nothing is changed.
class Replacement final : public MenuByMenu {
 public:
  Replacement(const CommandOutput& output, size_t number, const Menu& before, const Menu& after,
              std::string backup)
      : MenuByMenu(output),
        number_(number),
        before_(before),
        after_(after),
        backup_(std::move(backup)) {}

 protected:
  bool Begin(MenuFile& file, const ReadingEnd& /*end*/, const std::string& refusal,
             int& /*status*/) override {
    path_ = file.ResolvePath();
    refusal_ = refusal;
    reached_ = false;
    return true;
  }
  bool Take(size_t number, const Menu& menu, std::string_view bytes, RewriteSink& sink,
            int& status) override {
    if (number != number_) {
      sink.Write(bytes);
      return true;
    }
    if (menu != before_) return Changed(status);
    reached_ = true;
    std::vector<std::string> lines = after_.lines;
    lines.emplace_back("**");
    sink.Write(MenuFile::MenuBytes(after_.title, lines));
    return true;
  }
  Verdict End(size_t /*menus*/, RewriteSink& /*sink*/, std::string& tail, int& status) override {
    if (!reached_) {
      Changed(status);
      return Verdict::Failed;
    }
    if (!refusal_.empty()) {
      status = Output().Fail(path_, ": ", refusal_);
      return Verdict::Failed;
    }
    tail = "Menu " + std::to_string(number_) + " is now: " + Cp437ToUtf8(after_.title) +
           ". The file as it was is kept as " + backup_ + ".\n";
    return Verdict::Write;
  }

 private:
  bool Changed(int& status) const {
    status = Output().Fail("menu ", number_,
                           " changed while it was edited; nothing changed. The edited text was:\n",
                           EditableText(after_));
    return false;
  }

  const size_t number_;
  const Menu& before_;
  const Menu& after_;
  const std::string backup_;
  std::string path_;
  std::string refusal_;
  bool reached_ = false;
};

class EditCommand final : public Command {
 public:
  EditCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "edit", "menu N as text in $VISUAL or $EDITOR, put back when it ends",
                output) {
    Declare().Operands("N", options_.numbers, "reference number", CommandSyntax::Count::One);
    options_.file.Declare(Declare());
  }

  int Run() const override {
    const std::unique_ptr<MenuFile> menuFile = options_.file.Open();
    const long long number = options_.numbers.front();
    std::vector<FoundMenu> found;
    if (const int status = ReadNumbered(*menuFile, {number}, found, Output())) return status;
    // A file the edit would refuse to rewrite is said before the editor is started.
    ReadingEnd atStart;
    try {
      atStart = StreamedEnd(*menuFile);
    } catch (const Error& e) {
      return Output().FileFailure(*menuFile, e);
    }
    std::string reason;
    std::string refusal;
    int failure = kExitDone;
    if (!RewriteRefusal(*menuFile, atStart, Output(), refusal, failure)) return failure;
    if (!refusal.empty()) return Output().Fail(menuFile->ResolvePath(), ": ", refusal);
    const Menu before = found.front().menu;
    const std::string text = EditableText(before);

    const EditFile file;
    if (file.Path().empty() || !WriteWholeFile(file.Path(), text, reason)) {
      return Output().Fail("cannot make a file to edit: ", reason.empty() ? "no room" : reason);
    }
    Menu after;
    std::vector<std::string> notes;
    for (;;) {
      if (const std::string failed = RunEditor(EditorWords(), file.Path()); !failed.empty()) {
        return Output().Fail(failed, "; nothing changed");
      }
      std::string edited;
      if (!ReadWholeFile(file.Path(), edited, reason)) {
        return Output().Fail(file.Path(), ": ", reason, "; nothing changed");
      }
      if (edited == text) {
        Output().Out() << "Menu " << number << " unchanged; nothing changed.\n";
        return kExitDone;
      }
      notes.clear();
      if (MenuFromText(edited, after, reason, notes)) break;
      if (!AskAgain(reason)) return Output().Fail(reason, "; nothing changed");
    }
    for (const std::string& note : notes) Output().Err() << "kelvcook: note: " << note << '\n';
    if (after == before) {
      Output().Out() << "Menu " << number << " unchanged; nothing changed.\n";
      return kExitDone;
    }

    Replacement replacement(Output(), static_cast<size_t>(number), before, after,
                            menuFile->BackupPath());
    return RewriteMenuFile(*menuFile, Output(), replacement);
  }

 private:
  // On a terminal: says the reason and asks whether to edit again. Without one, false.
  bool AskAgain(const std::string& reason) const {
    if (::isatty(STDIN_FILENO) == 0) return false;
    Output().Err() << "kelvcook: " << reason << "\nedit again? [Y/n] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer.empty() || answer[0] == 'y' || answer[0] == 'Y';
  }

  struct Options {
    std::vector<long long> numbers;
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddEditCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<EditCommand>(app, output);
}

}  // namespace kc::cli
