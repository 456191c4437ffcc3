#include "cli/Import.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "cli/HtmlModule.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/Error.h"
#include "core/Limits.h"
#include "menufile/ItemReader.h"
#include "menufile/PosixFile.h"
#include "recipe/HtmlRecipes.h"
#include "recipe/LenientJson.h"
#include "recipe/MealMaster.h"
#include "recipe/MenuLayout.h"
#include "recipe/PlainText.h"
#include "recipe/PlainTextLines.h"
#include "recipe/SchemaOrg.h"
#include "recipe/TextEncoding.h"

namespace kc::cli {

namespace {

bool StartsAsJson(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != text.npos && (text[first] == '{' || text[first] == '[');
}

// Turns the texts of a recipe into what the menu file can hold, in UTF-8 again for the layout
// (one character a column), and notes what it had to change.
class StoredRecipe {
 public:
  explicit StoredRecipe(std::vector<std::string>& notes) : notes_(notes) {}

  // The text in the code page's characters, single-spaced; where names it in a note.
  std::string Text(std::string_view utf8, const std::string& where) {
    std::string spaced(utf8);
    for (char& c : spaced) {
      if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = ' ';
    }
    const CodePageText stored = StoredText(spaced);
    if (!stored.dropped.empty()) {
      std::string note = where + ": left out";
      for (size_t i = 0; i < stored.dropped.size(); ++i) {
        note += (i == 0 ? " " : ", ") + DroppedName(stored.dropped[i].character);
      }
      notes_.push_back(std::move(note));
    }
    std::string bytes;
    bool space = false;
    for (const char c : stored.bytes) {
      const auto b = static_cast<uint8_t>(c);
      if (b < 0x20 || c == ' ') {  // a control byte would act, not show
        space = !bytes.empty();
        continue;
      }
      if (space) bytes += ' ';
      space = false;
      if (c == '"') {
        bytes += kQuoteInMenuLine;  // a quote would end the line's text where it stands
        quotes_ = true;
      } else {
        bytes += c;
      }
    }
    return Cp437ToUtf8(bytes);
  }

  // Converts every text; items that become empty go.
  recipe::Recipe Convert(const recipe::Recipe& in) {
    recipe::Recipe out;
    out.title = Text(in.title, "the title");
    for (const std::string& category : in.categories) {
      std::string text = Text(category, "the categories");
      // ", " separates the categories in the menu's header.
      for (size_t at; (at = text.find(", ")) != text.npos;) text.erase(at + 1, 1);
      if (!text.empty()) out.categories.push_back(std::move(text));
    }
    out.yield = Text(in.yield, "the yield");
    out.prepTime = Text(in.prepTime, "the preparation time");
    out.cookTime = Text(in.cookTime, "the cooking time");
    out.totalTime = Text(in.totalTime, "the total time");
    out.source = Text(in.source, "the source");
    size_t number = 0;
    for (const recipe::IngredientGroup& group : in.ingredients) {
      recipe::IngredientGroup converted;
      converted.heading = Text(group.heading, "an ingredient heading");
      for (const recipe::Ingredient& item : group.items) {
        const std::string where = "ingredient " + std::to_string(++number);
        recipe::Ingredient ingredient{Text(item.amount, where), Text(item.unit, where),
                                      Text(item.text, where)};
        if (ingredient.amount.empty() && ingredient.unit.empty() && ingredient.text.empty()) {
          continue;
        }
        converted.items.push_back(std::move(ingredient));
      }
      Keep(std::move(converted), out.ingredients);
    }
    number = 0;
    for (const recipe::DirectionSection& section : in.directions) {
      recipe::DirectionSection converted;
      converted.heading = Text(section.heading, "a direction heading");
      for (const std::string& paragraph : section.paragraphs) {
        std::string text = Text(paragraph, "direction " + std::to_string(++number));
        if (!text.empty()) converted.paragraphs.push_back(std::move(text));
      }
      Keep(std::move(converted), out.directions);
    }
    number = 0;
    for (const std::string& note : in.notes) {
      std::string text = Text(note, "note " + std::to_string(++number));
      if (!text.empty()) out.notes.push_back(std::move(text));
    }
    return out;
  }

  bool Quotes() const { return quotes_; }

 private:
  // A group or section that kept something: a heading or items. Only the first may go without a
  // heading; a later one without becomes part of the one before.
  static void Keep(recipe::IngredientGroup&& group, std::vector<recipe::IngredientGroup>& groups) {
    if (group.heading.empty() && group.items.empty()) return;
    if (group.heading.empty() && !groups.empty()) {
      for (auto& item : group.items) groups.back().items.push_back(std::move(item));
      return;
    }
    groups.push_back(std::move(group));
  }
  static void Keep(recipe::DirectionSection&& section,
                   std::vector<recipe::DirectionSection>& sections) {
    if (section.heading.empty() && section.paragraphs.empty()) return;
    if (section.heading.empty() && !sections.empty()) {
      for (auto& p : section.paragraphs) sections.back().paragraphs.push_back(std::move(p));
      return;
    }
    sections.push_back(std::move(section));
  }

  std::vector<std::string>& notes_;
  bool quotes_ = false;
};

// Splits text into pieces of at most kLineLimit bytes, at the last space that allows it.
// Linear in the text's size: the pieces are cut off a view, never erased from the front of the
// text (a line of 10 MB took seconds that way).
std::vector<std::string> Wrap(std::string_view text) {
  std::vector<std::string> pieces;
  while (text.size() > kLineLimit) {
    size_t cut = text.rfind(' ', kLineLimit);
    size_t next = cut + 1;
    if (cut == text.npos || cut == 0) cut = next = kLineLimit;
    pieces.emplace_back(text.substr(0, cut));
    text.remove_prefix(next);
  }
  pieces.emplace_back(text);
  return pieces;
}

}  // namespace

namespace {
constexpr std::string_view kTerminator = "**";

uint64_t RealKeyHash(std::string_view bytes) {
  return XXH3_64bits(bytes.data(), bytes.size());
}
KeyHashFunction keyHash = RealKeyHash;
}  // namespace

KeyHashFunction SetKeyHash(KeyHashFunction hash) {
  return std::exchange(keyHash, hash != nullptr ? hash : RealKeyHash);
}

uint64_t KeyHash(std::string_view bytes) {
  return keyHash(bytes);
}

void KeyTable::Place(std::vector<uint32_t>& slots, uint32_t slot) const {
  size_t at = Home(static_cast<uint32_t>(tags_[slot - 1]), slots.size());
  while (slots[at] != 0) at = at + 1 == slots.size() ? 0 : at + 1;
  slots[at] = slot;
}

void KeyTable::Grow() {
  std::vector<uint32_t> old = std::move(slots_);
  // Half as large again, not twice: while the entries move, both tables are held.
  slots_.assign(old.empty() ? 1024 : old.size() + old.size() / 2, 0);
  // From an empty slot on, so that the entries of one hash go in again in the order filed.
  size_t start = 0;
  while (start < old.size() && old[start] != 0) ++start;
  for (size_t i = 0; i < old.size(); ++i) {
    const uint32_t slot = old[(start + i) % old.size()];
    if (slot != 0) Place(slots_, slot);
  }
  old = {};
  // The old table's room goes back to the system: freed in the middle of the heap it would
  // stay counted against the program while later tables are made elsewhere.
  ::malloc_trim(0);
}

void KeyTable::Add(uint64_t hash, uint32_t entry) {
  while (tags_.Size() < entry) tags_.Push(0);
  tags_.Push(TagOf(hash));
  if ((size_ + 1) * 5 > slots_.size() * 4) Grow();
  Place(slots_, entry + 1);
  ++size_;
}

KnownMenus::~KnownMenus() {
  if (fd_ >= 0) ::close(fd_);
}

bool KnownMenus::OpenMenuFile(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

bool KnownMenus::Plain(const Menu& menu) {
  const auto plain = [](const std::string& text) {
    return text.find_first_of(std::string_view("\"\r\n\0\x1a", 5)) == std::string::npos;
  };
  if (!plain(menu.title)) return false;
  for (const std::string& line : menu.lines) {
    if (!plain(line)) return false;
  }
  return true;
}

void KnownMenus::SetBytes(const Menu& menu) {
  bytes_ = MenuFile::MenuBytes(menu.title, menu.lines);
  bytes_ += "\"**\"\r\n";
}

void KnownMenus::AddFromFile(const Menu& menu, uint64_t offset) {
  SetBytes(menu);
  table_.Add(KeyHash(bytes_), static_cast<uint32_t>(offsets_.Size()));
  offsets_.Push(offset);
  inFile_ = offsets_.Size();
}

void KnownMenus::AddTaken(const Menu& menu, bool file) {
  SetBytes(menu);
  if (file) table_.Add(KeyHash(bytes_), static_cast<uint32_t>(offsets_.Size()));
  offsets_.Push(taken_.Size());
  taken_.Write(bytes_);
}

bool KnownMenus::Holds(uint32_t entry, const Menu& menu, bool plain) {
  if (entry >= inFile_) {
    // The menus taken are written by MenuBytes from plain texts.
    return plain && taken_.ReadAt(offsets_[entry], bytes_.size(), other_) == 0 && other_ == bytes_;
  }
  if (fd_ < 0) return false;
  if (plain && WindowHolds(offsets_[entry])) return true;
  // The file may hold the same texts laid out otherwise (line ends, items, zero bytes).
  return FileMenuIs(offsets_[entry], menu);
}

bool KnownMenus::WindowHolds(uint64_t at) {
  // The menus met again mostly follow one another in the file (a copy merged, an export
  // imported again): read a block at a time.
  constexpr size_t kWindow = size_t{1} << 20;
  if (at < windowAt_ || at + bytes_.size() > windowAt_ + window_.size()) {
    window_.resize(std::max(kWindow, bytes_.size()));
    ssize_t n = 0;
    do {
      n = ::pread(fd_, window_.data(), window_.size(), static_cast<off_t>(at));
    } while (n < 0 && errno == EINTR);
    window_.resize(n > 0 ? static_cast<size_t>(n) : 0);
    windowAt_ = at;
  }
  const size_t from = static_cast<size_t>(at - windowAt_);
  return window_.size() - from >= bytes_.size() &&
         std::string_view(window_).substr(from, bytes_.size()) == bytes_;
}

bool KnownMenus::FileMenuIs(uint64_t offset, const Menu& menu) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  ItemReader items(ItemReader::Locking::SharedPerBlock);
  items.Start(fd_);
  // As the menus are read: what the reading gave of a menu a damage stops it in is that menu.
  size_t lines = 0;
  bool same = true;
  bool titleRead = false;
  try {
    items.ReadItemInto(item_);
    titleRead = true;
    same = item_ == menu.title;
    while (same) {
      items.ReadItemInto(item_);
      if (item_ == kTerminator) break;
      same = lines < menu.lines.size() && item_ == menu.lines[lines];
      ++lines;
    }
  } catch (const Error&) {
    if (!titleRead) same = menu.title.empty();
  }
  items.Stop();
  return same && lines == menu.lines.size();
}

namespace {
constexpr size_t kSpoolBlock = size_t{1} << 20;

// An unnamed file in dir (O_TMPFILE), else one named and removed at once; -1 when neither.
int UnnamedFileIn(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = dir + "/.kelvcook-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}
}  // namespace

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) ::close(fd_);
}

int SpoolFile::Open(const std::string& menuPath) {
  const size_t slash = menuPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : menuPath.substr(0, slash + 1);
  fd_ = UnnamedFileIn(dir);
  if (fd_ < 0) {
    const char* tmp = std::getenv("TMPDIR");
    fd_ = UnnamedFileIn(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  }
  if (fd_ < 0) return errno;
  buffer_.reserve(kSpoolBlock);
  return 0;
}

void SpoolFile::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kSpoolBlock) Finish();
}

int SpoolFile::Finish() {
  // A write beyond the file size limit fails with EFBIG instead of ending the program.
  const posix::HoldFileSizeSignal holdFileSizeSignal;
  if (error_ == 0 && !buffer_.empty()) {
    size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done, size_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : ENOSPC;
        break;
      }
      done += static_cast<size_t>(n);
      size_ += n;
    }
  }
  buffer_.clear();
  return error_;
}

int SpoolFile::ReadAt(uint64_t at, size_t size, std::string& bytes) const {
  bytes.resize(size);
  const auto written = static_cast<uint64_t>(size_);
  size_t done = 0;
  while (done < size && at + done < written) {
    const size_t want = std::min<uint64_t>(size - done, written - (at + done));
    const ssize_t n = ::pread(fd_, bytes.data() + done, want, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  if (done < size) {
    const uint64_t from = at + done - written;
    if (from + (size - done) > buffer_.size()) return EIO;
    std::memcpy(bytes.data() + done, buffer_.data() + from, size - done);
  }
  return 0;
}

int SpoolFile::ReadBlock(off_t at, std::string& block) const {
  block.resize(kSpoolBlock);
  ssize_t n = 0;
  do {
    n = ::pread(fd_, block.data(), block.size(), at);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  block.resize(static_cast<size_t>(n));
  return 0;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Hands the bytes of fd over, from its start, in parts that end in a line feed (the last one
// perhaps not), read in blocks of 1 MiB. 0 or the errno of a failed read.
template <typename Part>
int ForEachPart(int fd, Part&& part) {
  constexpr size_t kBlock = size_t{1} << 20;
  std::string buffer;
  off_t at = 0;
  for (;;) {
    const size_t had = buffer.size();
    buffer.resize(had + kBlock);
    ssize_t n = 0;
    do {
      n = ::pread(fd, buffer.data() + had, kBlock, at);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    buffer.resize(had + static_cast<size_t>(n));
    at += n;
    if (n == 0) {
      if (!buffer.empty()) part(std::string_view(buffer));
      return 0;
    }
    const size_t cut = buffer.rfind('\n');
    if (cut == std::string::npos) continue;
    part(std::string_view(buffer).substr(0, cut + 1));
    buffer.erase(0, cut + 1);
  }
}

// Whether the text may name a tag that makes it a web page: "<html", "<head" or "<body" in any
// letter case (more than LooksLikeHtml finds, never less).
bool MayNamePageTag(std::string_view text) {
  for (size_t at = 0; (at = text.find('<', at)) != std::string_view::npos; ++at) {
    std::string name;
    for (size_t i = at + 1; i < text.size() && i <= at + 4; ++i) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    if (name == "html" || name == "head" || name == "body") return true;
  }
  return false;
}

// Whether a line of the text (no line end) is a Meal-Master header, as the reader of the whole
// text would find it; first: the text's first line, whose byte order mark the reader leaves off.
bool IsHeaderLine(std::string_view line, bool first) {
  // A header holds "MMMMM-" or "-----" (Ctrl-Z left out): most lines are passed at once.
  if (line.find('\x1a') == std::string_view::npos &&
      line.find("MMMMM-") == std::string_view::npos &&
      line.find("-----") == std::string_view::npos) {
    return false;
  }
  if (!first && line.starts_with(kByteOrderMark)) return false;
  return recipe::LooksLikeMealMaster(line);
}

// Whether a line (no line end) is blank as the plain text reader sees it.
bool IsBlankTextLine(std::string_view line) {
  for (const char c : line) {
    if (c > ' ' && c < '\x7f') return false;  // a character that stays in the text
  }
  const std::vector<std::u32string> lines = recipe::TextLines(line);
  return lines.empty() || recipe::ModelText(lines.front()).empty();
}

}  // namespace

namespace {

// The top-level elements of a JSON array, from its text given in parts: each element an object
// or an array, between them only white space and commas, after the array only white space, and
// nothing outside strings that the lenient reading would mend (a comment, a CDATA wrapper):
// then each element read alone is what it is in the whole. Anything else fails, to be read whole.
class JsonArrayElements {
 public:
  static constexpr int kMaxDepth = 150;  // well within the lenient reading's nesting limit

  template <typename Element>
  bool Feed(std::string_view text, Element&& element) {
    for (const char c : text) {
      if (state_ == State::InElement) {
        element_ += c;
        if (inString_) {
          if (escape_) {
            escape_ = false;
          } else if (c == '\\') {
            escape_ = true;
          } else if (c == '"') {
            inString_ = false;
          }
          continue;
        }
        if (c == '"') {
          inString_ = true;
        } else if (c == '{' || c == '[') {
          if (++depth_ > kMaxDepth) return false;
        } else if (c == '}' || c == ']') {
          if (--depth_ == 0) {
            if (!element(std::string_view(element_))) return false;
            element_.clear();
            state_ = State::AfterElement;
          }
        } else if (c == '/' || c == '<' || c == ';') {
          return false;
        }
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      switch (state_) {
        case State::Start:
          if (c != '[') return false;
          state_ = State::Between;
          break;
        case State::Between:
          if (c == '{' || c == '[') {
            state_ = State::InElement;
            depth_ = 1;
            element_ = c;
          } else if (c == ']' && !afterComma_) {
            state_ = State::After;
          } else {
            return false;
          }
          break;
        case State::AfterElement:
          if (c == ',') {
            state_ = State::Between;
            afterComma_ = true;
          } else if (c == ']') {
            state_ = State::After;
          } else {
            return false;
          }
          break;
        case State::After:
        case State::InElement:
          return false;
      }
    }
    return true;
  }
  bool Finished() const { return state_ == State::After; }

 private:
  enum class State : uint8_t { Start, Between, InElement, AfterElement, After };
  State state_ = State::Start;
  int depth_ = 0;
  bool inString_ = false;
  bool escape_ = false;
  bool afterComma_ = false;
  std::string element_;
};

// A recipe as bytes: every field, each text after its length and each list after its size,
// so that two recipes give the same bytes only when they are the same.
void RecipeBytes(const recipe::Recipe& r, std::string& bytes) {
  bytes.clear();
  const auto size = [&bytes](uint64_t n) {
    bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
  };
  const auto text = [&](const std::string& t) {
    size(t.size());
    bytes += t;
  };
  const auto texts = [&](const std::vector<std::string>& list) {
    size(list.size());
    for (const std::string& t : list) text(t);
  };
  text(r.title);
  texts(r.categories);
  text(r.yield);
  text(r.prepTime);
  text(r.cookTime);
  text(r.totalTime);
  text(r.source);
  size(r.ingredients.size());
  for (const recipe::IngredientGroup& group : r.ingredients) {
    text(group.heading);
    size(group.items.size());
    for (const recipe::Ingredient& item : group.items) {
      text(item.amount);
      text(item.unit);
      text(item.text);
    }
  }
  size(r.directions.size());
  for (const recipe::DirectionSection& section : r.directions) {
    text(section.heading);
    texts(section.paragraphs);
  }
  texts(r.notes);
}

}  // namespace

bool StreamedInput::ReadJsonElements(const std::function<void(const recipe::Recipe&)>& take) {
  JsonArrayElements elements;
  std::vector<recipe::Recipe> recipes;
  bool firstPart = true;
  bool ok = true;
  const int error = ForEachPart(fd_, [&](std::string_view part) {
    if (!ok) return;
    const std::string text = judge_.Decode(part, firstPart);
    firstPart = false;
    ok = elements.Feed(text, [&](std::string_view element) {
      std::string parseError;
      const nlohmann::json value = recipe::ParseLenientJson(element, parseError);
      if (value.is_discarded()) return false;
      recipes.clear();
      recipe::CollectSchemaRecipes(value, {}, recipes);
      for (const recipe::Recipe& r : recipes) take(r);
      return true;
    });
  });
  return error == 0 && ok && elements.Finished();
}

bool StreamedInput::Judge(int fd, ImportFormat format, std::string& readError) {
  fd_ = fd;
  format_ = format;
  judge_ = recipe::EncodingJudge();
  bool first = true;
  bool seenText = false;
  bool whole = format == ImportFormat::Json;
  bool json = false;
  bool header = false;
  const int error = ForEachPart(fd, [&](std::string_view part) {
    judge_.Add(part);
    std::string_view rest = part;
    if (first && rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
    if (!seenText) {
      const size_t at = rest.find_first_not_of(" \t\r\n\f\v");
      if (at != std::string_view::npos) {
        seenText = true;
        // JSON, or a page (the Meal-Master reader reads whatever it is given).
        const char c = rest[at];
        if (c == '[' && (format == ImportFormat::Auto || format == ImportFormat::Json)) {
          json = true;  // an array, perhaps to be read element by element
          whole = false;
        } else if (c == '{' || c == '[' || (c == '<' && format != ImportFormat::MealMaster)) {
          whole = true;
        }
      }
    }
    // Ids let one element name another: such a document is read whole.
    if (json && (part.find("@id") != std::string_view::npos ||
                 part.find("\\u0040") != std::string_view::npos)) {
      whole = true;
    }
    if (!whole && !json && format != ImportFormat::MealMaster && MayNamePageTag(part)) {
      whole = true;
    }
    if (!whole && !json && !header && format == ImportFormat::Auto) {
      // A byte order mark after the first line is a character of its line, never left off.
      // The text's own mark is left off before the reader's: as it reads the whole.
      header = recipe::LooksLikeMealMaster(first || !part.starts_with(kByteOrderMark)
                                               ? std::string(rest)
                                               : "\n" + std::string(part));
    }
    first = false;
  });
  if (error != 0) {
    readError = std::strerror(error);
    return false;
  }
  mealMaster_ = format == ImportFormat::MealMaster || header;
  json_ = json && !whole;
  if (!json_) return !whole;
  // A recipe's texts are read with the html module's parser; without it the input is read whole,
  // where the reading says why it cannot go on.
  if (!UseHtmlModule().empty()) {
    json_ = false;
    return false;
  }
  // Every element read once, to know the array reads element by element and which recipes
  // the whole reading drops as the same as one before.
  repeated_.clear();
  bool read = false;
  {
    // Each recipe's bytes wait in a file of their own, filed by their hash: a hit is a repeat
    // only when the bytes are the same.
    SpoolFile seenBytes;
    KeyTable seen;
    OffsetList offsets;
    std::string bytes;
    std::string earlier;
    // Where the input's own bytes would be: in $TMPDIR, else /tmp. Without it the array is
    // read whole.
    const char* tmp = std::getenv("TMPDIR");
    const bool kept =
        seenBytes.Open(std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/") == 0;
    read = kept && ReadJsonElements([&](const recipe::Recipe& r) {
             RecipeBytes(r, bytes);
             const uint64_t hash = KeyHash(bytes);
             const auto same = [&](uint32_t entry) {
               const uint64_t at = offsets[entry];
               const uint64_t end =
                   entry + 1 < offsets.Size() ? offsets[entry + 1] : seenBytes.Size();
               return end - at == bytes.size() &&
                      seenBytes.ReadAt(at, bytes.size(), earlier) == 0 && earlier == bytes;
             };
             const bool repeated = seen.Find(hash, same) != KeyTable::kNone;
             repeated_.push_back(repeated);
             if (!repeated) {
               seen.Add(hash, static_cast<uint32_t>(offsets.Size()));
               offsets.Push(seenBytes.Size());
               seenBytes.Write(bytes);
             }
           });
  }
  ::malloc_trim(0);  // the table's room back to the system before the menus' table grows
  if (!read) repeated_.clear();
  return read;
}

std::string StreamedInput::Read(const std::function<void(const recipe::Recipe&)>& take,
                                std::string& readError) {
  if (json_) {
    size_t index = 0;
    size_t taken = 0;
    const bool read = ReadJsonElements([&](const recipe::Recipe& r) {
      if (index < repeated_.size() && !repeated_[index]) {
        ++taken;
        take(r);
      }
      ++index;
    });
    if (!read) readError = "changed while it was read";
    if (taken > 0) return {};
    return "no recipe data in the JSON (no schema.org Recipe)";
  }
  size_t recipes = 0;
  std::string record;  // lines that start at a point where a reader starts afresh
  const auto flush = [&] {
    if (record.empty()) return;
    for (const recipe::Recipe& r :
         mealMaster_ ? recipe::ReadMealMaster(record) : recipe::ReadPlainText(record)) {
      ++recipes;
      take(r);
    }
    record.clear();
  };
  bool firstPart = true;
  bool firstLine = true;
  const int error = ForEachPart(fd_, [&](std::string_view part) {
    const std::string text = judge_.Decode(part, firstPart);
    firstPart = false;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find_first_of("\r\n", at);
      size_t next = end;
      if (end == std::string::npos) {
        end = next = text.size();
      } else {
        next = end + 1;
        if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
      }
      const std::string_view line(text.data() + at, end - at);
      // A Meal-Master header starts a recipe afresh; after a blank line a plain text does.
      if (mealMaster_) {
        if (IsHeaderLine(line, firstLine)) flush();
        record.append(text, at, next - at);
      } else {
        record.append(text, at, next - at);
        if (IsBlankTextLine(line)) flush();
      }
      firstLine = false;
      at = next;
    }
  });
  if (error != 0) {
    readError = std::strerror(error);
    return {};
  }
  flush();
  if (recipes > 0) return {};
  if (format_ == ImportFormat::MealMaster) {
    return "no Meal-Master recipe (no header line naming Meal-Master)";
  }
  return "no recipe found";
}

std::optional<ImportFormat> ImportFormatNamed(std::string_view name) {
  if (name == "auto") return ImportFormat::Auto;
  if (name == "mealmaster") return ImportFormat::MealMaster;
  if (name == "json") return ImportFormat::Json;
  if (name == "text") return ImportFormat::Text;
  return std::nullopt;
}

ImportedInput ReadImport(std::string_view bytes, ImportFormat format, bool page) {
  recipe::DecodedText decoded = recipe::DecodeImportBytes(bytes);
  ImportedInput input;
  input.encoding = decoded.encoding;
  const std::string& text = decoded.utf8;
  const bool json = StartsAsJson(text);
  const bool html = !json && (page || recipe::LooksLikeHtml(text));
  // Pages, and the texts in a recipe's JSON, are read with the html module's parser.
  if (json || html) {
    if (std::string why = UseHtmlModule(); !why.empty()) {
      input.error = why;
      return input;
    }
  }
  switch (format) {
    case ImportFormat::Auto:
      if (json) {
        input.recipes = recipe::ReadSchemaJson(text, input.error);
      } else if (html) {
        input.recipes = recipe::ReadHtmlRecipes(text, input.error);
      } else if (recipe::LooksLikeMealMaster(text)) {
        input.recipes = recipe::ReadMealMaster(text);
      } else {
        input.recipes = recipe::ReadPlainText(text);
      }
      break;
    case ImportFormat::MealMaster:
      input.recipes = recipe::ReadMealMaster(text);
      if (input.recipes.empty()) {
        input.error = "no Meal-Master recipe (no header line naming Meal-Master)";
      }
      break;
    case ImportFormat::Json:
      input.recipes = html ? recipe::ReadHtmlRecipes(text, input.error)
                           : recipe::ReadSchemaJson(text, input.error);
      break;
    case ImportFormat::Text:
      // Its markup read as text would only make menus of tags.
      if (html) {
        input.error = "a web page is read for its recipe data, not as text (--format json)";
      } else {
        input.recipes = recipe::ReadPlainText(text);
      }
      break;
  }
  if (!input.error.empty()) input.recipes.clear();
  if (input.recipes.empty() && input.error.empty()) input.error = "no recipe found";
  return input;
}

std::optional<Menu> MenuFromRecipe(const recipe::Recipe& recipe, std::vector<std::string>& notes) {
  StoredRecipe stored(notes);
  const recipe::MenuText laidOut = recipe::LayOutRecipe(stored.Convert(recipe));
  std::string title = Utf8ToCp437(laidOut.title);
  if (title.empty()) return std::nullopt;

  Menu menu;
  std::vector<std::string> pieces = Wrap(title);
  menu.title = std::move(pieces.front());
  menu.lines.assign(pieces.begin() + 1, pieces.end());
  bool wrapped = pieces.size() > 1;
  for (const std::string& line : laidOut.lines) {
    pieces = Wrap(Utf8ToCp437(line));
    wrapped = wrapped || pieces.size() > 1;
    menu.lines.insert(menu.lines.end(), pieces.begin(), pieces.end());
  }
  // A line "**" would end the menu where it stands.
  bool terminator = false;
  for (std::string& line : menu.lines) {
    if (line == "**") {
      line = "* *";
      terminator = true;
    }
  }
  if (menu.title == "**") menu.title = "* *";
  if (stored.Quotes()) notes.emplace_back("double quotes became ''");
  if (wrapped) notes.emplace_back("lines longer than 255 characters were wrapped");
  if (terminator) notes.emplace_back("a line \"**\" became \"* *\"");
  return menu;
}

}  // namespace kc::cli
