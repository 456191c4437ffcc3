// Reading recipes from the formats other programs write (web pages with schema.org data,
// schema.org JSON, Meal-Master, plain text) into the recipe model, and turning each into a menu
// the menu file can hold, laid out as every import lays recipes out (recipe/MenuLayout.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/MenuReading.h"
#include "recipe/Recipe.h"
#include "recipe/TextEncoding.h"

namespace kc::cli {

// auto decides by the content; json also reads an HTML page's schema.org data.
enum class ImportFormat { Auto, MealMaster, Json, Text };

// The format named auto, mealmaster, json or text.
std::optional<ImportFormat> ImportFormatNamed(std::string_view name);

// What one input gave: its recipes, or why it gave none, and the encoding its bytes were read in.
struct ImportedInput {
  std::vector<recipe::Recipe> recipes;
  std::string error;          // set when there is no recipe to import
  std::string_view encoding;  // recipe::kUtf8, kWindows1252 or kCodePage437
};

// Reads the bytes of one input: decoded (UTF-8, else Windows-1252 or code page 437, whichever
// fits), then in the format given. Auto: JSON when the text starts as JSON, a web page when it is
// HTML (or page is true: its server said so), Meal-Master when a line is a Meal-Master header,
// else plain text. A web page is read only for its schema.org recipes (JSON-LD, else Microdata),
// never as text: one without them gives an error and no recipe.
ImportedInput ReadImport(std::string_view bytes, ImportFormat format, bool page = false);

// An input file whose recipes stand one after another in lines (Meal-Master, plain text), read
// part by part: judged whole first (its encoding; whether it is JSON or a web page, or may be
// one), then read recipe by recipe, so that no more than a recipe and a block of the file are
// held. It gives the recipes, the encoding and the error that ReadImport gives for the whole.
class StreamedInput {
 public:
  // Reads the file fd (from its start) through to judge it. false when it is to be read whole by
  // ReadImport (JSON, a web page or what may be one; --format json), and when the file cannot be
  // read: then with readError set.
  bool Judge(int fd, ImportFormat format, std::string& readError);
  std::string_view Encoding() const { return judge_.Decision(); }
  // Reads the file again, handing each recipe to take in order. The error ReadImport gives when
  // there is no recipe, else empty; readError set when the file could not be read.
  std::string Read(const std::function<void(const recipe::Recipe&)>& take, std::string& readError);

 private:
  // Reads the elements of a JSON array one by one, handing each element's recipes to take
  // (those the whole document would drop as the same as one before left out). false when the
  // text is not an array whose elements read alone as they read in it.
  bool ReadJsonElements(const std::function<void(const recipe::Recipe&)>& take);

  int fd_ = -1;
  bool json_ = false;           // a JSON array read element by element
  bool mealMaster_ = false;     // read as Meal-Master, else as plain text
  std::vector<bool> repeated_;  // of a JSON array: each recipe the same as one before it
  ImportFormat format_ = ImportFormat::Auto;
  recipe::EncodingJudge judge_;
};

// The menu for a recipe, laid out in menu lines: its texts in code page 437 (characters it lacks
// in their plain forms or spelled in Latin), double quotes as ', control characters left out, no
// line "**", no line longer than kLineLimit. nullopt when the title is empty. Notes on what was
// changed (each character left out, named with the text it was in) go to notes.
std::optional<Menu> MenuFromRecipe(const recipe::Recipe& recipe, std::vector<std::string>& notes);

// A menu's key, its title and lines, as a 96-bit hash: what the import and the merge keep of
// each menu to know it again, so that they hold no menu's text.
struct MenuKeyHash {
  uint64_t high = 0;
  uint32_t low = 0;
  bool operator==(const MenuKeyHash&) const = default;
};
MenuKeyHash KeyOf(const std::string& title, const std::vector<std::string>& lines);

// Menu keys, each with a number below kEmpty (the import's menu number, the merge's count of
// copies), in an open-addressing table of 16 bytes a key that grows by half.
class MenuKeyTable {
 public:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  // The number kept with key, or nullptr when the key is not there.
  uint32_t* Find(const MenuKeyHash& key);
  // Keeps key with number unless it is there already; the number kept.
  uint32_t& Insert(const MenuKeyHash& key, uint32_t number);

 private:
  struct Slot {
    uint64_t high = 0;
    uint32_t low = 0;
    uint32_t value = kEmpty;  // the number kept; kEmpty for an empty slot
  };
  size_t SlotOf(const MenuKeyHash& key) const;
  void Grow();
  void Rehash();

  std::vector<Slot> slots_;
  size_t size_ = 0;
};

// An unnamed file, gone when it is closed, that holds what a command makes before it is used
// whole: the import's and the merge's menu bytes and the lines a dry run prints. Written in
// blocks of 1 MiB. In the menu file's directory, since the bytes go to that file system (a
// /tmp held in memory would hold them in memory); in $TMPDIR (else /tmp) where that directory
// cannot hold one.
class SpoolFile {
 public:
  SpoolFile() = default;
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // Makes the file beside menuPath; 0, or the errno when no such file can be made.
  int Open(const std::string& menuPath);
  // Adds bytes; a failure to write is kept and said by Finish.
  void Write(std::string_view bytes);
  // Writes what is held back; 0, or the errno of the first write that failed.
  int Finish();
  int Descriptor() const { return fd_; }
  // Hands the file's bytes over in blocks, from its start; 0, or the errno when reading fails.
  template <typename Consumer>
  int ReadBack(Consumer&& consumer) const {
    std::string block;
    for (off_t at = 0;;) {
      if (const int error = ReadBlock(at, block); error != 0) return error;
      if (block.empty()) return 0;
      at += static_cast<off_t>(block.size());
      consumer(std::string_view(block));
    }
  }

 private:
  int ReadBlock(off_t at, std::string& block) const;

  int fd_ = -1;
  off_t size_ = 0;
  int error_ = 0;       // the errno of the first failed write
  std::string buffer_;  // bytes not yet written
};

}  // namespace kc::cli
