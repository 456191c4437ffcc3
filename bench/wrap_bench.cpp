// Wrapping one long line, as an import lays out a pasted or fetched text that has no line ends:
// WrapText into the menu's 76 columns and JoinText back, and the whole import of the line as a
// text file (read, laid out, cut into menu lines of 255 bytes, as `kelvcook import --dry-run`
// does), on 1 and 10 MB of words (a word of 100 KB among them, cut across lines), beside
// `fold -s -w 76` on the same bytes in a file (the same work done by a plain tool, process start
// and all), timed in the same run.
//
// Prints per size: the seconds of the wrap, the join, the import and fold, the wrap and the
// import over fold, and the time per MB at 10 MB over that at 1 MB of each (1 for linear time;
// the goal is at most 2).
// With KC_BENCH_TINY=1 (CTest): 100 KB and 1 MB, one round; the goals do not count.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli/Import.h"
#include "recipe/MenuLayout.h"

extern char** environ;

namespace {

bool Tiny() {
  return std::getenv("KC_BENCH_TINY") != nullptr;
}

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// size bytes of words of 1 to 12 letters, some of them accented (two bytes a letter), one space
// between them, and one word of 100 KB in the middle.
std::string Text(size_t size) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(1, 12);
  std::uniform_int_distribution<int> letter(0, 25);
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size) {
    if (!text.empty()) text += ' ';
    if (text.size() > size / 2 && text.size() < size / 2 + 80) text += std::string(100000, 'w');
    const int letters = length(random);
    for (int i = 0; i < letters; ++i) {
      const int c = letter(random);
      if (c == 0) {
        text += "\xC3\xA9";  // é
      } else {
        text += static_cast<char>('a' + c);
      }
    }
  }
  return text;
}

// The best of rounds runs of fold -s -w 76 on the file, its output to /dev/null.
double FoldSeconds(const std::string& path, int rounds) {
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char fold[] = "fold";
    char s[] = "-s";
    char w[] = "-w";
    char width[] = "76";
    char* argv[] = {fold, s, w, width, nullptr};
    const double start = NowSeconds();
    pid_t child = -1;
    if (posix_spawnp(&child, "fold", &actions, nullptr, argv, environ) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    best = std::min(best, NowSeconds() - start);
    posix_spawn_file_actions_destroy(&actions);
  }
  return best;
}

struct Figures {
  double wrap = 1e9;
  double join = 1e9;
  double import = 1e9;
  double fold = 0;
};

// The import of the text as a text file: its recipes read and each made a menu. The menus' lines.
size_t Import(const std::string& bytes) {
  const kc::cli::ImportedInput input = kc::cli::ReadImport(bytes, kc::cli::ImportFormat::Text);
  size_t lines = 0;
  std::vector<std::string> notes;
  for (const kc::recipe::Recipe& recipe : input.recipes) {
    if (const std::optional<kc::cli::Menu> menu = kc::cli::MenuFromRecipe(recipe, notes)) {
      lines += 1 + menu->lines.size();
    }
  }
  return lines;
}

Figures Measure(size_t size, int rounds) {
  const std::string text = Text(size);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kelvcook-wrap-" + std::to_string(::getpid())))
          .string();
  {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  Figures figures;
  for (int round = 0; round < rounds; ++round) {
    double start = NowSeconds();
    const std::vector<std::string> lines =
        kc::recipe::WrapText(text, kc::recipe::kLayoutWidth, kc::recipe::kLayoutWidth - 2);
    figures.wrap = std::min(figures.wrap, NowSeconds() - start);
    start = NowSeconds();
    const std::string joined =
        kc::recipe::JoinText(lines, kc::recipe::kLayoutWidth, kc::recipe::kLayoutWidth - 2);
    figures.join = std::min(figures.join, NowSeconds() - start);
    if (joined != text) {
      std::fprintf(stderr, "wrap_bench: the joined lines are not the text\n");
      std::exit(1);
    }
    const std::string file = "Soup\n\n" + text + "\n";
    start = NowSeconds();
    const size_t menuLines = Import(file);
    figures.import = std::min(figures.import, NowSeconds() - start);
    if (menuLines < text.size() / 300) {  // lines of 255 bytes at most, most of them full
      std::fprintf(stderr, "wrap_bench: the import gave %zu menu lines\n", menuLines);
      std::exit(1);
    }
  }
  figures.fold = FoldSeconds(path, rounds);
  std::filesystem::remove(path);
  return figures;
}

}  // namespace

int main() {
  const int rounds = Tiny() ? 1 : 3;
  const size_t small = Tiny() ? 100000 : 1000000;
  const size_t large = Tiny() ? 1000000 : 10000000;
  std::vector<Figures> figures;
  for (const size_t size : {small, large}) {
    const Figures f = Measure(size, rounds);
    figures.push_back(f);
    std::printf(
        "%5.1f MB  wrap %.3f s  join %.3f s  import %.3f s  fold -s -w 76 %.3f s  wrap/fold %.2f  "
        "import/fold %.2f\n",
        static_cast<double>(size) / 1e6, f.wrap, f.join, f.import, f.fold,
        f.fold > 0 ? f.wrap / f.fold : 0.0, f.fold > 0 ? f.import / f.fold : 0.0);
  }
  // Seconds per MB at the larger size over the smaller: the sizes differ tenfold.
  const double scale = static_cast<double>(small) / static_cast<double>(large);
  const double wrapGrowth =
      (figures[1].wrap + figures[1].join) / (figures[0].wrap + figures[0].join) * scale;
  const double importGrowth = figures[1].import / figures[0].import * scale;
  std::printf(
      "time per MB at the larger size over the smaller: wrap and join %.2f, import %.2f "
      "(goal at most 2: %s)\n",
      wrapGrowth, importGrowth, wrapGrowth <= 2 && importGrowth <= 2 ? "met" : "missed");
  return 0;
}
