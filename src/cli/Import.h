// Reading recipes from the formats other programs write (web pages with schema.org data,
// schema.org JSON, Meal-Master, plain text) into the recipe model, and turning each into a menu
// the menu file can hold, laid out as every import lays recipes out (recipe/MenuLayout.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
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
  // The bytes written so far, those held back included.
  uint64_t Size() const { return static_cast<uint64_t>(size_) + buffer_.size(); }
  // size bytes from offset at (written or held back) into bytes; 0, or the errno of the read.
  int ReadAt(uint64_t at, size_t size, std::string& bytes) const;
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

// The hash the key tables file a key's bytes under. Tests put in one that gives every key the
// same hash, to show that every hit is confirmed by the bytes; the one before is returned.
using KeyHashFunction = uint64_t (*)(std::string_view bytes);
KeyHashFunction SetKeyHash(KeyHashFunction hash);
uint64_t KeyHash(std::string_view bytes);

// Numbers in blocks of 64 Ki, so that no block is held twice while they grow: each in Bytes
// bytes (the low ones), so that offsets below 1 TiB take 5 bytes, 32 bits 4.
template <size_t Bytes>
class PackedList {
 public:
  void Push(uint64_t value) {
    if ((size_ & kMask) == 0) blocks_.push_back(std::make_unique<uint8_t[]>((kMask + 1) * Bytes));
    uint8_t* at = &blocks_.back()[(size_ & kMask) * Bytes];
    for (size_t i = 0; i < Bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
    ++size_;
  }
  uint64_t operator[](size_t index) const {
    const uint8_t* at = &blocks_[index >> kShift][(index & kMask) * Bytes];
    uint64_t value = 0;
    for (size_t i = 0; i < Bytes; ++i) value |= uint64_t{at[i]} << (8 * i);
    return value;
  }
  size_t Size() const { return size_; }

 private:
  static constexpr size_t kShift = 16;
  static constexpr size_t kMask = (size_t{1} << kShift) - 1;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t size_ = 0;
};
// Where each entry starts in its file (below 1 TiB: a menu file is far smaller; an offset
// beyond would only make a hit not confirmed, never a menu taken for another).
using OffsetList = PackedList<5>;

// Numbered entries (0, 1, ...) filed by their keys' hashes in an open-addressing table of 4
// bytes a slot (the entry), at most four fifths full, that grows by half; beside it 32 bits of
// each entry's hash. A hit is only a candidate: the caller confirms it with the key's bytes.
class KeyTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // The first entry filed (in the order filed) under hash for which same(entry) holds; kNone
  // when there is none.
  template <typename Same>
  uint32_t Find(uint64_t hash, Same&& same) const {
    if (slots_.empty()) return kNone;
    const uint32_t tag = TagOf(hash);
    for (size_t at = Home(tag, slots_.size());; at = at + 1 == slots_.size() ? 0 : at + 1) {
      const uint32_t slot = slots_[at];
      if (slot == 0) return kNone;
      if (tags_[slot - 1] == tag && same(slot - 1)) return slot - 1;
    }
  }
  // Files entry (above every entry filed before) under hash, after those filed before it.
  void Add(uint64_t hash, uint32_t entry);

 private:
  static uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
  static size_t Home(uint32_t tag, size_t size) {
    return static_cast<size_t>((uint64_t{tag} * size) >> 32);  // any size, not only powers of 2
  }
  void Place(std::vector<uint32_t>& slots, uint32_t slot) const;
  void Grow();

  std::vector<uint32_t> slots_;  // an entry + 1; 0 for an empty slot
  PackedList<4> tags_;           // each entry's 32 bits of hash (0 for one not filed)
  size_t size_ = 0;
};

// The menus an import or a merge knows, to know a menu again by its title and lines exactly as
// the file holds them: first those of the menu file (entry N - 1 for menu N, where its bytes
// start in that file), then those the command takes (their bytes as MenuFile::MenuBytes gives
// them, terminator included, in a file of the command's own). Each is filed by a hash of its
// bytes and holds no text: a hit is confirmed by reading the menu again, so that no two menus
// are ever taken as one because their hashes meet.
class KnownMenus {
 public:
  static constexpr uint32_t kNone = KeyTable::kNone;

  // taken: where the menus taken are written, open.
  explicit KnownMenus(SpoolFile& taken) : taken_(taken) {}
  ~KnownMenus();
  KnownMenus(const KnownMenus&) = delete;
  KnownMenus& operator=(const KnownMenus&) = delete;

  // Opens the menu file for reading its menus again; false when it cannot be opened (then no
  // menu of it is known again: each is taken as not there).
  bool OpenMenuFile(const std::string& path);
  // The next menu of the menu file, which starts at offset there; filed.
  void AddFromFile(const Menu& menu, uint64_t offset);
  // The first entry filed with menu's title and lines for which skip(entry) is false; kNone
  // when there is none.
  template <typename Skip>
  uint32_t Find(const Menu& menu, Skip&& skip) {
    SetBytes(menu);
    const bool plain = Plain(menu);
    return table_.Find(KeyHash(bytes_),
                       [&](uint32_t entry) { return !skip(entry) && Holds(entry, menu, plain); });
  }
  uint32_t Find(const Menu& menu) {
    return Find(menu, [](uint32_t) { return false; });
  }
  // Writes the menu to the menus taken as the next entry; filed when file is true (else known
  // only by its number).
  void AddTaken(const Menu& menu, bool file);
  // The entries: the menu file's menus and those taken.
  size_t Size() const { return offsets_.Size(); }

 private:
  // Whether no text of the menu holds a byte that MenuBytes writes as it is but the file's
  // reading takes for more than a character (a quote, a line end, a zero byte, a Ctrl-Z): then
  // equal bytes are an equal title and lines.
  static bool Plain(const Menu& menu);
  void SetBytes(const Menu& menu);  // bytes_: the menu's bytes
  // Whether entry is menu (whose bytes are in bytes_).
  bool Holds(uint32_t entry, const Menu& menu, bool plain);
  // Whether the menu file's bytes at offset are bytes_, read through a window of the file.
  bool WindowHolds(uint64_t offset);
  // Whether the menu file's menu at offset, read as the menus are read, is menu.
  bool FileMenuIs(uint64_t offset, const Menu& menu);

  SpoolFile& taken_;
  int fd_ = -1;         // the menu file, read again
  size_t inFile_ = 0;   // the entries of the menu file
  OffsetList offsets_;  // where each entry starts
  KeyTable table_;
  std::string bytes_;   // the bytes of the menu looked for
  std::string other_;   // the bytes read again
  std::string window_;  // bytes of the menu file from windowAt_ on
  uint64_t windowAt_ = 0;
  std::string item_;  // an item read again
};

}  // namespace kc::cli
