// The menus as a web site: what kelvcook serve answers and what export --format html writes.
// The pages are the recipe layer's (recipe/HtmlWriter.h); this part knows the menu file, the
// addresses and the rules of a request.
//
// Addresses served: / (the title list; ?q=WORDS searches as kelvcook search does), /menu/N,
// /shopping?m=N&m=M (the ingredients of the menus chosen), /style.css and /logo.svg (compiled
// in). Anything else is a 404; no file but the menu file is ever read.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/MenuReading.h"
#include "cli/WholeFiles.h"
#include "menufile/MenuFile.h"
#include "platform/WebServe.h"
#include "recipe/Recipe.h"

namespace kc::cli {

// A request target split into its path and its query, both percent-decoded ('+' is a space in
// the query).
struct SiteTarget {
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
  bool operator==(const SiteTarget&) const = default;
};

// The target read strictly: nullopt when it does not start with '/', when a '%' is not followed
// by two hex digits, when what is decoded is not UTF-8 or holds a control character, or when a
// path segment is "." or "..".
std::optional<SiteTarget> ParseTarget(std::string_view target);

// What a request may be: a longer target is a 414, more headers a 431.
inline constexpr size_t kMaxTargetLength = 2048;
inline constexpr size_t kMaxHeaderCount = 64;
// The most menus one shopping list takes.
inline constexpr size_t kMaxShoppingMenus = 100;
// A title list up to this long is answered whole, with its length; a longer one as it is made.
inline constexpr size_t kWholePageBytes = size_t{256} << 10;

// The served site over one menu file. Each request looks at the file (size, time, inode) and
// counts its menus afresh when it changed; each page reads the file as far as it needs (a
// menu's page up to that menu, the title list and a search all of it, a menu at a time), under
// the reader's shared locks, so that little is held whatever the file's size. The title list
// and a search longer than kWholePageBytes are answered as they are made (ServeAnswer::rest):
// what comes after their first part is read and written while it is sent. Answer may be called
// from several threads at once.
class WebSite {
 public:
  explicit WebSite(std::unique_ptr<MenuFile> file);

  ServeAnswer Answer(const ServeRequest& request);

  // Answers only requests whose Host is one of hosts (any letter case; every Host when empty).
  // A server on this computer's loopback address takes its own names only, so that a web page
  // elsewhere cannot read the menus through a name of its own pointed at 127.0.0.1 (DNS
  // rebinding). Set before the first request.
  void AllowHosts(std::vector<std::string> hosts);

  // The menus as last read (reading them now when they never were); the reading's failure, or
  // empty.
  size_t MenuCount(std::string& failure);

 private:
  struct FileKey {
    unsigned long long device = 0, inode = 0;
    long long size = -1, seconds = 0, nanoseconds = 0;
    bool operator==(const FileKey&) const = default;
  };
  struct Snapshot {
    FileKey key;
    std::string path;     // the menu file as it was found
    size_t menus = 0;     // the menus served: those after them were added since
    std::string failure;  // why the file could not be read; no menus then
  };
  class TitleListing;  // the title list, or a search's, made as the menus are read
  std::shared_ptr<const Snapshot> Current();
  ServeAnswer Page(const SiteTarget& target, const std::shared_ptr<const Snapshot>& snapshot) const;
  // The served menus of the snapshot's file up to number most, handed to each (number, menu)
  // in order while it says to go on; the menus whole(number) says no to are handed over with
  // their titles alone, their lines passed over.
  template <typename Whole, typename Each>
  static void EachMenu(const Snapshot& snapshot, size_t most, Whole&& whole, Each&& each);

  std::vector<std::string> hosts_;  // lower case
  std::mutex mutex_;                // guards file_ and snapshot_
  std::unique_ptr<MenuFile> file_;
  std::shared_ptr<const Snapshot> snapshot_;
};

// The headers every answer of the site carries: the Content-Security-Policy (nothing but the
// site's own stylesheet, pictures and forms) and the others that keep a browser strict.
std::vector<std::pair<std::string, std::string>> SiteHeaders();

// The file name of menu `number`'s page in a static copy: as export names its files, .html.
std::string SitePageName(size_t number, const Menu& menu);

// Writes menus (numbers[i] the reference number of menus[i]) as a static site into directory dir:
// index.html, one page per menu, style.css, logo.svg and the list of what it wrote
// (kSiteListName), each under a temporary name, synced, then renamed. The directory is created
// when it is not there; one that holds files is refused unless it holds a site written so
// (pages of menus no longer chosen are then removed). The menu file of guard is never written
// over or removed. false with reason on failure.
bool ExportSite(const std::vector<Menu>& menus, const std::vector<size_t>& numbers,
                const std::string& dir, const MenuFileGuard& guard, std::string& reason);
// The menus of a site handed to each, with their reference numbers, in their order; each says
// whether to go on. The site goes over them twice (their names, then their pages), and holds
// one at a time.
using SiteMenus =
    std::function<void(const std::function<bool(size_t number, const Menu& menu)>& each)>;
// The same for menus of any number: the pages are written one at a time and the title list as
// the menus come, so that little is held whatever their number. Menus that are not the same at
// the second going over them as at the first (the file changed) end it with a failure.
bool ExportSite(const SiteMenus& menus, const std::string& dir, const MenuFileGuard& guard,
                std::string& reason);
inline constexpr std::string_view kSiteListName = ".kelvcook-site";

}  // namespace kc::cli
