#include "platform/fetch/CurlFetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#ifndef KC_VERSION
#define KC_VERSION "1.0"
#endif

namespace kc {

namespace {

struct Body {
  std::string* bytes = nullptr;
  size_t limit = 0;
  bool tooLarge = false;
};

// Gathers the body; stops the transfer (a write error) as soon as it would pass the limit.
size_t Gather(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const size_t n = size * count;
  if (n > body->limit - body->bytes->size()) {
    body->tooLarge = true;
    return 0;
  }
  body->bytes->append(data, n);
  return n;
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

std::string MiB(size_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

}  // namespace

bool CurlFetch(const std::string& url, const FetchLimits& limits, FetchedPage& page,
               std::string& why) {
  static std::once_flag started;
  std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) {
    why = "libcurl could not start";
    return false;
  }
  CURL* c = curl.get();
  page = FetchedPage{};
  Body body{&page.body, limits.maxBytes};
  char error[CURL_ERROR_SIZE] = {};
  const std::string agent = "kelvcook/" KC_VERSION " (Kelvorath Cooking)";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // A libcurl that cannot hold the fetch to http and https does not fetch at all.
  if (curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK) {
    why = "this libcurl cannot limit a fetch to http and https";
    return false;
  }
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.timeoutMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeoutMs));
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  // Every encoding libcurl can undo; the limit holds for the bytes as undone.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  // A Content-Length beyond the limit is refused before the body comes.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  // Nothing of the user's is sent or kept: no cookies (the engine stays off), no .netrc, no
  // credentials on to the host a redirect goes to.
  curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Gather);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);

  const CURLcode result = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &page.status);
  char* type = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
    page.contentType = type;
  }
  char* address = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &address) == CURLE_OK && address != nullptr) {
    page.address = address;
  }
  if (body.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
    why = "the page is larger than " + MiB(limits.maxBytes) + "; refused";
    page.body.clear();
    return false;
  }
  if (result == CURLE_OPERATION_TIMEDOUT) {
    why = "no whole answer within " + std::to_string(limits.timeoutMs / 1000) + " seconds";
    return false;
  }
  if (result == CURLE_TOO_MANY_REDIRECTS) {
    why = "more than " + std::to_string(limits.maxRedirects) + " redirects";
    return false;
  }
  if (result == CURLE_UNSUPPORTED_PROTOCOL) {
    why = "only http:// and https:// addresses are fetched (" +
          std::string(error[0] != '\0' ? error : curl_easy_strerror(result)) + ")";
    return false;
  }
  if (result != CURLE_OK) {
    why = error[0] != '\0' ? error : curl_easy_strerror(result);
    return false;
  }
  if (page.status >= 400) {
    why = "the server answered with HTTP status " + std::to_string(page.status);
    page.body.clear();
    return false;
  }
  return true;
}

}  // namespace kc
