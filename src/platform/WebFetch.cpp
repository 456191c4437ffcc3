/*
 * Tells addresses from other text, reads the charset out of a Content-Type value, and hands a
 * fetch over to the fetch module. Both address tests rest on the same scheme parser, so whatever
 * passes IsWebAddress also passes IsAddress. The text helpers work without the module; only
 * FetchPage asks for it, through OpenModule on each call.
 */
#include "platform/WebFetch.h"

#include <cctype>

#include "platform/ModuleLoader.h"

namespace kc {

namespace {

char Lower(char c) {
  // std::tolower takes an int that must be EOF or fit unsigned char, so a negative char has to be
  // converted first.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The scheme of "scheme://rest" (RFC 3986: a letter, then letters, digits, + - .), lower case;
// empty when text does not start with one.
std::string SchemeOf(std::string_view text) {
  const size_t end = text.find("://");
  if (end == std::string_view::npos || end == 0) return {};
  std::string scheme;
  for (size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool ok = std::isalpha(c) != 0 ||
                    (i > 0 && (std::isdigit(c) != 0 || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
    scheme += Lower(text[i]);
  }
  return scheme;
}

}  // namespace

bool IsAddress(std::string_view text) {
  return !SchemeOf(text).empty();
}

bool IsWebAddress(std::string_view text) {
  const std::string scheme = SchemeOf(text);
  return scheme == "http" || scheme == "https";
}

std::string CharsetOf(std::string_view contentType) {
  size_t at = 0;
  while ((at = contentType.find(';', at)) != std::string_view::npos) {
    ++at;
    while (at < contentType.size() && (contentType[at] == ' ' || contentType[at] == '\t')) ++at;
    std::string name;
    size_t i = at;
    while (i < contentType.size() && contentType[i] != '=' && contentType[i] != ';') {
      name += Lower(contentType[i++]);
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name != "charset" || i >= contentType.size() || contentType[i] != '=') continue;
    std::string value;
    for (++i; i < contentType.size() && contentType[i] != ';'; ++i) {
      if (contentType[i] != '"' && contentType[i] != ' ' && contentType[i] != '\t') {
        value += Lower(contentType[i]);
      }
    }
    // The first charset parameter decides, even when its value is empty; later ones are not looked
    // at.
    return value;
  }
  return {};
}

bool FetchPage(const std::string& url, const FetchLimits& limits, FetchedPage& page,
               std::string& why) {
  void* entry = OpenModule(
      ModuleRequest{"the fetch module", kFetchModuleFile, kFetchEntrySymbol, kFetchModuleVersion},
      ModuleDirectories(), why);
  if (entry == nullptr) return false;
  const FetchEntryPoints* fetcher = reinterpret_cast<FetchEntryFunction>(entry)();
  return fetcher->fetch(url, limits, page, why);
}

}  // namespace kc
