#include "cli/WebSite.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "cli/Export.h"
#include "cli/ScaleOption.h"
#include "cli/SearchMatch.h"
#include "cli/TextForms.h"
#include "cli/WholeFiles.h"
#include "core/CodePage.h"
#include "core/Error.h"
#include "recipe/Amount.h"
#include "recipe/HtmlWriter.h"
#include "recipe/MenuLayout.h"
#include "recipe/Scaling.h"
#include "recipe/Shopping.h"

namespace kc::cli {

namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes text ('+' as a space when plus); false on a '%' without two hex digits, on
// malformed UTF-8 and on control characters in what comes out.
bool Decode(std::string_view text, bool plus, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == '+' && plus) {
      out += ' ';
    } else {
      out += c;
    }
  }
  for (const char c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return SearchFormOfUtf8(out).has_value();
}

// A reference number as an address writes it: digits only, no sign, no leading zero.
std::optional<size_t> NumberOf(std::string_view text) {
  if (text.empty() || text.size() > 9 || text[0] == '0') return std::nullopt;
  size_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<size_t>(c - '0');
  }
  return number;
}

recipe::SiteLinks ServedLinks() {
  return recipe::SiteLinks{"/", "/style.css", "/logo.svg", "/shopping",
                           [](size_t number) { return "/menu/" + std::to_string(number); }};
}

std::string_view ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 414:
      return "URI Too Long";
    case 421:
      return "Misdirected Request";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

ServeAnswer ErrorAnswer(int status, std::string_view detail) {
  ServeAnswer answer{status, std::string(kHtml),
                     recipe::ErrorPage(status, ReasonOf(status), detail, ServedLinks()),
                     SiteHeaders()};
  answer.headers.emplace_back("Cache-Control", "no-store");
  return answer;
}

ServeAnswer PageAnswer(std::string body) {
  ServeAnswer answer{200, std::string(kHtml), std::move(body), SiteHeaders()};
  // Looked at again on every load, so that a menu saved meanwhile shows.
  answer.headers.emplace_back("Cache-Control", "no-cache");
  return answer;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The words of a search, each in the search form; nullopt when one is not UTF-8.
std::vector<std::u32string> SearchWords(std::string_view query) {
  std::vector<std::u32string> words;
  size_t at = 0;
  while (at < query.size()) {
    const size_t end = std::min(query.find(' ', at), query.size());
    if (end > at) {
      if (std::optional<std::u32string> form = SearchFormOfUtf8(query.substr(at, end - at))) {
        if (!form->empty()) words.push_back(std::move(*form));
      }
    }
    at = end + 1;
  }
  return words;
}

}  // namespace

std::optional<SiteTarget> ParseTarget(std::string_view target) {
  if (target.empty() || target[0] != '/') return std::nullopt;
  const size_t mark = target.find('?');
  const std::string_view rawPath = target.substr(0, mark);
  SiteTarget parsed;
  if (!Decode(rawPath, false, parsed.path)) return std::nullopt;
  // No segment may step out of or stay at its place: "/a/../b", "/%2e%2e/", "/./".
  size_t at = 1;
  while (at <= parsed.path.size()) {
    const size_t end = std::min(parsed.path.find('/', at), parsed.path.size());
    const std::string_view segment = std::string_view(parsed.path).substr(at, end - at);
    if (segment == "." || segment == "..") return std::nullopt;
    at = end + 1;
  }
  if (mark == std::string_view::npos) return parsed;
  std::string_view query = target.substr(mark + 1);
  while (!query.empty()) {
    const size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    if (pair.empty()) continue;
    const size_t equals = pair.find('=');
    std::string name;
    std::string value;
    if (!Decode(pair.substr(0, equals), true, name)) return std::nullopt;
    if (equals != std::string_view::npos && !Decode(pair.substr(equals + 1), true, value)) {
      return std::nullopt;
    }
    parsed.query.emplace_back(std::move(name), std::move(value));
  }
  return parsed;
}

std::vector<std::pair<std::string, std::string>> SiteHeaders() {
  return {{"Content-Security-Policy",
           "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
           "base-uri 'none'; frame-ancestors 'none'"},
          {"X-Content-Type-Options", "nosniff"},
          {"Referrer-Policy", "no-referrer"},
          {"X-Frame-Options", "DENY"}};
}

WebSite::WebSite(std::unique_ptr<MenuFile> file) : file_(std::move(file)) {}

std::shared_ptr<const WebSite::Snapshot> WebSite::Current() {
  const std::lock_guard lock(mutex_);
  FileKey key;
  struct stat st {};
  if (::stat(file_->ResolvePath().c_str(), &st) == 0) {
    key = FileKey{static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long long>(st.st_mtim.tv_nsec)};
  }
  if (snapshot_ && snapshot_->key == key && snapshot_->failure.empty()) return snapshot_;
  auto fresh = std::make_shared<Snapshot>();
  fresh->key = key;
  try {
    MenuList list = ReadMenus(*file_);
    // A reading that ended before even the title of the next menu leaves no menu of it.
    if (list.error != 0 && !list.menus.empty() && list.menus.back() == Menu{}) {
      list.menus.pop_back();
    }
    fresh->menus = std::move(list.menus);
  } catch (const Error& e) {
    fresh->failure = file_->ResolvePath() + ": " + std::string(ErrorText(e.number));
  }
  snapshot_ = fresh;
  return snapshot_;
}

size_t WebSite::MenuCount(std::string& failure) {
  const std::shared_ptr<const Snapshot> snapshot = Current();
  failure = snapshot->failure;
  return snapshot->menus.size();
}

void WebSite::AllowHosts(std::vector<std::string> hosts) {
  for (std::string& host : hosts) {
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  hosts_ = std::move(hosts);
}

ServeAnswer WebSite::Answer(const ServeRequest& request) {
  if (request.target.size() > kMaxTargetLength) {
    return ErrorAnswer(414, "The address is longer than this server takes.");
  }
  if (request.headerCount > kMaxHeaderCount) {
    return ErrorAnswer(431, "The request has more header lines than this server takes.");
  }
  if (request.method != "GET" && request.method != "HEAD") {
    ServeAnswer answer = ErrorAnswer(405, "This server only shows pages: GET and HEAD.");
    answer.headers.emplace_back("Allow", "GET, HEAD");
    return answer;
  }
  if (!hosts_.empty()) {
    std::string host = request.host;
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(hosts_.begin(), hosts_.end(), host) == hosts_.end()) {
      return ErrorAnswer(421, "This server answers to its own address only.");
    }
  }
  const std::optional<SiteTarget> target = ParseTarget(request.target);
  if (!target) return ErrorAnswer(400, "The address is malformed.");
  if (target->path == "/style.css" || target->path == "/logo.svg") {
    const bool style = target->path == "/style.css";
    ServeAnswer answer{200, style ? "text/css; charset=utf-8" : "image/svg+xml",
                       std::string(style ? recipe::kSiteStyle : recipe::SiteLogoSvg()),
                       SiteHeaders()};
    answer.headers.emplace_back("Cache-Control", "max-age=3600");
    return answer;
  }
  const std::shared_ptr<const Snapshot> snapshot = Current();
  if (!snapshot->failure.empty()) {
    return ErrorAnswer(503, "The menu file cannot be read: " + snapshot->failure);
  }
  return Page(*target, *snapshot);
}

ServeAnswer WebSite::Page(const SiteTarget& target, const Snapshot& snapshot) const {
  const std::vector<Menu>& menus = snapshot.menus;
  const recipe::SiteLinks links = ServedLinks();
  if (target.path == "/" || target.path == "/index.html") {
    recipe::TitleListForms forms{true, true, {}};
    for (const auto& [name, value] : target.query) {
      if (name == "q") forms.query = std::string(TrimSpaces(value));
    }
    const std::vector<std::u32string> words = SearchWords(forms.query);
    if (words.empty()) {
      std::call_once(snapshot.titleListOnce, [&] {
        std::vector<recipe::TitleEntry> entries;
        entries.reserve(menus.size());
        for (size_t i = 0; i < menus.size(); ++i) {
          entries.push_back({i + 1, Cp437ToUtf8(menus[i].title)});
        }
        snapshot.titleList = recipe::TitleListPage(entries, forms, links);
      });
      // A query of spaces alone is no search, but the box shows what was typed.
      if (forms.query.empty()) return PageAnswer(snapshot.titleList);
    }
    std::vector<recipe::TitleEntry> entries;
    MenuMatcher matcher(words);  // the matching of kelvcook search
    for (size_t i = 0; i < menus.size(); ++i) {
      if (words.empty() || matcher.HoldsEvery(menus[i])) {
        entries.push_back({i + 1, Cp437ToUtf8(menus[i].title)});
      }
    }
    return PageAnswer(recipe::TitleListPage(entries, forms, links));
  }
  if (target.path.starts_with("/menu/")) {
    const std::optional<size_t> number = NumberOf(std::string_view(target.path).substr(6));
    if (!number) return ErrorAnswer(404, "There is no such page.");
    if (*number > menus.size()) {
      return ErrorAnswer(404, "There is no menu " + std::to_string(*number) + " in the file (" +
                                  std::to_string(menus.size()) + " menus).");
    }
    recipe::Recipe shown = MenuRecipe(menus[*number - 1]);
    recipe::RecipePageForms forms{true, {}};
    for (const auto& [name, value] : target.query) {
      if (name != "scale" && name != "servings") continue;
      if (TrimSpaces(value).empty()) continue;  // the form sent with its box empty
      const std::optional<double> wanted = recipe::ReadScaleFactor(TrimSpaces(value));
      if (!wanted)
        return ErrorAnswer(400, "The " + name + " is not a number above 0 (up to 1000).");
      double factor = *wanted;
      if (name == "servings") {
        const std::optional<double> made = recipe::YieldCount(MenuYield(menus[*number - 1]));
        if (!made) {
          return ErrorAnswer(400, "This menu says no number of servings to scale from.");
        }
        factor = *wanted / *made;
      }
      if (factor != 1) {
        shown = recipe::ScaleRecipe(shown, factor);
        forms.scaled = "scaled by " + recipe::WriteNumber(factor, recipe::AmountStyle::Fractions);
      }
      break;
    }
    return PageAnswer(recipe::RecipePage(*number, shown, links, forms));
  }
  if (target.path == "/shopping") {
    std::vector<size_t> chosen;
    for (const auto& [name, value] : target.query) {
      if (name != "m") continue;
      const std::optional<size_t> number = NumberOf(value);
      if (!number) return ErrorAnswer(400, "A menu number of the shopping list is malformed.");
      if (*number > menus.size()) {
        return ErrorAnswer(404, "There is no menu " + std::to_string(*number) + " in the file.");
      }
      if (std::find(chosen.begin(), chosen.end(), *number) == chosen.end()) {
        chosen.push_back(*number);
      }
    }
    if (chosen.empty()) return ErrorAnswer(400, "Tick the menus to shop for in the title list.");
    if (chosen.size() > kMaxShoppingMenus) {
      return ErrorAnswer(
          400, "A shopping list takes at most " + std::to_string(kMaxShoppingMenus) + " menus.");
    }
    double factor = 1;
    for (const auto& [name, value] : target.query) {
      if (name != "scale" || TrimSpaces(value).empty()) continue;
      const std::optional<double> wanted = recipe::ReadScaleFactor(TrimSpaces(value));
      if (!wanted) return ErrorAnswer(400, "The scale is not a number above 0 (up to 1000).");
      factor = *wanted;
    }
    std::vector<recipe::ShoppingRecipe> recipes;
    recipes.reserve(chosen.size());
    for (const size_t number : chosen) {
      recipes.push_back({number, recipe::ScaleRecipe(MenuRecipe(menus[number - 1]), factor)});
    }
    return PageAnswer(recipe::ShoppingPage(recipe::MakeShoppingList(recipes), links));
  }
  return ErrorAnswer(404, "There is no such page.");
}

std::string SitePageName(size_t number, const Menu& menu) {
  std::string name = ExportFileName(number, menu, ExportFormat::Text);
  if (name.ends_with(".txt")) name.resize(name.size() - 4);
  return name + ".html";
}

namespace {

// The names in directory dir, "." and ".." left out; false when it cannot be read.
bool NamesIn(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return true;
}

// The names a site's list holds, one a line; only plain names (no '/', not "." or "..").
std::set<std::string> ListedNames(std::string_view list) {
  std::set<std::string> names;
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = std::min(list.find('\n', at), list.size());
    const std::string name(list.substr(at, end - at));
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        !name.starts_with("#")) {
      names.insert(name);
    }
    at = end + 1;
  }
  return names;
}

std::string PathIn(const std::string& dir, const std::string& name) {
  std::string path = dir;
  path += '/';
  path += name;
  return path;
}

constexpr std::string_view kListHeading =
    "# kelvcook export --format html: the files of this site\n";

}  // namespace

bool ExportSite(const std::vector<Menu>& menus, const std::vector<size_t>& numbers,
                const std::string& dir, const MenuFileGuard& guard, std::string& reason) {
  const std::string listPath = dir + "/" + std::string(kSiteListName);
  std::set<std::string> before;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    if (::mkdir(dir.c_str(), 0777) != 0) {
      reason = dir + ": " + std::strerror(errno);
      return false;
    }
  } else if (!S_ISDIR(st.st_mode)) {
    reason = dir + ": not a directory";
    return false;
  } else {
    std::vector<std::string> names;
    if (!NamesIn(dir, names)) {
      reason = dir + ": " + std::strerror(errno);
      return false;
    }
    if (!names.empty()) {
      std::string list;
      std::string why;
      if (!ReadWholeFile(listPath, list, why) || !list.starts_with(kListHeading)) {
        reason = dir + " holds files and is not a site that export --format html wrote";
        return false;
      }
      before = ListedNames(list);
    }
  }

  std::map<size_t, std::string> pages;  // each menu's page, by its number
  for (size_t i = 0; i < menus.size() && i < numbers.size(); ++i) {
    pages.emplace(numbers[i], SitePageName(numbers[i], menus[i]));
  }
  const recipe::SiteLinks links{"index.html", "style.css", "logo.svg", "",
                                [&pages](size_t number) { return pages[number]; }};
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  std::vector<recipe::TitleEntry> entries;
  for (size_t i = 0; i < menus.size() && i < numbers.size(); ++i) {
    const Menu& menu = menus[i];
    entries.push_back({numbers[i], Cp437ToUtf8(menu.title)});
    files.emplace_back(pages[numbers[i]], recipe::RecipePage(numbers[i], MenuRecipe(menu), links));
  }
  files.emplace_back("index.html", recipe::TitleListPage(entries, {}, links));
  files.emplace_back("style.css", std::string(recipe::kSiteStyle));
  files.emplace_back("logo.svg", std::string(recipe::SiteLogoSvg()));

  // The list first names both the old files and the new, so that an export cut short still
  // leaves a directory that the next one knows as its own.
  std::string list(kListHeading);
  std::set<std::string> after;
  for (const auto& [name, bytes] : files) after.insert(name);
  std::set<std::string> both = before;
  both.insert(after.begin(), after.end());
  std::string listBoth = list;
  for (const std::string& name : both) {
    listBoth += name;
    listBoth += '\n';
  }
  std::string why;
  if (!WriteOutputFile(listPath, listBoth, guard, why)) {
    reason = listPath + ": " + why;
    return false;
  }
  for (const auto& [name, bytes] : files) {
    const std::string path = PathIn(dir, name);
    if (!WriteOutputFile(path, bytes, guard, why)) {
      reason = path;
      reason += ": ";
      reason += why;
      return false;
    }
  }
  for (const std::string& name : after) {
    list += name;
    list += '\n';
  }
  if (!WriteOutputFile(listPath, list, guard, why)) {
    reason = listPath + ": " + why;
    return false;
  }
  // Pages of menus no longer in the site.
  for (const std::string& name : before) {
    if (after.count(name) != 0) continue;
    const std::string path = PathIn(dir, name);
    if (!guard.Refusal(path).empty()) continue;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      reason = path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace kc::cli
