#include "cli/WebSite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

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
  ServeAnswer answer{status,
                     std::string(kHtml),
                     recipe::ErrorPage(status, ReasonOf(status), detail, ServedLinks()),
                     SiteHeaders(),
                     {}};
  answer.headers.emplace_back("Cache-Control", "no-store");
  return answer;
}

ServeAnswer PageAnswer(std::string body) {
  ServeAnswer answer{200, std::string(kHtml), std::move(body), SiteHeaders(), {}};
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
  fresh->path = file_->ResolvePath();
  try {
    MenuStream stream(*file_);
    Menu menu;
    while (stream.Next(menu)) {
      // A reading that ended before even the title of the next menu leaves no menu of it.
      if (stream.ErrorNumber() != 0 && menu == Menu{}) break;
      ++fresh->menus;
    }
  } catch (const Error& e) {
    fresh->menus = 0;
    fresh->failure = fresh->path + ": " + std::string(ErrorText(e.number));
  }
  snapshot_ = fresh;
  return snapshot_;
}

template <typename Whole, typename Each>
void WebSite::EachMenu(const Snapshot& snapshot, size_t most, Whole&& whole, Each&& each) {
  // A file of its own for each request, as requests are answered at once.
  MenuFile file(".");
  file.UseExactPath(snapshot.path);
  MenuStream stream(file);
  Menu menu;
  const size_t last = std::min(most, snapshot.menus);
  while (stream.Count() < last) {
    if (!whole(stream.Count() + 1)) {
      if (!stream.NextTitle()) break;
      menu.title = stream.Title();
      menu.lines.clear();
    } else if (!stream.Next(menu)) {
      break;
    }
    if (!each(stream.Count(), menu)) break;
  }
}

// The title list of the snapshot's menus, or of those a search finds, made a part at a time as
// the file is read: the menus are read on only as the parts are asked for.
class WebSite::TitleListing {
 public:
  TitleListing(std::shared_ptr<const Snapshot> snapshot, recipe::TitleListForms forms,
               recipe::SiteLinks links, std::vector<std::u32string> words)
      : snapshot_(std::move(snapshot)),
        words_(std::move(words)),
        matcher_(words_),
        titles_(std::move(forms), std::move(links)) {
    file_.UseExactPath(snapshot_->path);
  }

  // Appends about a part's worth of the list to out; false once its end is in out. Throws Error
  // when the file cannot be read.
  bool Fill(std::string& out) {
    if (done_) return false;
    if (!stream_) stream_ = std::make_unique<MenuStream>(file_);
    const size_t goal = out.size() + kPart;
    while (out.size() < goal) {
      if (stream_->Count() >= snapshot_->menus || !NextMenu()) {
        titles_.End(out);
        stream_.reset();
        done_ = true;
        return false;
      }
      if (words_.empty() || matcher_.HoldsEvery(menu_)) {
        titles_.Add({stream_->Count(), Cp437ToUtf8(menu_.title)}, out);
      }
    }
    return true;
  }

  // The rest of the list as ServeAnswer::rest makes it.
  static ServeBodyRest Rest(std::shared_ptr<TitleListing> listing) {
    return [listing = std::move(listing)](std::string& out) {
      try {
        return listing->Fill(out) ? ServePart::More : ServePart::Last;
      } catch (const Error&) {
        return ServePart::Failed;
      }
    };
  }

 private:
  static constexpr size_t kPart = size_t{64} << 10;

  // A search looks at each menu whole, the list alone at its title.
  bool NextMenu() {
    if (!words_.empty()) return stream_->Next(menu_);
    if (!stream_->NextTitle()) return false;
    menu_.title = stream_->Title();
    return true;
  }

  std::shared_ptr<const Snapshot> snapshot_;
  std::vector<std::u32string> words_;
  MenuMatcher matcher_;  // the matching of kelvcook search
  recipe::TitleListWriter titles_;
  MenuFile file_{"."};  // a file of its own, as requests are answered at once
  std::unique_ptr<MenuStream> stream_;
  Menu menu_;
  bool done_ = false;
};

size_t WebSite::MenuCount(std::string& failure) {
  const std::shared_ptr<const Snapshot> snapshot = Current();
  failure = snapshot->failure;
  return snapshot->menus;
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
    ServeAnswer answer{200,
                       style ? "text/css; charset=utf-8" : "image/svg+xml",
                       std::string(style ? recipe::kSiteStyle : recipe::SiteLogoSvg()),
                       SiteHeaders(),
                       {}};
    answer.headers.emplace_back("Cache-Control", "max-age=3600");
    return answer;
  }
  const std::shared_ptr<const Snapshot> snapshot = Current();
  if (!snapshot->failure.empty()) {
    return ErrorAnswer(503, "The menu file cannot be read: " + snapshot->failure);
  }
  try {
    return Page(*target, snapshot);
  } catch (const Error& e) {
    return ErrorAnswer(503, "The menu file cannot be read: " + snapshot->path + ": " +
                                std::string(ErrorText(e.number)));
  }
}

ServeAnswer WebSite::Page(const SiteTarget& target,
                          const std::shared_ptr<const Snapshot>& current) const {
  const Snapshot& snapshot = *current;
  const size_t count = snapshot.menus;
  const recipe::SiteLinks links = ServedLinks();
  if (target.path == "/" || target.path == "/index.html") {
    recipe::TitleListForms forms{true, true, {}};
    for (const auto& [name, value] : target.query) {
      if (name == "q") forms.query = std::string(TrimSpaces(value));
    }
    // A query of spaces alone is no search, but the box shows what was typed.
    std::vector<std::u32string> words = SearchWords(forms.query);
    auto listing =
        std::make_shared<TitleListing>(current, std::move(forms), links, std::move(words));
    // The first part is made here, so that a file that cannot be read is said as the error page;
    // a list that ends within it goes out whole.
    std::string body;
    bool more = true;
    while (more && body.size() < kWholePageBytes) more = listing->Fill(body);
    ServeAnswer answer = PageAnswer(std::move(body));
    if (more) answer.rest = TitleListing::Rest(std::move(listing));
    return answer;
  }
  if (target.path.starts_with("/menu/")) {
    const std::optional<size_t> number = NumberOf(std::string_view(target.path).substr(6));
    if (!number) return ErrorAnswer(404, "There is no such page.");
    std::optional<Menu> found;
    const auto isShown = [&](size_t at) { return at == *number; };
    EachMenu(snapshot, *number, isShown, [&](size_t at, const Menu& menu) {
      if (at == *number) found = menu;
      return true;
    });
    if (!found) {
      return ErrorAnswer(404, "There is no menu " + std::to_string(*number) + " in the file (" +
                                  std::to_string(count) + " menus).");
    }
    recipe::Recipe shown = MenuRecipe(*found);
    recipe::RecipePageForms forms{true, {}};
    for (const auto& [name, value] : target.query) {
      if (name != "scale" && name != "servings") continue;
      if (TrimSpaces(value).empty()) continue;  // the form sent with its box empty
      const std::optional<double> wanted = recipe::ReadScaleFactor(TrimSpaces(value));
      if (!wanted)
        return ErrorAnswer(400, "The " + name + " is not a number above 0 (up to 1000).");
      double factor = *wanted;
      if (name == "servings") {
        const std::optional<double> made = recipe::YieldCount(MenuYield(*found));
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
      if (*number > count) {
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
    // The menus chosen, read up to the last of them, in the order chosen.
    std::vector<std::optional<Menu>> menus(chosen.size());
    const auto isChosen = [&](size_t at) {
      return std::find(chosen.begin(), chosen.end(), at) != chosen.end();
    };
    EachMenu(snapshot, *std::max_element(chosen.begin(), chosen.end()), isChosen,
             [&](size_t at, const Menu& menu) {
               for (size_t i = 0; i < chosen.size(); ++i) {
                 if (chosen[i] == at) menus[i] = menu;
               }
               return true;
             });
    std::vector<recipe::ShoppingRecipe> recipes;
    recipes.reserve(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
      if (!menus[i]) {
        return ErrorAnswer(404, "There is no menu " + std::to_string(chosen[i]) + " in the file.");
      }
      recipes.push_back({chosen[i], recipe::ScaleRecipe(MenuRecipe(*menus[i]), factor)});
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

// Whether name may be a file of a site's list: a plain name (no '/', not "." or ".."), not a
// comment.
bool ListableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         !name.starts_with("#");
}

// The lines of the file at path handed to each, one at a time, read a block at a time from
// the open file fd; false with errno set when it cannot be read.
template <typename Each>
bool EachLine(int fd, Each&& each) {
  char block[65536];
  std::string line;
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    std::string_view got(block, static_cast<size_t>(n));
    for (size_t end; (end = got.find('\n')) != std::string_view::npos;) {
      line.append(got.substr(0, end));
      each(std::string_view(line));
      line.clear();
      got.remove_prefix(end + 1);
    }
    line.append(got);
  }
  if (!line.empty()) each(std::string_view(line));
  return true;
}

// A name's hash, to know a page name again without keeping it (FNV-1a, 64 bits).
uint64_t NameHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ULL;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The pages of a site by their menus' numbers, each known by its name's hash.
class SitePages {
 public:
  void Add(size_t number, std::string_view name) { pages_.push_back({number, NameHash(name)}); }
  void Sort() {
    std::sort(pages_.begin(), pages_.end(), [](const Page& a, const Page& b) {
      return a.number != b.number ? a.number < b.number : a.hash < b.hash;
    });
    pages_.erase(std::unique(pages_.begin(), pages_.end()), pages_.end());
    listed_.assign(pages_.size(), false);
  }
  // The place of the page called name, or npos when the site has no page so called.
  size_t Find(std::string_view name) const {
    size_t number = 0;
    size_t digits = 0;
    while (digits < name.size() && digits < 18 && name[digits] >= '0' && name[digits] <= '9') {
      number = number * 10 + static_cast<size_t>(name[digits++] - '0');
    }
    if (digits == 0) return std::string::npos;
    const Page key{number, NameHash(name)};
    const auto at =
        std::lower_bound(pages_.begin(), pages_.end(), key, [](const Page& a, const Page& b) {
          return a.number != b.number ? a.number < b.number : a.hash < b.hash;
        });
    if (at == pages_.end() || !(*at == key)) return std::string::npos;
    return static_cast<size_t>(at - pages_.begin());
  }
  // Whether the page at place was listed before, marking it listed.
  bool Listed(size_t place) {
    const bool was = listed_[place];
    listed_[place] = true;
    return was;
  }

 private:
  struct Page {
    size_t number;
    uint64_t hash;
    bool operator==(const Page&) const = default;
  };
  std::vector<Page> pages_;
  std::vector<bool> listed_;
};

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
  const SiteMenus each = [&](const std::function<bool(size_t, const Menu&)>& take) {
    for (size_t i = 0; i < menus.size() && i < numbers.size(); ++i) {
      if (!take(numbers[i], menus[i])) return;
    }
  };
  return ExportSite(each, dir, guard, reason);
}

bool ExportSite(const SiteMenus& menus, const std::string& dir, const MenuFileGuard& guard,
                std::string& reason) {
  const std::string listPath = dir + "/" + std::string(kSiteListName);
  bool renewed = false;  // a site written before is there, with its list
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
      // Only the list's first line is looked at here; its names are read as they are needed.
      std::string heading;
      const int fd = ::open(listPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      struct stat listSt {};
      if (fd >= 0 && ::fstat(fd, &listSt) == 0 && S_ISREG(listSt.st_mode)) {
        heading.resize(kListHeading.size());
        const ssize_t n = ::read(fd, heading.data(), heading.size());
        heading.resize(n > 0 ? static_cast<size_t>(n) : 0);
      }
      if (fd >= 0) ::close(fd);
      if (heading != kListHeading) {
        reason = dir + " holds files and is not a site that export --format html wrote";
        return false;
      }
      renewed = true;
    }
  }
  const auto fail = [&](const std::string& path, const std::string& why) {
    reason = path;
    reason += ": ";
    reason += why;
    return false;
  };
  const std::array<std::string_view, 3> fixedNames = {"index.html", "style.css", "logo.svg"};

  // The list first names both the old files and the new, so that an export cut short still
  // leaves a directory that the next one knows as its own: the old list's names, then the new
  // pages', the menus gone over a first time.
  SitePages pages;
  std::string why;
  {
    OutputFile list(listPath, guard);
    if (!list.Open(why)) return fail(listPath, why);
    std::string piece(kListHeading);
    bool written = true;
    const auto put = [&](std::string_view name) {
      piece += name;
      piece += '\n';
      if (piece.size() >= 65536) {
        written = written && list.Write(piece, why);
        piece.clear();
      }
    };
    if (renewed) {
      const int fd = ::open(listPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) return fail(listPath, std::strerror(errno));
      const bool read = EachLine(fd, [&](std::string_view name) {
        if (ListableName(name)) put(name);
      });
      const int readFailure = errno;
      ::close(fd);
      if (!read) return fail(listPath, std::strerror(readFailure));
    }
    menus([&](size_t number, const Menu& menu) {
      const std::string name = SitePageName(number, menu);
      pages.Add(number, name);
      put(name);
      return written;
    });
    for (const std::string_view name : fixedNames) put(name);
    if (!written || !list.Write(piece, why) || !list.Commit(why)) return fail(listPath, why);
  }
  pages.Sort();

  // The pages one at a time, the title list as they go, the menus gone over a second time.
  {
    const std::string indexPath = PathIn(dir, "index.html");
    std::string page;  // the name of the page the title list links to now
    const recipe::SiteLinks links{"index.html", "style.css", "logo.svg", "",
                                  [&page](size_t) { return page; }};
    OutputFile index(indexPath, guard);
    if (!index.Open(why)) return fail(indexPath, why);
    recipe::TitleListWriter titles({}, links);
    std::string piece;
    bool failed = false;
    menus([&](size_t number, const Menu& menu) {
      page = SitePageName(number, menu);
      const std::string path = PathIn(dir, page);
      if (pages.Find(page) == std::string::npos) {
        failed = true;
        return fail(path, "the menu file changed while the site was written; nothing more written");
      }
      if (!WriteOutputFile(path, recipe::RecipePage(number, MenuRecipe(menu), links), guard, why)) {
        failed = true;
        return fail(path, why);
      }
      titles.Add({number, Cp437ToUtf8(menu.title)}, piece);
      if (piece.size() >= 65536) {
        if (!index.Write(piece, why)) {
          failed = true;
          return fail(indexPath, why);
        }
        piece.clear();
      }
      return true;
    });
    if (failed) return false;
    titles.End(piece);
    if (!index.Write(piece, why) || !index.Commit(why)) return fail(indexPath, why);
  }
  for (const auto& [name, bytes] :
       {std::pair{"style.css", recipe::kSiteStyle}, std::pair{"logo.svg", recipe::SiteLogoSvg()}}) {
    const std::string path = PathIn(dir, name);
    if (!WriteOutputFile(path, bytes, guard, why)) return fail(path, why);
  }

  // The list of the new site alone: the names of the first list that are still the site's, each
  // once. The first list is kept open, to know afterwards which of its files to remove.
  const int both = ::open(listPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (both < 0) return fail(listPath, std::strerror(errno));
  std::array<bool, 3> fixedListed{};
  // Whether name is a file of the new site; listing says it is being listed (once).
  const auto kept = [&](std::string_view name, bool listing) {
    for (size_t i = 0; i < fixedNames.size(); ++i) {
      if (name != fixedNames[i]) continue;
      const bool was = fixedListed[i];
      if (listing) fixedListed[i] = true;
      return !listing || !was;
    }
    const size_t place = pages.Find(name);
    if (place == std::string::npos) return false;
    return !listing || !pages.Listed(place);
  };
  {
    OutputFile list(listPath, guard);
    std::string piece(kListHeading);
    bool written = list.Open(why);
    const bool read = EachLine(both, [&](std::string_view name) {
      if (!ListableName(name) || !kept(name, true)) return;
      piece += name;
      piece += '\n';
      if (piece.size() >= 65536) {
        written = written && list.Write(piece, why);
        piece.clear();
      }
    });
    if (!read) why = std::strerror(errno);
    if (!read || !written || !list.Write(piece, why) || !list.Commit(why)) {
      ::close(both);
      return fail(listPath, why);
    }
  }
  // Pages of menus no longer in the site.
  bool removed = true;
  if (::lseek(both, 0, SEEK_SET) == 0) {
    bool first = true;
    EachLine(both, [&](std::string_view line) {
      if (std::exchange(first, false) || !removed || !ListableName(line)) return;
      if (kept(line, false)) return;
      const std::string path = PathIn(dir, std::string(line));
      if (!guard.Refusal(path).empty()) return;
      if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        removed = fail(path, std::strerror(errno));
    });
  }
  ::close(both);
  return removed;
}

}  // namespace kc::cli
