// Check's repair, two ways.
//
// Any bytes as a damaged menu file: the mended copy reads to its end without an error, check
// finds nothing in it (unless it holds no menu at all), and mending it again changes nothing.
//
// Bytes starting with 0x01 (never in a menu file) choose a clean file and the damages done to
// it, as hand edits and other programs do them: lines ending in LF, CR or LF CR, NUL bytes,
// stray double quotes (in lines without commas), lines without quotes, a line over 32,767 bytes,
// menus saved as UTF-8 or Windows-1252, a byte order mark, a Ctrl-Z hiding the menus behind it, a
// Ctrl-Z end, the file cut off anywhere. Then check must find something in the damaged file where a
// damage it reports was done; and the mended copy must pass check and hold every menu that was
// whole before the cut, in order: the same title and lines, a stray double quote as two
// apostrophes, the long line wrapped at its spaces into lines of the layout's width. A menu saved
// in another encoding comes back in code page 437, except a line whose Windows-1252 bytes read as
// well as code page 437 (the reading check shares), which stays as it is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "cli/Check.h"
#include "cli/MenuReading.h"
#include "core/CodePage.h"
#include "menufile/ItemReader.h"
#include "menufile/MenuFile.h"
#include "recipe/MenuLayout.h"

namespace {

using kc::cli::Menu;
using kc::fuzz::Check;

// The file at path holding bytes, read as the program reads it.
kc::cli::MenuList Read(const std::string& path, std::string_view bytes) {
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  } else {
    std::abort();
  }
  kc::MenuFile file(".");
  file.UseExactPath(path);
  return kc::cli::ReadMenus(file);
}

const std::string& Path() {
  static const std::string path = kc::fuzz::ScratchDir("kelvcook-repair-fuzz") + "/KelvCook.Txt";
  return path;
}

// For the report of a failed check: the file, its bytes shown, and what check says of it.
void Show(const char* name, std::string_view bytes, const std::vector<kc::cli::Finding>& found) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      shown += code;
    }
  }
  std::fprintf(stderr, "%s: %s\n", name, shown.c_str());
  for (const kc::cli::Finding& finding : found) {
    std::fprintf(stderr, "  at %zu: %s\n", finding.offset, finding.text.c_str());
  }
}

void CheckAnyBytes(std::string_view bytes) {
  const kc::cli::Repair repair = kc::cli::RepairMenu(bytes);
  const kc::cli::MenuList reading = Read(Path(), repair.bytes);
  if (repair.menus > 0) {
    Check(reading.error == 0, "the mended copy does not read to its end");
    Check(reading.menus.size() == repair.menus, "the copy holds another number of menus");
    Check(kc::cli::CheckMenuBytes(repair.bytes, reading).empty(),
          "check finds something in the mended copy");
  }
  Check(kc::cli::RepairMenuBytes(repair.bytes) == repair.bytes,
        "mending the copy again changes it");
}

// The choices, one byte at a time; 0 once they run out.
struct Choices {
  std::string_view bytes;
  size_t pos = 0;
  unsigned Next() { return pos < bytes.size() ? static_cast<unsigned char>(bytes[pos++]) : 0U; }
};

// Code page 437 small letters with accents that Latin-1 has too, none of them a byte that starts
// a UTF-8 character, and the degree sign: in words and after numbers as recipes have them, a
// clean file in them reads as code page 437 (check's reading is a judgement of the text: random
// bytes may well read better as Windows-1252).
constexpr unsigned char kAccented[] = {0x81, 0x82, 0x84, 0x85, 0x87, 0x88, 0x8A, 0x94,
                                       0x96, 0x97, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
constexpr char kDegree = static_cast<char>(0xF8);

std::string TextOf(Choices& choices, bool title) {
  std::string text;
  const unsigned length = choices.Next() % 24;
  for (unsigned i = 0; i < length; ++i) {
    const unsigned c = choices.Next();
    const char before = text.empty() ? ' ' : text.back();
    if (c >= 0xE0 && before >= 'a' && before <= 'z') {
      // Inside a word: a letter after it too.
      text += static_cast<char>(kAccented[(c - 0xE0) % sizeof kAccented]);
      text += static_cast<char>('a' + c % 26);
    } else if (c >= 0xE0 && before >= '0' && before <= '9') {
      text += kDegree;
    } else {
      const char ascii = static_cast<char>(0x20 + c % 0x5F);
      text += ascii == '"' ? '\'' : ascii;
    }
  }
  if (text == "**") text = "* *";
  if (title && text.find_first_not_of(' ') == std::string::npos) text += 'x';
  return text;
}

enum class Encoding : uint8_t { CodePage437, Utf8, Windows1252 };

std::string Encoded(const std::string& text, Encoding encoding) {
  if (encoding == Encoding::Utf8) return kc::Cp437ToUtf8(text);
  if (encoding == Encoding::CodePage437) return text;
  std::string out;
  for (const char c : text) {
    const char32_t u = kc::Cp437ToUnicode(static_cast<uint8_t>(c));
    out += static_cast<char>(u < 0x100 ? u : static_cast<char32_t>(c));
  }
  return out;
}

// The damages of one line, a byte of choices.
enum LineDamage : unsigned {
  kEndMask = 3,  // 0 CR LF, 1 LF, 2 CR, 3 LF CR
  kNul = 4,
  kStrayQuote = 8,
  kUnquoted = 16,
  kLong = 32,
};
// The damages of the file.
enum FileDamage : unsigned {
  kBom = 1,
  kCtrlZEnd = 2,
  kCtrlZHides = 4,
  kCut = 8,
};

// A line of the damaged file and what the repair must make of it.
struct Line {
  std::string stored;                 // the clean file's text
  std::vector<std::string> expected;  // the mended lines (more than one for a long line)
  std::string asIs;                   // the mended line when its encoding is left as it is
  std::string damaged;                // the bytes in the damaged file, line end and all
  bool reported = false;              // check reports the damage
};

// A long text: words of one to nine letters, one space between them.
std::string LongText(unsigned seed) {
  std::string text;
  unsigned n = seed;
  while (text.size() <= kc::ItemReader::kMaxItem + seed) {
    if (!text.empty()) text += ' ';
    n = n * 1103515245U + 12345U;
    text.append(1 + (n >> 16) % 9, static_cast<char>('a' + (n >> 8) % 26));
  }
  return text;
}

std::vector<std::string> Wrapped(const std::string& text) {
  std::vector<std::string> lines(1);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view word = std::string_view(text).substr(pos, end - pos);
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > kc::recipe::kLayoutWidth) {
      lines.emplace_back();
    }
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
    pos = end + 1;
  }
  return lines;
}

Line MakeLine(Choices& choices, const std::string& text, bool terminator, Encoding encoding,
              bool& longDone) {
  const unsigned damage = choices.Next();
  Line line;
  line.stored = text;
  std::string content = Encoded(text, encoding);
  std::string expected = text;
  line.asIs = content;
  // Check names UTF-8 text always; Windows-1252 text only where it reads better so.
  line.reported = encoding == Encoding::Utf8 && content != text;
  if ((damage & kLong) != 0 && !terminator && !longDone) {
    longDone = true;
    content = LongText(choices.Next());
    line.expected = Wrapped(content);
    line.reported = true;
  } else if ((damage & kStrayQuote) != 0 && !terminator && text.find(',') == std::string::npos) {
    // In a line with commas a quote may well stand before one: then it ends one item of several,
    // as the program reads the line (and check with it), which is no stray quote.
    const size_t at = choices.Next() % (text.size() + 1);
    const std::string before = Encoded(text.substr(0, at), encoding);
    const std::string after = Encoded(text.substr(at), encoding);
    content = before + '"' + after;
    expected = text.substr(0, at) + "''" + text.substr(at);
    line.asIs = before + "''" + after;
    line.reported = true;
  }
  if (line.expected.empty()) line.expected.push_back(expected);
  bool quoted = true;
  if ((damage & kUnquoted) != 0 && !content.empty() && content.front() != ' ' &&
      content.back() != ' ' && content.find_first_of(",\"") == std::string::npos) {
    quoted = false;
  }
  std::string bytes = quoted ? '"' + content + '"' : content;
  if ((damage & kNul) != 0) bytes.insert(choices.Next() % (bytes.size() + 1), 1, '\0');
  static constexpr std::string_view kEnds[] = {"\r\n", "\n", "\r", "\n\r"};
  const unsigned end = damage & kEndMask;
  bytes += kEnds[end];
  line.reported = line.reported || end != 0;
  line.damaged = std::move(bytes);
  return line;
}

// A menu the mended copy must hold, with its encoding.
struct WholeMenu {
  Menu menu;
  std::vector<std::string> asIs;  // the title and lines, their encoding left as it is
  Encoding encoding = Encoding::CodePage437;
};

void CheckDamages(std::string_view bytes) {
  Choices choices{bytes};
  const unsigned fileDamage = choices.Next();
  const unsigned count = 1 + choices.Next() % 4;
  const unsigned hideBefore = (fileDamage & kCtrlZHides) != 0 ? choices.Next() % count : count;
  const unsigned cutAt = (fileDamage & kCut) != 0 ? choices.Next() << 8 | choices.Next() : 0;

  std::string file = (fileDamage & kBom) != 0 ? "\xEF\xBB\xBF" : "";
  std::string clean;
  std::vector<WholeMenu> expected;
  std::vector<size_t> ends;  // the byte after each menu's end line in the damaged file
  std::vector<std::pair<size_t, size_t>> cutsInside;  // the cuts that leave a menu open
  // Where the damaged file holds a damage check reports, whole: the byte after it.
  std::vector<size_t> reported;
  if (!file.empty()) reported.push_back(file.size());
  bool longDone = false;
  for (unsigned m = 0; m < count; ++m) {
    if (m == hideBefore) {
      file += '\x1A';
      reported.push_back(file.size() + 1);
    }
    WholeMenu built{{}, {}, static_cast<Encoding>(choices.Next() % 3)};
    std::vector<Line> lines;
    lines.push_back(MakeLine(choices, TextOf(choices, true), false, built.encoding, longDone));
    const unsigned lineCount = choices.Next() % 6;
    for (unsigned i = 0; i < lineCount; ++i) {
      lines.push_back(MakeLine(choices, TextOf(choices, false), false, built.encoding, longDone));
    }
    lines.push_back(MakeLine(choices, "**", true, built.encoding, longDone));
    const size_t start = file.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& line = lines[i];
      // A cut from the title's second byte to the end line's second leaves a menu without its
      // end line, or a quote open.
      if (i + 1 == lines.size()) cutsInside.push_back({start + 2, file.size() + 2});
      file += line.damaged;
      clean += '"' + line.stored + "\"\r\n";
      if (line.reported) reported.push_back(file.size());
      if (i + 1 == lines.size()) break;
      for (size_t k = 0; k < line.expected.size(); ++k) {
        if (i == 0 && k == 0) {
          built.menu.title = line.expected[k];
        } else {
          built.menu.lines.push_back(line.expected[k]);
        }
        built.asIs.push_back(line.expected.size() == 1 ? line.asIs : line.expected[k]);
      }
    }
    expected.push_back(std::move(built));
    ends.push_back(file.size());
  }
  if ((fileDamage & kCtrlZEnd) != 0) file += '\x1A';
  size_t whole = expected.size();
  if ((fileDamage & kCut) != 0) {
    file.resize(cutAt % (file.size() + 1));
    whole = 0;
    while (whole < ends.size() && ends[whole] <= file.size()) ++whole;
  }
  bool damaged = false;
  for (const size_t at : reported) damaged = damaged || at <= file.size();
  for (const auto& [from, to] : cutsInside) {
    damaged = damaged || ((fileDamage & kCut) != 0 && file.size() >= from && file.size() < to);
  }

  // The clean file is clean.
  const std::vector<kc::cli::Finding> inClean = kc::cli::CheckMenuBytes(clean, Read(Path(), clean));
  const std::vector<kc::cli::Finding> inDamaged = kc::cli::CheckMenuBytes(file, Read(Path(), file));
  const kc::cli::Repair repair = kc::cli::RepairMenu(file);
  const kc::cli::MenuList reading = Read(Path(), repair.bytes);
  const auto check = [&](bool ok, const char* what) {
    if (!ok) {
      Show("clean", clean, inClean);
      Show("damaged", file, inDamaged);
      Show("mended", repair.bytes, kc::cli::CheckMenuBytes(repair.bytes, reading));
    }
    Check(ok, what);
  };
  check(inClean.empty(), "check finds something in a clean file");
  if (damaged) check(!inDamaged.empty(), "check finds nothing in a damaged file");
  check(reading.error == 0 || repair.menus == 0, "the mended copy does not read to its end");
  if (repair.menus > 0) {
    check(kc::cli::CheckMenuBytes(repair.bytes, reading).empty(),
          "check finds something in the mended copy");
  }
  check(reading.menus.size() >= whole, "a whole menu is lost");
  for (size_t m = 0; m < whole; ++m) {
    const Menu& got = reading.menus[m];
    const WholeMenu& want = expected[m];
    check(got.lines.size() == want.menu.lines.size(), "a whole menu has another number of lines");
    for (size_t i = 0; i <= got.lines.size(); ++i) {
      const std::string& text = i == 0 ? got.title : got.lines[i - 1];
      const std::string& mended = i == 0 ? want.menu.title : want.menu.lines[i - 1];
      check(text == mended || (want.encoding == Encoding::Windows1252 && text == want.asIs[i]),
            "a line of a whole menu is another");
    }
  }
  if ((fileDamage & kCut) == 0) {
    check(reading.menus.size() == expected.size(), "the mended copy holds more menus");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty() && bytes.front() == '\x01') {
    CheckDamages(bytes.substr(1));
  } else {
    CheckAnyBytes(bytes);
  }
  return 0;
}
