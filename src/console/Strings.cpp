/*
 * Byte-wise helpers that return new strings; both RepeatChar forms share one range check.
 */
#include "console/Strings.h"

#include "core/Error.h"

namespace kc {

std::string TrimLeadingSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // An empty or all-blank text gives npos, on which substr would throw.
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string Substring(std::string_view text, int start, int length) {
  if (start < 1 || length < 0) throw Error{err::kIllegalFunctionCall, "Substring"};
  const size_t from = static_cast<size_t>(start - 1);
  // substr cuts an overlong length but throws when the start lies past the end.
  if (from >= text.size()) return {};
  return std::string(text.substr(from, static_cast<size_t>(length)));
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII letters change; bytes above 127 stay.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string RepeatChar(int count, uint8_t character) {
  if (count < 0 || count > 32767) throw Error{err::kIllegalFunctionCall, "RepeatChar"};
  return std::string(static_cast<size_t>(count), static_cast<char>(character));
}

std::string RepeatChar(int count, std::string_view character) {
  // front() needs a character, so even a count of 0 throws here.
  if (character.empty()) throw Error{err::kIllegalFunctionCall, "RepeatChar"};
  return RepeatChar(count, static_cast<uint8_t>(character.front()));
}

}  // namespace kc
