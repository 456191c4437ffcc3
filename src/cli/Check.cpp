#include "cli/Check.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "cli/TextForms.h"
#include "cli/WholeFiles.h"
#include "core/CodePage.h"
#include "core/ControlCodes.h"
#include "core/Error.h"
#include "menufile/ItemReader.h"
#include "menufile/PosixFile.h"
#include "recipe/MenuLayout.h"
#include "recipe/TextEncoding.h"

namespace kc::cli {

namespace {

// The end of the menu file's data, as a byte of the file.
constexpr char kCtrlZ = static_cast<char>(ctl::kCtrlZ);
constexpr std::string_view kTerminator = "**";
constexpr size_t kNone = std::string_view::npos;
// The bytes a check reads at a time.
constexpr size_t kCheckBlock = size_t{256} << 10;

// The UTF-8 byte order mark an editor may put before the first title.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

size_t BomSize(std::string_view bytes) {
  return bytes.starts_with(kBom) ? kBom.size() : 0;
}

enum class Encoding : uint8_t { CodePage437, Utf8, Windows1252 };

// One item as the program's reader splits the bytes (quotes, commas, line ends), except that a
// lone LF or CR outside quotes ends a line as an editor meant it, and a line with a stray double
// quote is taken whole.
struct Item {
  size_t offset = 0;       // its first byte, after the spaces before it
  size_t end = 0;          // the byte after it and its separator
  std::string value;       // as the reader reads it (NUL bytes dropped)
  bool stray = false;      // a double quote inside the text, or text after the closing quote
  bool openAtEnd = false;  // a quoted text the end of the data ends
};

struct Scan {
  size_t lfOnly = 0;
  size_t crOnly = 0;
  size_t firstLf = kNone;
  size_t firstCr = kNone;
};

bool IsSpaceOrNul(char c) {
  return c == ' ' || c == '\0';
}

// Takes the line end at pos, outside quotes: CR LF, a lone CR, a lone LF (with a CR right after
// it, as the reader drops that one too). False when there is none.
bool TakeLineEnd(std::string_view s, size_t base, size_t& pos, Scan& scan) {
  if (pos >= s.size()) return false;
  if (s[pos] == '\r') {
    if (pos + 1 < s.size() && s[pos + 1] == '\n') {
      pos += 2;
      return true;
    }
    if (scan.crOnly++ == 0) scan.firstCr = base + pos;
    ++pos;
    return true;
  }
  if (s[pos] != '\n') return false;
  if (scan.lfOnly++ == 0) scan.firstLf = base + pos;
  ++pos;
  if (pos < s.size() && s[pos] == '\r' && (pos + 1 >= s.size() || s[pos + 1] != '\n')) ++pos;
  return true;
}

// The items of s, a part of the data without a Ctrl-Z, each given to each as it is read, the
// line ends counted into scan; base is the offset of its first byte in the file. When s is the
// end of the data (last), every item is read; else the scan stops before an item that s may end
// too early (one that reaches its last byte, where the bytes after it could change it), and the
// offset in s where it stands is returned, for the scan to go on from there with more bytes.
template <typename Each>
size_t ScanItemsOf(std::string_view s, size_t base, bool last, Scan& scan, Each&& each) {
  size_t pos = 0;
  for (;;) {
    while (pos < s.size() && IsSpaceOrNul(s[pos])) ++pos;
    if (pos >= s.size()) break;
    const size_t start = pos;
    const Scan counted = scan;
    // Every reading that runs into the end of s ends the item there.
    auto cutShort = [&] {
      if (last || pos < s.size()) return false;
      scan = counted;
      pos = start;
      return true;
    };
    Item item;
    item.offset = base + pos;
    if (s[pos] == '"') {
      ++pos;
      // The text runs to the next double quote, copied whole unless a NUL byte is to be dropped.
      const size_t close = std::min(s.find('"', pos), s.size());
      const std::string_view text = s.substr(pos, close - pos);
      if (text.find('\0') == kNone) {
        item.value.append(text);
      } else {
        for (const char c : text) {
          if (c != '\0') item.value.push_back(c);
        }
      }
      pos = close;
      if (pos >= s.size()) {
        // The line end of the last line is not part of the text the quote left open.
        while (!item.value.empty() && (item.value.back() == '\r' || item.value.back() == '\n')) {
          item.value.pop_back();
        }
        if (cutShort()) break;
        item.openAtEnd = true;
        item.end = base + pos;
        each(std::move(item));
        break;
      }
      const size_t afterQuote = ++pos;
      while (pos < s.size() && IsSpaceOrNul(s[pos])) ++pos;
      if (pos < s.size() && s[pos] == ',') {
        ++pos;
      } else if (pos < s.size() && !TakeLineEnd(s, base, pos, scan)) {
        // Text after the closing quote: the whole line is one text, its last quote the end.
        item.stray = true;
        item.value.push_back('"');
        pos = afterQuote;
        for (; pos < s.size() && s[pos] != '\r' && s[pos] != '\n'; ++pos) {
          if (s[pos] != '\0') item.value.push_back(s[pos]);
        }
        while (!item.value.empty() && item.value.back() == ' ') item.value.pop_back();
        if (item.value.back() == '"') item.value.pop_back();
        TakeLineEnd(s, base, pos, scan);
      }
    } else {
      size_t pendingSpaces = 0;
      for (; pos < s.size() && s[pos] != ',' && s[pos] != '\r' && s[pos] != '\n'; ++pos) {
        const char c = s[pos];
        if (c == '\0') continue;
        if (item.value.empty() && c == '\t') continue;
        if (c == ' ') {
          ++pendingSpaces;
          continue;
        }
        item.value.append(pendingSpaces, ' ');
        pendingSpaces = 0;
        item.value.push_back(c);
        item.stray = item.stray || c == '"';
      }
      if (pos < s.size() && s[pos] == ',') {
        ++pos;
      } else {
        TakeLineEnd(s, base, pos, scan);
      }
    }
    if (cutShort()) break;
    item.end = base + pos;
    each(std::move(item));
  }
  return last ? s.size() : pos;
}

// The items of all of s, the data without a Ctrl-Z.
template <typename Each>
Scan ScanEachItem(std::string_view s, size_t base, Each&& each) {
  Scan scan;
  ScanItemsOf(s, base, true, scan, std::forward<Each>(each));
  return scan;
}

bool WhollyUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (!NextUtf8(text, pos)) return false;
  }
  return true;
}

// How a text's bytes above 127 read best: as the code page, UTF-8 or Windows-1252 (whose
// letters Latin-1 shares), by the import's scoring.
Encoding ReadingOf(std::string_view quoted) {
  // Quotes and apostrophes are left out of the reading: a stray double quote (or the two
  // apostrophes the repair makes of it) stands between a number and its degree sign as often as
  // not.
  const auto high = [](char c) { return (c & 0x80) != 0; };
  if (std::none_of(quoted.begin(), quoted.end(), high)) return Encoding::CodePage437;
  std::string text(quoted);
  std::erase_if(text, [](char c) { return c == '"' || c == '\''; });
  if (WhollyUtf8(text)) return Encoding::Utf8;
  return recipe::DecodeImportBytes(text).encoding == recipe::kWindows1252 ? Encoding::Windows1252
                                                                          : Encoding::CodePage437;
}

// A text in the given encoding as code page bytes (StoredText), its control bytes (a CR inside
// quotes) kept as they are; dropped counts the characters that have no form.
std::string ConvertToCodePage(std::string_view text, Encoding encoding, size_t& dropped) {
  std::string out;
  size_t start = 0;
  auto convert = [&](std::string_view piece) {
    std::string utf8;
    if (encoding == Encoding::Utf8) {
      utf8 = piece;
    } else {
      for (const char c : piece)
        AppendUtf8(utf8, recipe::Windows1252ToUnicode(static_cast<unsigned char>(c)));
    }
    CodePageText stored = StoredText(utf8);
    dropped += stored.dropped.size();
    out += stored.bytes;
  };
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20) continue;
    convert(text.substr(start, i - start));
    if (i < text.size()) out.push_back(text[i]);
    start = i + 1;
  }
  return out;
}

// The encoding a text is in, for check and the repair alike: its reading, unless the code page
// bytes it would be turned into read as something else again (bytes that are not text), which
// are then left as they are.
Encoding EncodingOf(std::string_view text) {
  const Encoding encoding = ReadingOf(text);
  if (encoding == Encoding::CodePage437) return encoding;
  size_t dropped = 0;
  return ReadingOf(ConvertToCodePage(text, encoding, dropped)) == Encoding::CodePage437
             ? encoding
             : Encoding::CodePage437;
}

// Where UTF-8 characters of two or more bytes stand in text: their offsets.
std::vector<size_t> Utf8Characters(std::string_view text) {
  std::vector<size_t> found;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const std::optional<char32_t> c = NextUtf8(text, pos);
    if (c && pos - start >= 2) found.push_back(start);
    if (!c) pos = start + 1;
  }
  return found;
}

// A text broken at spaces into lines of at most width bytes; a word longer than that is cut.
std::vector<std::string> WrapAtSpaces(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ') {
      ++pos;
      continue;
    }
    size_t wordEnd = text.find(' ', pos);
    if (wordEnd == kNone) wordEnd = text.size();
    std::string_view word = text.substr(pos, wordEnd - pos);
    pos = wordEnd;
    while (!word.empty()) {
      const size_t room =
          line.empty() ? width : (line.size() + 1 < width ? width - line.size() - 1 : 0);
      if (word.size() <= room) {
        if (!line.empty()) line += ' ';
        line += word;
        break;
      }
      if (!line.empty()) {
        lines.push_back(std::move(line));
        line.clear();
        continue;
      }
      lines.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string Plural(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string More(size_t count) {
  return count > 1 ? " (" + std::to_string(count - 1) + " more like it)" : "";
}

std::string At(size_t offset) {
  return "byte " + std::to_string(offset);
}

std::string FirstAt(size_t count, size_t offset) {
  return count > 1 ? " (the first at " + At(offset) + ")" : " (at " + At(offset) + ")";
}

void Quote(std::string& out, std::string_view bytes) {
  out += '"';
  out += bytes;
  out += "\"\r\n";
}

}  // namespace

ReadingEnd EndOfReading(const MenuList& reading) {
  ReadingEnd end;
  end.menus = reading.menus.size();
  end.error = reading.error;
  if (!reading.menus.empty()) {
    end.lastTitle = reading.menus.back().title;
    end.firstEmpty = reading.menus.front().lines.empty();
  }
  return end;
}

std::vector<Finding> CheckMenuBytes(std::string_view bytes, const MenuList& reading) {
  return CheckMenuBytes(bytes, EndOfReading(reading));
}

std::vector<Finding> CheckMenuBytes(std::string_view bytes, const ReadingEnd& reading) {
  MenuByteCheck check(reading);
  check.Add(bytes);
  return check.Finish();
}

MenuByteCheck::MenuByteCheck(ReadingEnd reading) : reading_(std::move(reading)) {}

void MenuByteCheck::Add(std::string_view block) {
  const size_t at = total_;
  total_ += block.size();
  if (ctrlZ_ != kNone) {
    behindCtrlZ_ = behindCtrlZ_ || block.find_first_not_of(kCtrlZ) != kNone;
    return;
  }
  if (const size_t z = block.find(kCtrlZ); z != kNone) {
    ctrlZ_ = at + z;
    behindCtrlZ_ = block.find_first_not_of(kCtrlZ, z) != kNone;
    part_.append(block.substr(0, z));
    ScanPart(true);
    return;
  }
  part_.append(block);
  if (part_.size() >= nextScan_) ScanPart(false);
}

void MenuByteCheck::ScanPart(bool last) {
  if (!started_) {
    // The byte order mark, once the first bytes are there.
    if (!last && part_.size() < kBom.size()) return;
    started_ = true;
    if (const size_t bom = BomSize(part_); bom > 0) {
      findings_.push_back({0,
                           "a UTF-8 byte order mark starts the file: the program reads it as "
                           "part of the first title"});
      part_.erase(0, bom);
      partOffset_ = bom;
    }
  }
  Scan scan;
  scan.lfOnly = lfOnly_;
  scan.crOnly = crOnly_;
  scan.firstLf = firstLf_;
  scan.firstCr = firstCr_;
  // Each item is looked at as the scan reads it, and not kept.
  const size_t scanned = ScanItemsOf(part_, partOffset_, last, scan, [&](Item&& item) {
    const std::string_view raw =
        std::string_view(part_).substr(item.offset - partOffset_, item.end - item.offset);
    if (!open_) {
      ++menu_;
      open_ = true;
    } else if (item.value == kTerminator) {
      open_ = false;
    }
    switch (EncodingOf(item.value)) {
      case Encoding::Utf8:
        for (const size_t at : Utf8Characters(raw)) {
          if (utf8Count_++ == 0) {
            firstUtf8_ = item.offset + at;
            size_t pos = at;
            NextUtf8(raw, pos);
            utf8Char_.assign(raw.substr(at, pos - at));
          }
        }
        break;
      case Encoding::Windows1252:
        for (size_t i = 0; i < raw.size(); ++i) {
          if ((raw[i] & 0x80) != 0 && latinCount_++ == 0) {
            firstLatin_ = item.offset + i;
            latinByte_ = raw[i];
          }
        }
        break;
      case Encoding::CodePage437:
        break;
    }
    if (item.stray && strayCount_++ == 0) firstStray_ = item.offset;
    if (item.openAtEnd) {
      findings_.push_back({item.offset,
                           "a quoted text has no closing quote: the end of the data "
                           "ends it"});
    }
    if (item.value.size() > ItemReader::kMaxItem && longCount_++ == 0) {
      firstLong_ = item.offset;
      longMenu_ = menu_;
    }
  });
  lfOnly_ = scan.lfOnly;
  crOnly_ = scan.crOnly;
  firstLf_ = scan.firstLf;
  firstCr_ = scan.firstCr;
  part_.erase(0, scanned);
  partOffset_ += scanned;
  // An item longer than what is there is scanned again only once the bytes have doubled, so
  // that a long one costs no more than twice its reading.
  nextScan_ = scanned == 0 ? 2 * part_.size() : 0;
}

std::vector<Finding> MenuByteCheck::Finish() {
  if (ctrlZ_ == kNone) ScanPart(true);
  std::vector<Finding> findings = std::move(findings_);
  const size_t dataSize = ctrlZ_ == kNone ? total_ : ctrlZ_;

  if (lfOnly_ > 0) {
    findings.push_back({firstLf_, "a line ends in LF without CR" + More(lfOnly_) +
                                      ": the program reads such lines as one"});
  }
  if (crOnly_ > 0) {
    findings.push_back({firstCr_, "a line ends in CR without LF" + More(crOnly_) +
                                      ": other programs may not see the line ends"});
  }

  if (utf8Count_ > 0) {
    size_t pos = 0;
    const std::optional<char32_t> c = NextUtf8(utf8Char_, pos);
    std::string shown;
    if (c) AppendUtf8(shown, *c);
    findings.push_back({firstUtf8_, "UTF-8 text (\"" + shown + "\")" + More(utf8Count_) +
                                        ", not code page 437: an editor saved the file; the "
                                        "screens show \"" +
                                        Cp437ToUtf8(utf8Char_) + "\""});
  }
  if (latinCount_ > 0) {
    const auto byte = static_cast<unsigned char>(latinByte_);
    std::string shown;
    AppendUtf8(shown, recipe::Windows1252ToUnicode(byte));
    findings.push_back({firstLatin_, "Latin-1 or Windows-1252 text (\"" + shown + "\")" +
                                         More(latinCount_) +
                                         ", not code page 437: an editor saved the file; the "
                                         "screens show \"" +
                                         Cp437ToUtf8(std::string_view(&latinByte_, 1)) + "\""});
  }

  if (ctrlZ_ != kNone && behindCtrlZ_) {
    findings.push_back({ctrlZ_, "a Ctrl-Z ends the data here: the " +
                                    Plural(total_ - ctrlZ_ - 1, "byte") +
                                    " behind it are never read"});
  }
  if (strayCount_ > 0) {
    findings.push_back({firstStray_, "a line with a stray double quote" + More(strayCount_) +
                                         ": it reads as more than one line"});
  }
  if (longCount_ > 0) {
    findings.push_back({firstLong_, "menu " + std::to_string(longMenu_) +
                                        " holds an item longer than 32767 bytes" +
                                        More(longCount_) + ": the program stops reading there"});
  }

  const ReadingEnd& reading = reading_;
  if (reading.error != 0 && !(reading.error == err::kIllegalFunctionCall && longCount_ > 0)) {
    const size_t number = reading.menus;
    const std::string title = Cp437ToUtf8(reading.lastTitle);
    std::string text;
    if (reading.error == err::kIllegalFunctionCall) {
      text = "menu " + std::to_string(number) + " holds an item longer than 32767 bytes";
    } else if (number == 1 && title.empty() && reading.firstEmpty) {
      text = "the file holds no menu: the title list shows one empty title";
    } else {
      text = "the last menu, " + std::to_string(number) + " (\"" + title +
             "\"), has no end line \"**\": the menu view cannot show it";
    }
    findings.push_back({dataSize, text});
  }
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
  return findings;
}

namespace {

std::function<void(size_t)>& BlockSeam() {
  static std::function<void(size_t)> seam;
  return seam;
}

}  // namespace

void SetCheckBlockSeam(std::function<void(size_t)> seam) {
  BlockSeam() = std::move(seam);
}

bool CommittedFile::Open(const std::string& path, int lockWaitMs, std::string& reason) {
  // Without blocking, so that a FIFO with no writer is refused instead of waited for.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // Said as a whole file's reading says it, or read whole when it can be.
    whole_ = true;
    return ReadWholeFile(path, bytes_, reason);
  }
  if (lockWaitMs >= 0) {
    // A shared lock while the size is taken: a save's append is then either all there or not
    // begun, and the bytes before that size never change (a rewrite puts a new file in place).
    const bool locked = posix::LockWithin(fd.Get(), LOCK_SH, lockWaitMs);
    if (::fstat(fd.Get(), &st) != 0) st.st_size = 0;
    if (locked) ::flock(fd.Get(), LOCK_UN);
  }
  ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  size_ = static_cast<size_t>(st.st_size);
  fd_ = std::move(fd);
  return true;
}

bool CommittedFile::ReadAll(const std::function<void(std::string_view)>& add,
                            std::string_view doing, std::string_view again, std::string& reason) {
  if (whole_) {
    add(bytes_);
    return true;
  }
  std::vector<char> block(kCheckBlock);
  size_t done = 0;
  int failure = 0;
  while (done < size_) {
    const ssize_t n = ::read(fd_.Get(), block.data(), std::min(block.size(), size_ - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : 0;
      break;
    }
    add(std::string_view(block.data(), static_cast<size_t>(n)));
    done += static_cast<size_t>(n);
    if (BlockSeam()) BlockSeam()(done);
  }
  if (failure != 0) {
    reason = std::strerror(failure);
    return false;
  }
  if (done < size_) {
    reason = "the file became shorter while it was " + std::string(doing) +
             " (another program changed it): " + std::to_string(done) + " of its " +
             std::to_string(size_) + " bytes read" + std::string(again);
    return false;
  }
  return true;
}

bool CheckMenuFile(const std::string& path, const ReadingEnd& reading,
                   std::vector<Finding>& findings, std::string& reason) {
  CommittedFile file;
  if (!file.Open(path, -1, reason)) return false;
  MenuByteCheck check(reading);
  if (!file.ReadAll([&](std::string_view block) { check.Add(block); }, "checked",
                    "; check it again", reason)) {
    return false;
  }
  findings = check.Finish();
  return true;
}

Repair RepairMenu(std::string_view bytes) {
  Repair repair;
  const RepairSummary summary =
      RepairMenuInto(bytes, [&](std::string_view mended) { repair.bytes += mended; });
  repair.mends = summary.mends;
  repair.menus = summary.menus;
  return repair;
}

RepairSummary RepairMenuInto(std::string_view bytes,
                             const std::function<void(std::string_view)>& write) {
  MenuByteRepair repair(write);
  repair.Add(bytes);
  return repair.Finish();
}

MenuByteRepair::MenuByteRepair(std::function<void(std::string_view)> write)
    : write_(std::move(write)) {}

void MenuByteRepair::Add(std::string_view block) {
  const size_t base = total_;
  total_ += block.size();
  for (size_t at = 0; at < block.size();) {
    if (!inSegment_) {
      // A run of Ctrl-Z bytes: the data behind it is read again as menus of its own.
      const size_t data = block.find_first_not_of(kCtrlZ, at);
      if (data == kNone) return;
      StartSegment(base + data);
      at = data;
      continue;
    }
    const size_t z = block.find(kCtrlZ, at);
    if (z == kNone) {
      part_.append(block.substr(at));
      if (part_.size() >= nextScan_) ScanPart(false);
      return;
    }
    part_.append(block.substr(at, z - at));
    if (ctrlZ_ == kNone) ctrlZ_ = base + z;
    ScanPart(true);
    EndSegment();
    at = z;
  }
}

void MenuByteRepair::StartSegment(size_t offset) {
  inSegment_ = true;
  ++segments_;
  part_.clear();
  partOffset_ = offset;
  nextScan_ = 0;
  segmentMenus_ = 0;
  current_ = Menu{};
  open_ = false;
  segLfOnly_ = segCrOnly_ = 0;
  segFirstLf_ = segFirstCr_ = kNone;
}

void MenuByteRepair::Emit(const Menu& menu) {
  out_.clear();
  Quote(out_, menu.title);
  for (const std::string& line : menu.lines) Quote(out_, line);
  Quote(out_, kTerminator);
  write_(out_);
}

void MenuByteRepair::ScanPart(bool last) {
  if (!started_) {
    // The byte order mark, once the first bytes are there.
    if (!last && part_.size() < kBom.size()) return;
    started_ = true;
    bom_ = BomSize(part_);
    part_.erase(0, bom_);
    partOffset_ = bom_;
  }
  Scan scan;
  scan.lfOnly = segLfOnly_;
  scan.crOnly = segCrOnly_;
  scan.firstLf = segFirstLf_;
  scan.firstCr = segFirstCr_;
  const size_t scanned = ScanItemsOf(part_, partOffset_, last, scan, [&](Item&& item) {
    if (item.stray && strayCount_++ == 0) firstStray_ = item.offset;
    if (item.openAtEnd && openCount_++ == 0) firstOpen_ = item.offset;
    if (open_ && item.value == kTerminator) {
      open_ = false;
      Emit(current_);
      return;
    }
    const Encoding encoding = EncodingOf(item.value);
    if (encoding != Encoding::CodePage437) {
      const auto kind = static_cast<size_t>(encoding);
      if (converted_[kind]++ == 0) firstConverted_[kind] = item.offset;
      item.value = ConvertToCodePage(item.value, encoding, dropped_);
    }
    if (item.value.find('"') != std::string::npos) {
      // A double quote (a stray one, or a typographic one in its plain form) cannot stand
      // inside a quoted text; two apostrophes read as one.
      std::string text;
      for (const char c : item.value) text += c == '"' ? std::string("''") : std::string(1, c);
      item.value = std::move(text);
    }
    std::vector<std::string> texts;
    if (item.value.size() > ItemReader::kMaxItem) {
      texts = WrapAtSpaces(item.value, recipe::kLayoutWidth);
      if (wrapped_++ == 0) firstWrapped_ = item.offset;
      wrappedLines_ += texts.size();
    } else {
      texts.push_back(std::move(item.value));
    }
    if (texts.empty()) texts.emplace_back();
    size_t first = 0;
    if (!open_) {
      current_.title = std::move(texts[0]);
      current_.lines.clear();
      ++segmentMenus_;
      open_ = true;
      first = 1;
    }
    for (size_t i = first; i < texts.size(); ++i) {
      // A line a mend made into "**" (characters left out, a wrapped word) would end the
      // menu there: a space after it keeps it a line.
      if (texts[i] == kTerminator) texts[i] += ' ';
      current_.lines.push_back(std::move(texts[i]));
    }
  });
  segLfOnly_ = scan.lfOnly;
  segCrOnly_ = scan.crOnly;
  segFirstLf_ = scan.firstLf;
  segFirstCr_ = scan.firstCr;
  part_.erase(0, scanned);
  partOffset_ += scanned;
  // An item longer than what is there is scanned again only once the bytes have doubled, so
  // that a long one costs no more than twice its reading.
  nextScan_ = scanned == 0 ? 2 * part_.size() : 0;
}

void MenuByteRepair::EndSegment() {
  inSegment_ = false;
  lfOnly_ += segLfOnly_;
  crOnly_ += segCrOnly_;
  for (const size_t at : {segFirstLf_, segFirstCr_}) {
    if (at != kNone && (firstEnd_ == kNone || at < firstEnd_)) firstEnd_ = at;
  }
  if (open_) {
    while (!current_.lines.empty() && current_.lines.back().empty()) {
      current_.lines.pop_back();
      ++blankTail_;
    }
    if (current_.title.empty() && current_.lines.empty()) {
      --segmentMenus_;
      ++blankTail_;
    } else {
      terminated_.push_back(std::to_string(repair_.menus + segmentMenus_) + " (\"" +
                            Cp437ToUtf8(current_.title) + "\")");
      Emit(current_);
    }
    open_ = false;
  }
  if (segments_ > 1) broughtBack_ += segmentMenus_;
  repair_.menus += segmentMenus_;
}

RepairSummary MenuByteRepair::Finish() {
  if (inSegment_) {
    ScanPart(true);
    EndSegment();
  }
  // A Ctrl-Z at the very end hides nothing and stays.
  if (ctrlZ_ != kNone && segments_ == 1) write_(std::string(total_ - ctrlZ_, kCtrlZ));

  std::vector<Finding>& mends = repair_.mends;
  if (bom_ > 0) mends.push_back({0, "byte order mark: left out"});
  if (lfOnly_ + crOnly_ > 0) {
    mends.push_back({firstEnd_, "line ends: " + std::to_string(lfOnly_) + " LF and " +
                                    std::to_string(crOnly_) + " CR alone made CR LF" +
                                    FirstAt(lfOnly_ + crOnly_, firstEnd_)});
  }
  if (openCount_ > 0) {
    mends.push_back({firstOpen_, "open quotes: " + std::to_string(openCount_) +
                                     " quoted text the end of the data ended closed" +
                                     FirstAt(openCount_, firstOpen_)});
  }
  if (strayCount_ > 0) {
    mends.push_back({firstStray_, "stray quotes: " + Plural(strayCount_, "line") +
                                      " made one text each, a double quote inside as two "
                                      "apostrophes ('')" +
                                      FirstAt(strayCount_, firstStray_)});
  }
  if (ctrlZ_ != kNone && segments_ > 1) {
    mends.push_back({ctrlZ_, "Ctrl-Z: left out, the " + Plural(total_ - ctrlZ_ - 1, "byte") +
                                 " behind the one at " + At(ctrlZ_) +
                                 " read again: " + Plural(broughtBack_, "menu") + " brought back"});
  }
  if (wrapped_ > 0) {
    mends.push_back({firstWrapped_, "long lines: " + Plural(wrapped_, "line") +
                                        " over 32767 bytes wrapped at spaces into " +
                                        Plural(wrappedLines_, "line") + " of at most " +
                                        std::to_string(recipe::kLayoutWidth) +
                                        FirstAt(wrapped_, firstWrapped_)});
  }
  const char* const names[3] = {"", "UTF-8 text", "Latin-1 or Windows-1252 text"};
  for (const Encoding encoding : {Encoding::Utf8, Encoding::Windows1252}) {
    const auto kind = static_cast<size_t>(encoding);
    if (converted_[kind] == 0) continue;
    mends.push_back({firstConverted_[kind], std::string(names[kind]) + ": " +
                                                Plural(converted_[kind], "line") +
                                                " turned into code page 437" +
                                                FirstAt(converted_[kind], firstConverted_[kind])});
  }
  if (dropped_ > 0) {
    mends.push_back(
        {firstConverted_[1] < firstConverted_[2] ? firstConverted_[1] : firstConverted_[2],
         "characters: " + std::to_string(dropped_) + " without a form in code page 437 left out"});
  }
  if (!terminated_.empty()) {
    std::string text = "end lines: \"**\" added to " + Plural(terminated_.size(), "menu") + ":";
    for (const std::string& menu : terminated_) text += " " + menu;
    mends.push_back({total_, text});
  }
  if (blankTail_ > 0) {
    mends.push_back({total_, "blank lines: " + std::to_string(blankTail_) +
                                 " at the end of the data left off"});
  }
  return std::move(repair_);
}

std::string RepairMenuBytes(std::string_view bytes) {
  return RepairMenu(bytes).bytes;
}

}  // namespace kc::cli
