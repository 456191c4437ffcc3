// Fetching a web page for an import: the page's bytes from an http:// or https:// address,
// through the fetch module (kelvcook-fetch.so, on libcurl), which is opened only when an address
// is given, so that nothing else loads libcurl and the libraries it brings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kc {

// What a fetch may take: a page beyond maxBytes is refused, not cut.
struct FetchLimits {
  long maxRedirects = 5;
  int64_t timeoutMs = 15'000;  // both for connecting and for the whole fetch
  size_t maxBytes = size_t{8} << 20;
};

// A page as fetched.
struct FetchedPage {
  std::string body;         // the bytes as the server sent them (content encodings undone)
  std::string contentType;  // the Content-Type header, empty when there was none
  std::string address;      // the address the page came from in the end, after redirects
  long status = 0;          // the HTTP status of the last answer
};

// Whether text is an address of some scheme ("name://..."), and whether it is one of the
// schemes a fetch takes (http, https; the scheme's letter case does not matter).
bool IsAddress(std::string_view text);
bool IsWebAddress(std::string_view text);

// The charset parameter of a Content-Type value, in lower case without quotes: "utf-8" for
// "text/html; charset=UTF-8"; empty when there is none.
std::string CharsetOf(std::string_view contentType);

// What the fetch module offers (platform/fetch/CurlFetch.h).
struct FetchEntryPoints {
  // The page at url; false with why when it cannot be had (no answer, an HTTP error status,
  // too large, too many redirects, a redirect to another scheme).
  bool (*fetch)(const std::string& url, const FetchLimits& limits, FetchedPage& page,
                std::string& why);
};

constexpr const char* kFetchModuleFile = "kelvcook-fetch.so";
constexpr const char* kFetchEntrySymbol = "kelvcook_fetch_entry_points";
using FetchEntryFunction = const FetchEntryPoints* (*)();
// The version of what crosses between the program and the fetch module: FetchEntryPoints,
// FetchLimits and FetchedPage. Raised with every change to any of them.
constexpr uint32_t kFetchModuleVersion = 1;

// Fetches the page at url through the fetch module, opened on the first call. false with why
// when the module cannot be opened or the fetch fails.
bool FetchPage(const std::string& url, const FetchLimits& limits, FetchedPage& page,
               std::string& why);

}  // namespace kc
