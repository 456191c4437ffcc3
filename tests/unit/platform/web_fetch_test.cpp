// The pieces of a web fetch the program itself does before the fetch module: which operands are
// addresses and which of them may be fetched, and the charset a Content-Type names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WebFetch.h"

namespace kc {
namespace {

TEST(WebFetch, AddressesAndTheSchemesFetched) {
  struct Case {
    std::string text;
    bool address;
    bool web;
  };
  const std::vector<Case> cases = {
      {"http://example.org/soup", true, true},
      {"https://example.org/", true, true},
      {"HTTPS://EXAMPLE.ORG/", true, true},
      {"ftp://example.org/soup.txt", true, false},
      {"file:///etc/hostname", true, false},
      {"svn+ssh://host/x", true, false},
      {"https:/one-slash", false, false},
      {"soup.txt", false, false},
      {"./http://x", false, false},  // a path whose directory is named like a scheme
      {"1http://x", false, false},   // a scheme starts with a letter
      {"://x", false, false},
      {"", false, false},
      {"-", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAddress(c.text), c.address) << c.text;
    EXPECT_EQ(IsWebAddress(c.text), c.web) << c.text;
  }
}

TEST(WebFetch, CharsetOfAContentType) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"text/html; charset=UTF-8", "utf-8"},
      {"text/html;charset=ISO-8859-1", "iso-8859-1"},
      {"text/html; Charset=\"windows-1252\"", "windows-1252"},
      {"text/html; format=flowed; charset=koi8-r; other=1", "koi8-r"},
      {"text/html; charsets=utf-8", ""},
      {"text/html", ""},
      {"", ""},
      {"text/html; charset=", ""},
  };
  for (const auto& [type, charset] : cases) EXPECT_EQ(CharsetOf(type), charset) << type;
}

}  // namespace
}  // namespace kc
