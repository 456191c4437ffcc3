// Importing real-looking recipes: 10,000 Meal-Master recipes in one archive and 1,000 recipe web
// pages (JSON-LD in a page of markup), each read, decoded, converted to the code page and laid
// out in menu lines exactly as `kelvcook import --dry-run` does, against a bare read(2) of the
// same bytes from the same files, timed in the same iterations (A B A B).
//
// Counters:
//   vs_read      import time over read(2) time (how many times slower than the bare read)
//   MB           the bytes read
//   recipes      the recipes that came through (must be every one)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/Import.h"

namespace {

bool Tiny() {
  return std::getenv("KC_BENCH_TINY") != nullptr;
}

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A bare read(2) of a file into a buffer: what reading the bytes costs and nothing more.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  char block[65536];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Words for generated texts.
const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = {"onion",   "garlic",  "butter",  "flour",  "stock",
                                                 "simmer",  "stir",    "until",   "golden", "crème",
                                                 "fraîche", "pepper",  "season",  "taste",  "bake",
                                                 "oven",    "minutes", "covered", "gently", "lid"};
  return words;
}

std::string Sentence(std::mt19937& random, int words) {
  std::uniform_int_distribution<size_t> pick(0, Words().size() - 1);
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i > 0) s += ' ';
    s += Words()[pick(random)];
  }
  return s;
}

// A temporary directory that goes at the end of the run.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvcook-import-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// One Meal-Master recipe in its columns, with a two-column block and a continuation.
std::string MealMasterRecipe(std::mt19937& random, int n) {
  char line[128];
  std::string r = "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n";
  r += "      Title: Stew number " + std::to_string(n) + "\r\n";
  r += " Categories: Soups, Main dish\r\n      Yield: 4 servings\r\n\r\n";
  for (int i = 0; i < 6; ++i) {
    std::snprintf(line, sizeof line, "%7s %-2s %-29s%7s %-2s %s\r\n", "1 1/2", "c",
                  Sentence(random, 3).c_str(), "2", "tb", Sentence(random, 2).c_str());
    r += line;
  }
  r += "        -- or a little more\r\n\r\n";
  for (int p = 0; p < 4; ++p) {
    for (int l = 0; l < 3; ++l) r += "  " + Sentence(random, 11) + "\r\n";
    r += "\r\n";
  }
  r += "MMMMM\r\n\r\n";
  return r;
}

// One recipe page: markup around a JSON-LD block with entities and sections.
std::string RecipePage(std::mt19937& random, int n) {
  std::string p = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Pie " +
                  std::to_string(n) + "</title>\n<script type=\"application/ld+json\">";
  p += "{\"@context\":\"https://schema.org\",\"@graph\":[{\"@type\":\"WebPage\",\"name\":\"x\"},";
  p += "{\"@type\":\"Recipe\",\"name\":\"Kwame&#39;s pie " + std::to_string(n) + "\",";
  p += "\"recipeYield\":[\"8\",\"8 slices\"],\"recipeCategory\":\"Dessert\",";
  p += "\"recipeIngredient\":[";
  for (int i = 0; i < 10; ++i) {
    if (i > 0) p += ',';
    p += "\"1 &frac12; cups " + Sentence(random, 3) + "\"";
  }
  p += "],\"recipeInstructions\":[{\"@type\":\"HowToSection\",\"name\":\"Crust\","
       "\"itemListElement\":[";
  for (int i = 0; i < 6; ++i) {
    if (i > 0) p += ',';
    p += "{\"@type\":\"HowToStep\",\"text\":\"<p>" + Sentence(random, 18) + "</p>\"}";
  }
  p += "]}]}]}</script></head><body>";
  for (int i = 0; i < 40; ++i) p += "<div class=\"c\"><p>" + Sentence(random, 12) + "</p></div>\n";
  p += "</body></html>\n";
  return p;
}

// Reads each file as import does: the recipes and their menus. Returns the recipes that came
// through.
size_t ImportFiles(const std::vector<std::string>& paths) {
  size_t recipes = 0;
  for (const std::string& path : paths) {
    const kc::cli::ImportedInput input =
        kc::cli::ReadImport(ReadBytes(path), kc::cli::ImportFormat::Auto);
    for (const kc::recipe::Recipe& recipe : input.recipes) {
      std::vector<std::string> notes;
      if (kc::cli::MenuFromRecipe(recipe, notes)) ++recipes;
    }
  }
  return recipes;
}

void RunAgainstRead(benchmark::State& state, const std::vector<std::string>& paths,
                    size_t expected) {
  double bestRead = 1e9;
  double bestImport = 1e9;
  size_t bytes = 0;
  size_t recipes = 0;
  for (auto _ : state) {
    double start = NowSeconds();
    bytes = 0;
    for (const std::string& path : paths) bytes += ReadBytes(path).size();
    bestRead = std::min(bestRead, NowSeconds() - start);
    start = NowSeconds();
    recipes = ImportFiles(paths);
    bestImport = std::min(bestImport, NowSeconds() - start);
  }
  if (recipes != expected) state.SkipWithError("not every recipe came through");
  state.counters["vs_read"] = bestImport / bestRead;
  state.counters["read_ms"] = bestRead * 1e3;
  state.counters["import_ms"] = bestImport * 1e3;
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["recipes"] = static_cast<double>(recipes);
}

void BM_ImportMealMaster(benchmark::State& state) {
  const int count = Tiny() ? 100 : 10'000;
  TempDir dir;
  std::mt19937 random(7);
  std::string archive;
  for (int i = 1; i <= count; ++i) archive += MealMasterRecipe(random, i);
  const std::string path = dir.Path() + "/archive.mmf";
  std::ofstream(path, std::ios::binary) << archive;
  RunAgainstRead(state, {path}, static_cast<size_t>(count));
}
BENCHMARK(BM_ImportMealMaster)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(Tiny() ? 1 : 5);

void BM_ImportWebPages(benchmark::State& state) {
  const int count = Tiny() ? 20 : 1'000;
  TempDir dir;
  std::mt19937 random(11);
  std::vector<std::string> paths;
  for (int i = 1; i <= count; ++i) {
    paths.push_back(dir.Path() + "/page" + std::to_string(i) + ".html");
    std::ofstream(paths.back(), std::ios::binary) << RecipePage(random, i);
  }
  RunAgainstRead(state, paths, static_cast<size_t>(count));
}
BENCHMARK(BM_ImportWebPages)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(Tiny() ? 1 : 5);

}  // namespace

BENCHMARK_MAIN();
