// The served site and its static copy: request targets read strictly, each address answered
// with its page or the right error, the menu file read afresh when it changed, and the export
// of a site that never writes into a directory of someone else's.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/WebSite.h"
#include "cli/WholeFiles.h"
#include "recipe/HtmlWriter.h"
#include "support/TestSupport.h"

namespace kc::cli {
namespace {

// The tests first give raw targets to ParseTarget, then put requests to a WebSite that reads a
// menu file in a temporary directory, and last let ExportSite write pages to disk and read them
// back. A WebSite test makes its own site from Open() and sends requests mostly through Get(),
// which hands back status, headers and body. A long title list arrives in two stages, the answer's
// body and then what its rest function makes on demand, so tests that want the whole page must
// drain both. The export tests depend on order: a later export finds the directory as the earlier
// one left it, and an injected output fault has to be cleared before the next.
TEST(ParseTarget, DecodesPathAndQuery) {
  EXPECT_EQ(ParseTarget("/"), (SiteTarget{"/", {}}));
  EXPECT_EQ(ParseTarget("/menu/12"), (SiteTarget{"/menu/12", {}}));
  // Hex digits of either case decode, and %C3%A8 gives the two UTF-8 bytes of è. The expected
  // literal is cut before its last e because a hex escape takes in all the hex digits after it,
  // and \xA9e would be read as one number.
  EXPECT_EQ(ParseTarget("/?q=cr%C3%A8me+br%c3%bbl%C3%A9e"),
            (SiteTarget{"/",
                        {{"q",
                          "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                          "e"}}}));
  // A repeated name keeps each of its values in order, the empty piece between && makes no pair,
  // and a name without = gets an empty value.
  EXPECT_EQ(ParseTarget("/shopping?m=1&m=5&&x"),
            (SiteTarget{"/shopping", {{"m", "1"}, {"m", "5"}, {"x", ""}}}));
  EXPECT_EQ(ParseTarget("/a+b"), (SiteTarget{"/a+b", {}})) << "a + is a space only in the query";
  // Two dots are refused as a whole path segment, not as the start of a longer name.
  EXPECT_EQ(ParseTarget("/menu/..x"), (SiteTarget{"/menu/..x", {}}));
}

// A refused target comes back as a result that tests false. The rows cover a missing leading
// slash, cut or non-hex escapes in path, query value and query name, control bytes, bytes that are
// no UTF-8 (%C3 is a lead byte alone) and dot segments. Dots have to be looked for after decoding,
// since /%2e%2e/x becomes /../x.
TEST(ParseTarget, RefusesWhatIsMalformed) {
  const char* const bad[] = {
      "",           "menu/1", "*",         "/%",   "/%4",     "/%zz",    "/?q=%g1",   "/?q=100%",
      "/%00",       "/%0A",   "/?q=a%0Db", "/%C3", "/%FF%FE", "/../etc", "/%2e%2e/x", "/%2E%2E",
      "/menu/../1", "/./",    "/a/.",      "/%2e", "/?%zz=1", "/%7F",
  };
  for (const char* target : bad) EXPECT_FALSE(ParseTarget(target)) << target;
}

// Gives each test a new directory with a file of two menus, so numbers 1 and 2 exist and 3 is the
// first that does not. Several 404 rows rest on that count.
class WebSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The title of menu 2 is in code page 437, where 8A, 96 and 82 are è, û and é, so that pages
    // must convert it to UTF-8. Its <b> is there to be escaped.
    test::WriteFileBytes(dir_.File("KelvCook.Txt"),
                         test::MenuBytes("Lemon Tart", {"  1 1/2 c     sugar",
                                                        "      3       lemons", "", "Bake it."}) +
                             test::MenuBytes("Cr\x8Ame br\x96l\x82"
                                             "e <b>",
                                             {"Whisk the \"cream\"."}));
  }

  // The caller gets a MenuFile of its own to hand over to a WebSite. Tests that save a menu
  // meanwhile make a second MenuFile on the same directory, so the site has to notice the change
  // in the file itself.
  std::unique_ptr<MenuFile> Open() const {
    auto file = std::make_unique<MenuFile>(dir_.Path());
    return file;
  }

  // Sends a header count of 3, well formed for the limit, and an empty host, which is accepted as
  // long as AllowHosts has not been called.
  ServeAnswer Get(WebSite& site, const std::string& target, const std::string& method = "GET") {
    return site.Answer(ServeRequest{method, target, 3, {}});
  }

  test::TempDir dir_;
};

TEST_F(WebSiteTest, AnswersEachAddressWithItsStatus) {
  WebSite site(Open());
  struct Case {
    std::string method;
    std::string target;
    int status;
  };
  // A menu number must be written plainly: 01 and -1 are 404, and so is a number too long for an
  // integer, which must not wrap round to a menu that exists. For /shopping, no choice or an
  // unreadable one is 400, while a well-formed number without a menu is 404. The menu file's own
  // name is no address although it lies in the directory. A slash and kMaxTargetLength letters
  // make a target one character too long.
  const Case cases[] = {
      {"GET", "/", 200},
      {"HEAD", "/", 200},
      {"GET", "/index.html", 200},
      {"GET", "/menu/1", 200},
      {"GET", "/menu/2", 200},
      {"GET", "/menu/3", 404},
      {"GET", "/menu/0", 404},
      {"GET", "/menu/01", 404},
      {"GET", "/menu/-1", 404},
      {"GET", "/menu/99999999999999999999", 404},
      {"GET", "/menu/", 404},
      {"GET", "/shopping?m=1&m=2", 200},
      {"GET", "/shopping?m=3", 404},
      {"GET", "/shopping?m=x", 400},
      {"GET", "/shopping", 400},
      {"GET", "/style.css", 200},
      {"GET", "/logo.svg", 200},
      {"GET", "/KelvCook.Txt", 404},
      {"GET", "/favicon.ico", 404},
      {"GET", "/%zz", 400},
      {"GET", "/../KelvCook.Txt", 400},
      {"GET", "/%2e%2e/KelvCook.Txt", 400},
      {"GET", "/" + std::string(kMaxTargetLength, 'a'), 414},
      {"POST", "/", 405},
      {"PUT", "/menu/1", 405},
      {"DELETE", "/menu/1", 405},
      {"OPTIONS", "/", 405},
  };
  for (const Case& c : cases) {
    const ServeAnswer answer = Get(site, c.target, c.method);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target.substr(0, 40);
    bool policy = false;
    bool nosniff = false;
    // The policy is compared by its beginning, so directives may be added after form-action
    // without breaking the test; nosniff has to match whole. Both are asked of error pages as well
    // as good ones.
    for (const auto& [name, value] : answer.headers) {
      policy = policy || (name == "Content-Security-Policy" &&
                          value.starts_with("default-src 'none'; style-src 'self'; img-src "
                                            "'self'; form-action 'self'"));
      nosniff = nosniff || (name == "X-Content-Type-Options" && value == "nosniff");
    }
    EXPECT_TRUE(policy && nosniff) << c.target.substr(0, 40);
    // This holds for the HEAD row too: the site fills in the body, and leaving it off the wire, as
    // HTTP asks for HEAD, is left to whoever sends the answer.
    EXPECT_FALSE(answer.body.empty());
    // HTTP requires a 405 answer to name the methods that are allowed.
    if (c.status == 405) {
      EXPECT_NE(std::find(answer.headers.begin(), answer.headers.end(),
                          std::pair<std::string, std::string>{"Allow", "GET, HEAD"}),
                answer.headers.end());
    }
    if (c.status != 200) {
      EXPECT_NE(answer.body.find("<h1>" + std::to_string(c.status) + " "), std::string::npos)
          << "a clear error page";
    }
  }
  // One header over the limit is refused even though the target and method are good.
  EXPECT_EQ(site.Answer(ServeRequest{"GET", "/", kMaxHeaderCount + 1, {}}).status, 431);
}

TEST_F(WebSiteTest, AnswersToItsOwnNamesOnlyWhenToldThem) {
  WebSite site(Open());
  EXPECT_EQ(site.Answer(ServeRequest{"GET", "/", 1, "anything.example"}).status, 200)
      << "every name while none is set";
  // From here on a request must carry one of these names. The tests before and after this call use
  // the same site, so the change applies to a site already in use.
  site.AllowHosts({"127.0.0.1:8437", "localhost:8437"});
  struct Case {
    const char* host;
    int status;
  };
  const Case cases[] = {{"127.0.0.1:8437", 200},   {"LocalHost:8437", 200}, {"", 421},
                        {"127.0.0.1", 421},        {"127.0.0.1:80", 421},   {"evil.example", 421},
                        {"evil.example:8437", 421}};
  for (const Case& c : cases) {
    const ServeAnswer answer = site.Answer(ServeRequest{"GET", "/menu/1", 1, c.host});
    EXPECT_EQ(answer.status, c.status) << c.host;
    // The refusal must come before the page is made: /menu/1 would show this title, so its absence
    // proves that no menu text went out.
    if (c.status == 421) {
      EXPECT_EQ(answer.body.find("Lemon Tart"), std::string::npos);
    }
  }
}

TEST_F(WebSiteTest, PagesShowTheMenusEscaped) {
  WebSite site(Open());
  const ServeAnswer list = Get(site, "/");
  EXPECT_NE(list.body.find("<a href=\"/menu/1\">Lemon Tart</a>"), std::string::npos);
  // The code page bytes of the title become UTF-8 and its angle brackets become entities, in that
  // list link.
  EXPECT_NE(list.body.find("<a href=\"/menu/2\">Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                           "e &lt;b&gt;</a>"),
            std::string::npos)
      << list.body;
  const ServeAnswer tart = Get(site, "/menu/1");
  // The ingredient line of the file, "  1 1/2 c     sugar", is taken apart into amount, unit and
  // name, each placed separately on the page.
  EXPECT_NE(tart.body.find("<span class=\"amount\">1 1/2</span> <span class=\"unit\">c</span> "
                           "sugar"),
            std::string::npos)
      << tart.body;
  EXPECT_NE(tart.body.find("<li>Bake it.</li>"), std::string::npos);
  EXPECT_EQ(tart.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(Get(site, "/logo.svg").contentType, "image/svg+xml");
  EXPECT_EQ(Get(site, "/logo.svg").body, std::string(recipe::SiteLogoSvg()));
  // Menu 2 is asked for twice, with menu 1 between, to show both that the order of the query is
  // kept and that a repeat adds nothing.
  const ServeAnswer shopping = Get(site, "/shopping?m=2&m=1&m=2");
  // A section for each menu, in the order chosen, each once.
  const size_t creme = shopping.body.find("<h2><a href=\"/menu/2\">");
  const size_t lemon = shopping.body.find("<h2><a href=\"/menu/1\">");
  ASSERT_NE(creme, std::string::npos);
  ASSERT_NE(lemon, std::string::npos);
  EXPECT_LT(creme, lemon) << "in the order chosen, each once";
  // Searching from one past the first match skips that match, so anything found here would be a
  // second section for menu 2.
  EXPECT_EQ(shopping.body.find("<h2><a href=\"/menu/2\">", creme + 1), std::string::npos);
  EXPECT_NE(shopping.body.find("lemons</label>"), std::string::npos);
}

// Amounts are worked out as fractions: 1 1/2 times 2 shows as 3, and 1 1/2 times 1/2 (typed as
// 1%2F2, since the slash is escaped) shows as 3/4. An empty servings value leaves the menu as
// written. Asking for 6 servings is an error here because the menu does not state how many it
// serves, so there is no factor to work out.
TEST_F(WebSiteTest, MenuPagesScaleByTheirServingsOrAFactor) {
  WebSite site(Open());
  struct Case {
    const char* target;
    int status;
    const char* shown;  // in the body
  } cases[] = {
      {"/menu/1?scale=2", 200,
       "<span class=\"amount\">3</span> <span class=\"unit\">c</span> sugar"},
      {"/menu/1?scale=1%2F2", 200,
       "<span class=\"amount\">3/4</span> <span class=\"unit\">c</span>"},
      {"/menu/1?servings=", 200, "<span class=\"amount\">1 1/2</span>"},
      {"/menu/1?scale=0", 400, "not a number above 0"},
      {"/menu/1?scale=lots", 400, "not a number above 0"},
      {"/menu/1?servings=6", 400, "no number of servings"},
      {"/shopping?m=1&scale=2", 200,
       "<span class=\"amount\">3</span> <span class=\"unit\">c</span> sugar"},
      {"/shopping?m=1&scale=-1", 400, "not a number above 0"},
  };
  for (const Case& c : cases) {
    const ServeAnswer answer = Get(site, c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_NE(answer.body.find(c.shown), std::string::npos) << c.target << "\n" << answer.body;
  }
}

TEST_F(WebSiteTest, SearchIsTheSearchOfTheCommandLine) {
  WebSite site(Open());
  struct Case {
    const char* query;
    bool lemon;
    bool creme;
  };
  // Every word must occur in the same menu, in title or text and in any order: cream+whisk finds
  // menu 2, while lemon+cream finds neither, as each word is in a different menu. Case and accents
  // are folded, so CR%C3%88ME matches Crème. A lone + decodes to a space, which holds no word, and
  // lists everything like an empty query.
  const Case cases[] = {
      {"LEMON", true, false},
      {"creme", false, true},
      {"CR%C3%88ME+brulee", false, true},
      {"sugar", true, false},
      {"cream+whisk", false, true},
      {"lemon+cream", false, false},
      {"", true, true},
      {"+", true, true},
  };
  for (const Case& c : cases) {
    const std::string body = Get(site, std::string("/?q=") + c.query).body;
    // A menu counts as found when the list links to its page.
    EXPECT_EQ(body.find("href=\"/menu/1\"") != std::string::npos, c.lemon) << c.query;
    EXPECT_EQ(body.find("href=\"/menu/2\"") != std::string::npos, c.creme) << c.query;
  }
}

TEST_F(WebSiteTest, AMenuSavedMeanwhileShowsOnTheNextLoad) {
  WebSite site(Open());
  // These requests make the site read the file before it changes. Without them the later checks
  // would show only a first reading, not that a changed file is read again.
  EXPECT_EQ(Get(site, "/menu/3").status, 404);
  EXPECT_EQ(Get(site, "/").body.find("Quince jelly"), std::string::npos);
  // A second MenuFile plays the other program that saves while the site is being served.
  MenuFile file(dir_.Path());
  ASSERT_TRUE(file.AppendMenu("Quince jelly", {"Simmer the quinces.", "**"}).IsOk());
  const ServeAnswer page = Get(site, "/menu/3");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<h1>Quince jelly</h1>"), std::string::npos);
  EXPECT_NE(Get(site, "/").body.find("Quince jelly"), std::string::npos);
}

TEST_F(WebSiteTest, AMissingFileIsAnErrorPageNotACrash) {
  // Making the site over a directory that does not exist raises no error; the failure appears at
  // the first request that needs the menus, as a 503. The style sheet does not come from the menu
  // file and is still served.
  WebSite site(std::make_unique<MenuFile>(dir_.File("nowhere")));
  const ServeAnswer answer = Get(site, "/");
  EXPECT_EQ(answer.status, 503);
  EXPECT_NE(answer.body.find("cannot be read"), std::string::npos);
  EXPECT_EQ(Get(site, "/style.css").status, 200);
}

// The whole body of an answer: its first part and every part its rest makes, to the last.
std::string WholeBody(const ServeAnswer& answer) {
  std::string body = answer.body;
  if (!answer.rest) return body;
  // The bound turns a rest that keeps saying More into a test failure instead of a hang.
  for (int parts = 0; parts < 100000; ++parts) {
    std::string part;
    const ServePart said = answer.rest(part);
    EXPECT_NE(said, ServePart::Failed);
    // The part is added before its verdict is looked at, because the last part may carry text too.
    body += part;
    if (said != ServePart::More) return body;
  }
  ADD_FAILURE() << "the rest of the body never ends";
  return body;
}

// A title list longer than is answered whole goes out as it is made: a first part of bounded
// size, then the rest as it is asked for, together the page made whole from the same titles;
// the same for a search. Menus saved after the request began are not in it (the menus counted
// for the request are shown), and a short list is still answered whole.
TEST_F(WebSiteTest, ALongTitleListIsAnsweredAsItIsMade) {
  // Enough that even the search matching one menu in three, 2000 titles, outgrows kWholePageBytes
  // and is streamed.
  constexpr size_t kMenus = 6000;
  std::string bytes;
  for (size_t i = 1; i <= kMenus; ++i) {
    // The word cream is in the text of every third menu and in no title, as Crème folds to creme.
    // The words jam and crème are in all titles. That is where the divisors 3 and 1 in the table
    // come from.
    bytes += test::MenuBytes("Menu " + std::to_string(i) + " Cr\x8Ame & <jam>",
                             {i % 3 == 0 ? "add the cream" : "let it rest", "Bake it."});
  }
  test::WriteFileBytes(dir_.File("KelvCook.Txt"), bytes);
  const recipe::SiteLinks links{"/", "/style.css", "/logo.svg", "/shopping",
                                [](size_t n) { return "/menu/" + std::to_string(n); }};
  struct Case {
    std::string target;
    std::string query;  // as the box shows it
    size_t every;       // the menus listed: every one whose number this divides
    bool streamed;
  };
  // The divisor 6001 is above the number of menus, so the loop that builds the expected list adds
  // nothing for quince. The fourth query shows that the search box gets the decoded words without
  // the outer spaces.
  const Case cases[] = {
      {"/", "", 1, true},
      {"/index.html", "", 1, true},
      {"/?q=CREAM", "CREAM", 3, true},
      {"/?q=+jam+cr%C3%A8me+", "jam crème", 1, true},
      {"/?q=quince", "quince", kMenus + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    WebSite site(Open());
    const ServeAnswer answer = Get(site, c.target);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(static_cast<bool>(answer.rest), c.streamed);
    if (c.streamed) {
      // The first part holds at least kWholePageBytes and less than 80 KiB (81920 bytes) more,
      // however long the list is.
      EXPECT_GE(answer.body.size(), kWholePageBytes);
      EXPECT_LT(answer.body.size(), kWholePageBytes + (size_t{80} << 10)) << "a bounded first part";
    }
    // Saved meanwhile: not in the list this request answers.
    MenuFile file(dir_.Path());
    // Saved after the answer was made but before its rest is drained. The title would match the
    // empty, cream and quince queries, so a list that took in later menus would differ from the
    // expected page.
    ASSERT_TRUE(file.AppendMenu("Quince cream jam", {"Simmer.", "**"}).IsOk());
    std::vector<recipe::TitleEntry> entries;
    for (size_t i = c.every; i <= kMenus; i += c.every) {
      entries.push_back({i, "Menu " + std::to_string(i) + " Cr\xC3\xA8me & <jam>"});
    }
    EXPECT_EQ(WholeBody(answer),
              recipe::TitleListPage(entries, recipe::TitleListForms{true, true, c.query}, links));
    // The headers of any page of the site.
    EXPECT_EQ(std::vector(answer.headers.begin(), answer.headers.begin() + 4), SiteHeaders());
    EXPECT_EQ(answer.headers.back(),
              (std::pair<std::string, std::string>{"Cache-Control", "no-cache"}));
    // Puts back the file without the appended menu; the next case would otherwise count 6001
    // menus.
    test::WriteFileBytes(dir_.File("KelvCook.Txt"), bytes);
  }
}

// A title list of some 40 MB is answered with 16 MB of data to spare (RLIMIT_DATA): it is
// never held whole, and every menu is in it.
TEST_F(WebSiteTest, ATitleListLargerThanTheMemoryToSpareIsAnswered) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own maps count as data";
#else
  constexpr size_t kMenus = 250000;
  {
    std::ofstream out(dir_.File("KelvCook.Txt"), std::ios::binary);
    // Written to disk one menu at a time, so the test does not build the whole file in memory.
    for (size_t i = 1; i <= kMenus; ++i) out << test::MenuBytes("Menu " + std::to_string(i), {"x"});
  }
  // Runs in the child process of EXPECT_EXIT, so that neither the memory limit nor the exit
  // touches the other tests.
  const auto answerWithin = [&] {
    WebSite site(Open());
    rlimit limit{};
    // Measured once the site is open: the limit is the data in use at that moment plus 16777216
    // bytes, so only answering has to fit in the margin.
    limit.rlim_cur = test::DataBytes() + (size_t{16} << 20);
    limit.rlim_max = RLIM_INFINITY;
    ::setrlimit(RLIMIT_DATA, &limit);
    const ServeAnswer answer = Get(site, "/");
    size_t links = 0;
    size_t bytes = 0;
    std::string part = answer.body;
    ServePart said = answer.rest ? ServePart::More : ServePart::Last;
    for (;;) {
      // Links are counted part by part. The count comes out right only if no part ends in the
      // middle of this piece of a link, which the parts therefore have to respect.
      for (size_t at = 0; (at = part.find("<a href=\"/menu/", at)) != std::string::npos; ++at) {
        ++links;
      }
      bytes += part.size();
      if (said != ServePart::More) break;
      // The same string is emptied and used again, so no more than one part is held at a time by
      // this loop.
      part.clear();
      said = answer.rest(part);
    }
    const bool ended = said == ServePart::Last && part.ends_with("</html>\n");
    // Leaves at once without running destructors. The code is 0 only if the page ended properly,
    // all 250000 links were seen and more than 33554432 bytes came, twice the memory to spare; 3
    // means one of these did not hold.
    std::_Exit(answer.status == 200 && ended && links == kMenus && bytes > (size_t{32} << 20) ? 0
                                                                                              : 3);
  };
  EXPECT_EXIT(answerWithin(), ::testing::ExitedWithCode(0), "");
#endif
}

class ExportSiteTest : public ::testing::Test {
 protected:
  std::vector<Menu> menus_ = {{"Lemon Tart", {"Bake it."}}, {"Fish & Chips", {"Fry."}}};
  test::TempDir dir_;
  // The menu file as --file names it, beside the sites.
  MenuFileGuard guard_{MenuLocation{MenuSource::FileOption, ".", dir_.File("KelvCook.Txt"),
                                    dir_.File("KelvCook.Txt"), false}};
};

TEST_F(ExportSiteTest, WritesTheSiteWithRelativeLinks) {
  const std::string site = dir_.File("site");
  std::string reason;
  // The numbers run beside the menus and give the file names, here 001 for the first. A title adds
  // its words in lower case joined by hyphens, with the & dropped: 002-fish-chips.html.
  ASSERT_TRUE(ExportSite(menus_, {1, 2}, site, guard_, reason)) << reason;
  const std::string index = test::ReadFileBytes(site + "/index.html");
  EXPECT_NE(index.find("<a href=\"001-lemon-tart.html\">Lemon Tart</a>"), std::string::npos)
      << index;
  EXPECT_NE(index.find("<a href=\"002-fish-chips.html\">Fish &amp; Chips</a>"), std::string::npos);
  EXPECT_EQ(index.find("href=\"/"), std::string::npos) << "links relative";
  // A static copy has nothing to answer a search, so the page comes without the form.
  EXPECT_EQ(index.find("<form"), std::string::npos);
  const std::string page = test::ReadFileBytes(site + "/002-fish-chips.html");
  EXPECT_NE(page.find("<h1>Fish &amp; Chips</h1>"), std::string::npos);
  EXPECT_NE(page.find("href=\"index.html\""), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(site + "/logo.svg"), std::string(recipe::SiteLogoSvg()));
  EXPECT_EQ(test::ReadFileBytes(site + "/style.css"), std::string(recipe::kSiteStyle));
}

TEST_F(ExportSiteTest, RefusesADirectoryOfOtherFilesAndRenewsItsOwn) {
  const std::string other = dir_.File("other");
  ASSERT_EQ(::mkdir(other.c_str(), 0777), 0);
  test::WriteFileBytes(other + "/thesis.html", "mine");
  std::string reason;
  // The directory exists and holds a file but no site, so the export must refuse it before writing
  // anything; the checks below look at both the old file and a missing index.html.
  EXPECT_FALSE(ExportSite({menus_[0]}, {1}, other, guard_, reason));
  EXPECT_NE(reason.find("not a site"), std::string::npos) << reason;
  EXPECT_EQ(test::ReadFileBytes(other + "/thesis.html"), "mine");
  EXPECT_FALSE(test::FileExists(other + "/index.html"));

  const std::string site = dir_.File("site");
  ASSERT_TRUE(ExportSite(menus_, {1, 2}, site, guard_, reason)) << reason;
  ASSERT_TRUE(test::FileExists(site + "/002-fish-chips.html"));
  // The same directory with menu 2 left out. Its page can be removed because the earlier export
  // recorded that name as its own.
  ASSERT_TRUE(ExportSite({menus_[0]}, {1}, site, guard_, reason)) << reason;
  EXPECT_FALSE(test::FileExists(site + "/002-fish-chips.html")) << "the page of a menu left out";
  EXPECT_TRUE(test::FileExists(site + "/001-lemon-tart.html"));
  EXPECT_EQ(test::ReadFileBytes(site + "/index.html").find("fish"), std::string::npos);

  // A file the user put beside an exported site is neither listed nor removed.
  test::WriteFileBytes(site + "/notes.txt", "keep");
  // The page is numbered by the 2 passed in, not by the menu's position in the list, which is 1.
  ASSERT_TRUE(ExportSite({menus_[1]}, {2}, site, guard_, reason)) << reason;
  EXPECT_EQ(test::ReadFileBytes(site + "/notes.txt"), "keep");

  const std::string plain = dir_.File("plain");
  test::WriteFileBytes(plain, "x");
  // A path that is a plain file is refused as well.
  EXPECT_FALSE(ExportSite({menus_[0]}, {1}, plain, guard_, reason));
}

// The names a site's list holds, sorted.
std::vector<std::string> ListNames(const std::string& site) {
  std::vector<std::string> names;
  std::istringstream list(test::ReadFileBytes(site + "/" + std::string(kSiteListName)));
  std::string line;
  // The first line is not a file name and would spoil the comparison with the expected names.
  std::getline(list, line);  // the heading
  while (std::getline(list, line)) names.push_back(line);
  std::sort(names.begin(), names.end());
  return names;
}

// The menus as a site goes over them, from a list that may change between its two passes.
SiteMenus Passes(std::vector<std::vector<Menu>> passes, size_t& taken) {
  return
      [passes = std::move(passes), &taken](const std::function<bool(size_t, const Menu&)>& each) {
        const std::vector<Menu>& menus = passes[std::min(taken++, passes.size() - 1)];
        for (size_t i = 0; i < menus.size(); ++i) {
          // The receiver ends the pass early by returning false.
          if (!each(i + 1, menus[i])) return;
        }
      };
}

// Many menus written as they come: the list names each file once, pages of menus gone are
// removed, a site renewed from fewer menus keeps only its own; a failure half way leaves a list
// that names the old files and the new, so the next export takes the directory as its own and
// tidies it; menus that change between the two passes end the export with a failure.
TEST_F(ExportSiteTest, ASiteOfManyMenusIsWrittenPageByPage) {
  std::vector<Menu> many;
  for (int i = 0; i < 300; ++i) many.push_back({"Dish " + std::to_string(i), {"Cook."}});
  const std::string site = dir_.File("site");
  std::string reason;
  size_t taken = 0;
  ASSERT_TRUE(ExportSite(Passes({many}, taken), site, guard_, reason)) << reason;
  // An export goes over the menus exactly twice, which is why a source that changes between the
  // passes has to be considered at all.
  EXPECT_EQ(taken, 2U);
  std::vector<std::string> expected = {"index.html", "logo.svg", "style.css"};
  for (size_t i = 0; i < many.size(); ++i) expected.push_back(SitePageName(i + 1, many[i]));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListNames(site), expected);
  std::vector<std::string> files;
  // The list must agree with the directory itself, apart from the list file, which does not name
  // itself.
  for (const auto& entry : std::filesystem::directory_iterator(site)) {
    if (entry.path().filename() != kSiteListName) files.push_back(entry.path().filename());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, expected);
  // The title list is the one written whole.
  std::vector<size_t> numbers;
  for (size_t i = 0; i < many.size(); ++i) numbers.push_back(i + 1);
  const std::string whole = dir_.File("whole");
  ASSERT_TRUE(ExportSite(many, numbers, whole, guard_, reason)) << reason;
  // Both ways of exporting, page by page and from whole vectors, must give the same bytes.
  EXPECT_EQ(test::ReadFileBytes(site + "/index.html"), test::ReadFileBytes(whole + "/index.html"));
  EXPECT_NE(test::ReadFileBytes(site + "/index.html").find("Dish 299"), std::string::npos);

  // Renamed menus: the old pages go, the new ones come.
  std::vector<Menu> renamed(many.begin(), many.begin() + 100);
  // A changed title gives a changed page name, so no page of this site shares a name with the 300
  // before it.
  for (Menu& menu : renamed) menu.title += " again";
  taken = 0;
  ASSERT_TRUE(ExportSite(Passes({renamed}, taken), site, guard_, reason)) << reason;
  expected = {"index.html", "logo.svg", "style.css"};
  for (size_t i = 0; i < renamed.size(); ++i) expected.push_back(SitePageName(i + 1, renamed[i]));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListNames(site), expected);
  EXPECT_FALSE(test::FileExists(site + "/" + SitePageName(1, many[0])));
  EXPECT_FALSE(test::FileExists(site + "/" + SitePageName(300, many[299])));

  // A page that cannot be written: the list names both sites' files; the next export tidies.
  SetOutputFault([calls = 0](OutputStep step) mutable {
    return step == OutputStep::Rename && ++calls == 50 ? EIO : 0;
  });
  taken = 0;
  EXPECT_FALSE(ExportSite(Passes({many}, taken), site, guard_, reason));
  SetOutputFault(nullptr);
  EXPECT_NE(reason.find(std::strerror(EIO)), std::string::npos) << reason;
  const std::vector<std::string> listed = ListNames(site);
  // 3 fixed files, 100 old pages and 300 new ones make 403 names. The set drops repeats, so a name
  // listed twice is not counted twice.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 3 + 100 + 300U);
  taken = 0;
  ASSERT_TRUE(ExportSite(Passes({many}, taken), site, guard_, reason)) << reason;
  expected = {"index.html", "logo.svg", "style.css"};
  for (size_t i = 0; i < many.size(); ++i) expected.push_back(SitePageName(i + 1, many[i]));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListNames(site), expected);
  EXPECT_FALSE(test::FileExists(site + "/" + SitePageName(1, renamed[0])));

  // A menu renamed between the passes.
  std::vector<Menu> changed = many;
  // Index 10 is menu 11. Only the second pass sees this title, so the page name it gives is not
  // one the first pass made known; the export must stop, name that page as the reason and leave it
  // unwritten.
  changed[10].title = "Something else";
  taken = 0;
  EXPECT_FALSE(ExportSite(Passes({many, changed}, taken), site, guard_, reason));
  EXPECT_NE(reason.find("the menu file changed while the site was written"), std::string::npos)
      << reason;
  EXPECT_NE(reason.find(SitePageName(11, changed[10])), std::string::npos) << reason;
  EXPECT_FALSE(test::FileExists(site + "/" + SitePageName(11, changed[10])));
}

}  // namespace
}  // namespace kc::cli
