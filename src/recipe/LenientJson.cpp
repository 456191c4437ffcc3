/*
 * Reads JSON in two stages: the text is first rewritten into strict JSON, then given to
 * nlohmann::json. ParseLenientJson takes the wrappers off with StripWrappers, and Repair copies
 * the rest in one pass, mending strings, dropping comments and trailing commas, and counting the
 * top-level values. Repair does not check the grammar: what it cannot mend it copies through, and
 * the parser rejects it. It does check the depth, so a document that nests too deep never reaches
 * the parser.
 */
#include "recipe/LenientJson.h"

#include <array>

#include "core/CodePage.h"

namespace kc::recipe {

namespace {

using Json = nlohmann::json;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text without what pages wrap around the JSON of a script: white space, a byte order mark,
// <![CDATA[ ]]>, <!-- -->, a ';' or ',' after the value.
std::string_view StripWrappers(std::string_view text) {
  constexpr std::array<std::string_view, 3> kPrefixes = {"\xEF\xBB\xBF", "<![CDATA[", "<!--"};
  constexpr std::array<std::string_view, 4> kSuffixes = {"]]>", "-->", ";", ","};
  // Wrappers can stand inside one another with white space between, as in "<!-- <![CDATA[ {} ]]>
  // -->;", so rounds go on until one removes nothing. Each further round has taken something off,
  // so the loop ends.
  bool changed = true;
  while (changed) {
    changed = false;
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    for (const std::string_view prefix : kPrefixes) {
      if (text.starts_with(prefix)) {
        text.remove_prefix(prefix.size());
        changed = true;
      }
    }
    for (const std::string_view suffix : kSuffixes) {
      if (text.ends_with(suffix)) {
        text.remove_suffix(suffix.size());
        changed = true;
      }
    }
  }
  return text;
}

// Removes one comma and keeps the white space after it. A comma inside a string is not at risk,
// because a finished string ends in its quote.
void DropTrailingComma(std::string& out) {
  size_t end = out.size();
  while (end > 0 && IsSpace(out[end - 1])) --end;
  if (end > 0 && out[end - 1] == ',') out.erase(end - 1, 1);
}

bool EndsWithComma(const std::string& out) {
  size_t end = out.size();
  while (end > 0 && IsSpace(out[end - 1])) --end;
  return end > 0 && out[end - 1] == ',';
}

// Rewrites text into strict JSON (see ParseLenientJson). Returns false when it nests too deep.
// values counts the values at the top level.
bool Repair(std::string_view text, std::string& out, int& values) {
  out.reserve(text.size() + 16);
  int depth = 0;
  bool inString = false;
  values = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (inString) {
      if (c == '"') {
        out += c;
        inString = false;
        ++i;
      } else if (c == '\\' && i + 1 >= text.size()) {
        out += "\\\\";  // a backslash that ends the text: itself
        ++i;
      } else if (c == '\\') {
        // The branch before this one has taken a backslash at the end of the text, so escape has
        // at least two characters here.
        const std::string_view escape = text.substr(i, 6);
        const char next = escape[1];
        if (next == '"' || next == '\\' || next == '/' || next == 'b' || next == 'f' ||
            next == 'n' || next == 'r' || next == 't') {
          out.append(escape.substr(0, 2));
          i += 2;
        } else if (next == 'u' && escape.size() == 6 && IsHex(escape[2]) && IsHex(escape[3]) &&
                   IsHex(escape[4]) && IsHex(escape[5])) {
          out.append(escape);
          i += 6;
        } else {
          ++i;  // an escape JSON does not know ("\'"): the character itself
        }
      } else if (byte < 0x20) {
        constexpr char kHex[] = "0123456789abcdef";
        switch (c) {
          case '\n':
            out += "\\n";
            break;
          case '\r':
            out += "\\r";
            break;
          case '\t':
            out += "\\t";
            break;
          default:
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
        ++i;
      } else if (byte < 0x80) {
        out += c;
        ++i;
      } else {
        size_t pos = i;
        // The loop depends on NextUtf8 moving pos forward even when it fails; if pos stayed at i,
        // the same byte would be read for ever.
        if (NextUtf8(text, pos)) {
          out.append(text.substr(i, pos - i));
        } else {
          out += "\xEF\xBF\xBD";  // not UTF-8: the replacement character
        }
        i = pos;
      }
      continue;
    }
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '/' && next == '/') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
      continue;
    }
    if (c == '/' && next == '*') {
      const size_t end = text.find("*/", i + 2);
      i = end == text.npos ? text.size() : end + 2;
      continue;
    }
    const bool scalar = c != '"' && c != '[' && c != '{' && c != ']' && c != '}' && c != ',' &&
                        c != ':' && !IsSpace(c);
    if (depth == 0 && (c == '"' || c == '[' || c == '{' || scalar)) {
      // A value at the top level after another: the two are read as an array.
      if (values > 0 && !EndsWithComma(out)) out += ',';
      // Strings and scalars count where they start, arrays and objects where their last bracket
      // closes. "{} {}" thus reaches the second brace with values at 1, gets a comma before it,
      // and ends at 2.
      if (c != '[' && c != '{') ++values;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      DropTrailingComma(out);
      // The test keeps depth from going below zero at a stray closing bracket, which is still
      // copied and left for the parser to refuse.
      if (depth > 0 && --depth == 0) ++values;
    }
    out += c;
    ++i;
    // Taking the whole scalar here keeps "123" one value; character by character it would be
    // counted three times and split by commas.
    if (depth == 0 && scalar) {
      // A scalar at the top level runs to the next space or structural character.
      while (i < text.size() && !IsSpace(text[i]) && text[i] != '[' && text[i] != '{' &&
             text[i] != '"' && text[i] != ',' && text[i] != '/') {
        out += text[i++];
      }
    }
  }
  return true;
}

}  // namespace

std::string JsonTooDeepError() {
  return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

nlohmann::json ParseLenientJson(std::string_view text, std::string& error) {
  std::string strict;
  int values = 0;
  if (!Repair(StripWrappers(text), strict, values)) {
    error = JsonTooDeepError();
    return Json(Json::value_t::discarded);
  }
  // StripWrappers cannot see a comma that a comment follows, as in "{}, // end"; once Repair has
  // dropped the comment, the comma is last and goes here.
  DropTrailingComma(strict);
  if (values > 1) strict = '[' + strict + ']';
  try {
    return Json::parse(strict);
  } catch (const Json::exception& e) {
    // The library's messages start with a bracketed exception id, cut off here. Positions in the
    // rest count in the repaired text, not in the page's.
    std::string what = e.what();
    const size_t at = what.find("] ");
    error = "not JSON: " + (at == what.npos ? what : what.substr(at + 2));
    return Json(Json::value_t::discarded);
  }
}

}  // namespace kc::recipe
