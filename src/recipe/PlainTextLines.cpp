/*
 * Splits UTF-8 text into lines of code points and turns such lines back into trimmed UTF-8.
 * Splitting keeps most control characters, so a reader can still act on them before ModelText
 * drops them. The trimming functions return views into the caller's characters, which must outlive
 * the result.
 */
#include "recipe/PlainTextLines.h"

#include "core/CodePage.h"

namespace kc::recipe {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr char32_t kCtrlZ = 0x1A;
constexpr char32_t kReplacement = 0xFFFD;

bool IsSpace(char32_t c) {
  return c == U' ' || c == U'\t';
}

}  // namespace

std::vector<std::u32string> TextLines(std::string_view utf8) {
  if (utf8.starts_with(kBom)) utf8.remove_prefix(kBom.size());
  std::vector<std::u32string> lines;
  std::u32string line;
  bool open = false;  // a line has begun that no line end has closed yet
  size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = NextUtf8(utf8, pos).value_or(kReplacement);
    if (c == U'\r' || c == U'\n') {
      // pos is already past the CR here, so a following LF is swallowed and the pair ends one
      // line, not two.
      if (c == U'\r' && pos < utf8.size() && utf8[pos] == '\n') ++pos;
      lines.push_back(std::move(line));
      line.clear();
      open = false;
      continue;
    }
    // Skipped before open is set, so a Ctrl-Z after the last line end adds no empty line.
    if (c == kCtrlZ) continue;
    line.push_back(c);
    open = true;
  }
  if (open) lines.push_back(std::move(line));
  return lines;
}

std::string ModelText(std::u32string_view chars) {
  std::string out;
  for (const char32_t c : chars) {
    if (c == U'\t' || c == 0x2028 || c == 0x2029) {
      // Tabs become spaces before the trim below, which therefore looks for spaces alone; runs
      // inside the text keep their length.
      out += ' ';
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFEFF) {
      continue;
    } else {
      AppendUtf8(out, c);
    }
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

bool IsBlankLine(std::u32string_view line) {
  return ModelText(line).empty();
}

std::u32string_view TrimLineStart(std::u32string_view line) {
  while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
  return line;
}

std::u32string_view TrimLineEnd(std::u32string_view line) {
  while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
  return line;
}

std::u32string_view TrimLine(std::u32string_view line) {
  return TrimLineEnd(TrimLineStart(line));
}

std::string AsciiLower(std::u32string_view line) {
  std::string out;
  out.reserve(line.size());
  for (const char32_t c : line) {
    if (c >= U'A' && c <= U'Z') {
      out += static_cast<char>(c - U'A' + 'a');
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // One byte for each character keeps positions in the result equal to positions in line.
      out += '?';
    }
  }
  return out;
}

}  // namespace kc::recipe
