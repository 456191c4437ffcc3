// The fetch on libcurl, built into the module kelvcook-fetch.so; the program reaches it through
// FetchPage (platform/WebFetch.h).
#pragma once

#include <string>

#include "platform/WebFetch.h"

namespace kc {

// The page at url: redirects followed up to limits.maxRedirects, http and https only (also
// after a redirect), limits.timeoutMs for connecting and for the whole fetch, a body beyond
// limits.maxBytes refused, an HTTP status of 400 or more an error naming it. No cookies, no
// .netrc, credentials never sent on to another host.
bool CurlFetch(const std::string& url, const FetchLimits& limits, FetchedPage& page,
               std::string& why);

}  // namespace kc
