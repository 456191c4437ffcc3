// Any request to the served site, and any text through the pages' escaper: the site answers
// every method and target without throwing, with one of the statuses it knows; what ParseTarget
// takes never steps out of its place; no text the request brings opens an element; the escaper's
// output holds no character that could end a text or an attribute.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "cli/WebSite.h"
#include "menufile/MenuFile.h"
#include "recipe/HtmlWriter.h"

using kc::fuzz::Check;

namespace {

kc::cli::WebSite& Site() {
  static kc::cli::WebSite* site = [] {
    const std::string& dir = kc::fuzz::ScratchDir("site_request_fuzz");
    const std::string bytes = kc::MenuFile::MenuBytes("Lemon <script>x</script> tart",
                                                      {"  1 1/2 c     sugar", "", "Bake."}) +
                              kc::MenuFile::MenuBytes(
                                  "Cr\x8Ame & 'br\x96l\x82"
                                  "e'",
                                  {"Whisk."});
    std::FILE* out = std::fopen((dir + "/KelvCook.Txt").c_str(), "wb");
    if (out == nullptr) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return new kc::cli::WebSite(std::make_unique<kc::MenuFile>(dir));
  }();
  return *site;
}

bool Known(int status) {
  for (const int s : {200, 400, 404, 405, 414, 431, 503}) {
    if (status == s) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string escaped = kc::recipe::EscapeHtml(input);
  Check(escaped.find_first_of("<>\"'") == std::string::npos, "the escaper let a mark through");
  for (size_t at = escaped.find('&'); at != std::string::npos; at = escaped.find('&', at + 1)) {
    const std::string_view rest = std::string_view(escaped).substr(at);
    Check(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;") ||
              rest.starts_with("&quot;") || rest.starts_with("&#39;"),
          "an & of the escaper's output starts no reference");
  }
  for (const char c : escaped) {
    Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte escaped through");
  }

  // The first byte picks the method, the rest is the target.
  static const char* const kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "BREW"};
  const std::string method = size == 0 ? "GET" : kMethods[data[0] % 7];
  const std::string target(size == 0 ? input : input.substr(1));
  if (const auto parsed = kc::cli::ParseTarget(target)) {
    Check(parsed->path.starts_with('/'), "a parsed path that does not start with /");
    Check(parsed->path.find("/../") == std::string::npos && !parsed->path.ends_with("/.."),
          "a parsed path that steps out");
  }
  const kc::ServeAnswer answer = Site().Answer(kc::ServeRequest{method, target, 1, {}});
  Check(Known(answer.status), "an unknown status");
  if (answer.contentType.starts_with("text/html")) {
    Check(answer.body.find("<script>") == std::string::npos, "a script element in a page");
    Check(answer.body.find("<script type=\"application/ld+json\">") == answer.body.rfind("<script"),
          "a script element besides the JSON-LD");
  }
  return 0;
}
