#include "recipe/HtmlText.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "core/CodePage.h"
#include "recipe/HtmlTree.h"

namespace kc::recipe {

namespace {

// The deepest element nesting given to Gumbo, far beyond what pages have (see NestsTooDeep).
constexpr size_t kMaxHtmlDepth = 5000;
// How often a text is decoded again while entities or tags remain in it.
constexpr int kDecodeRounds = 8;

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Characters that read as a space: white space, no-break and the typographic spaces, line and
// paragraph separators, and control characters, which have no place in a line.
bool IsSpaceLike(char32_t c) {
  return c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Characters that show nothing: zero-width spaces and joiners, the byte order mark.
bool IsInvisible(char32_t c) {
  return (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
}

// Builds paragraphs from pieces of text, collapsing white space.
class ParagraphBuilder {
 public:
  explicit ParagraphBuilder(bool lineEndsBreak) : lineEndsBreak_(lineEndsBreak) {}

  void Text(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
      const char byte = text[pos];
      if (lineEndsBreak_ && (byte == '\n' || byte == '\r')) {
        Break();
        ++pos;
        continue;
      }
      const size_t start = pos;
      const std::optional<char32_t> c = NextUtf8(text, pos);
      if (!c) {
        current_ += "\xEF\xBF\xBD";
      } else if (IsSpaceLike(*c)) {
        if (!current_.empty() && current_.back() != ' ') current_ += ' ';
      } else if (!IsInvisible(*c)) {
        current_.append(text.substr(start, pos - start));
      }
    }
  }

  void Break() {
    while (!current_.empty() && current_.back() == ' ') current_.pop_back();
    if (!current_.empty()) paragraphs_.push_back(std::move(current_));
    current_.clear();
  }

  std::vector<std::string> Take() {
    Break();
    return std::move(paragraphs_);
  }

 private:
  bool lineEndsBreak_;
  std::string current_;
  std::vector<std::string> paragraphs_;
};

bool IsBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
      return true;
    default:
      return false;
  }
}

bool HoldsNoText(GumboTag tag) {
  return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE ||
         tag == GUMBO_TAG_NOSCRIPT;
}

const GumboVector* ChildrenOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
    return &node->v.element.children;
  }
  return nullptr;
}

// The text below node into builder, walked without recursion (pages nest deep).
void WalkText(const GumboNode* node, ParagraphBuilder& builder) {
  struct Frame {
    const GumboNode* node;
    unsigned int next;
  };
  std::vector<Frame> stack{{node, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const GumboNode* current = frame.node;
    if (frame.next == 0) {
      if (current->type == GUMBO_NODE_TEXT || current->type == GUMBO_NODE_WHITESPACE ||
          current->type == GUMBO_NODE_CDATA) {
        builder.Text(current->v.text.text);
        stack.pop_back();
        continue;
      }
      if (current->type == GUMBO_NODE_ELEMENT || current->type == GUMBO_NODE_TEMPLATE) {
        if (HoldsNoText(current->v.element.tag)) {
          stack.pop_back();
          continue;
        }
        if (IsBlock(current->v.element.tag)) builder.Break();
      }
    }
    const GumboVector* children = ChildrenOf(current);
    if (children != nullptr && frame.next < children->length) {
      const auto* child = static_cast<const GumboNode*>(children->data[frame.next++]);
      stack.push_back({child, 0});
      continue;
    }
    if ((current->type == GUMBO_NODE_ELEMENT || current->type == GUMBO_NODE_TEMPLATE) &&
        IsBlock(current->v.element.tag)) {
      builder.Break();
    }
    stack.pop_back();
  }
}

bool MayHoldMarkup(std::string_view text) {
  return text.find_first_of("<&") != text.npos;
}

// The text without any '<' and '&': the last resort for text that stays markup however often
// it is decoded, or that nests too deep to parse.
std::vector<std::string> Defused(std::string_view text, bool lineEndsBreak) {
  std::string plain(text);
  std::replace(plain.begin(), plain.end(), '<', ' ');
  std::replace(plain.begin(), plain.end(), '&', ' ');
  ParagraphBuilder builder(lineEndsBreak);
  builder.Text(plain);
  return builder.Take();
}

// One round of decoding: the paragraphs of text as Gumbo reads it.
std::vector<std::string> DecodeOnce(std::string_view text, bool lineEndsBreak) {
  ParagraphBuilder builder(lineEndsBreak);
  if (!MayHoldMarkup(text)) {
    builder.Text(text);
    return builder.Take();
  }
  if (NestsTooDeep(text)) return Defused(text, lineEndsBreak);
  const HtmlDocument document(text);
  WalkText(document.Root(), builder);
  return builder.Take();
}

// Decodes paragraphs again while they may hold entities or tags and decoding changes them.
std::vector<std::string> Refined(std::vector<std::string> paragraphs) {
  for (int round = 0; round < kDecodeRounds; ++round) {
    bool changed = false;
    std::vector<std::string> next;
    for (std::string& paragraph : paragraphs) {
      if (!MayHoldMarkup(paragraph)) {
        next.push_back(std::move(paragraph));
        continue;
      }
      std::vector<std::string> decoded = DecodeOnce(paragraph, false);
      if (decoded.size() != 1 || decoded.front() != paragraph) changed = true;
      for (std::string& each : decoded) next.push_back(std::move(each));
    }
    paragraphs = std::move(next);
    if (!changed) break;
  }
  std::vector<std::string> out;
  for (std::string& paragraph : paragraphs) {
    if (!HasMarkup(paragraph)) {
      out.push_back(std::move(paragraph));
      continue;
    }
    for (std::string& each : Defused(paragraph, false)) out.push_back(std::move(each));
  }
  return out;
}

bool IsVoid(std::string_view name) {
  constexpr std::array<std::string_view, 16> kVoid = {
      "area", "base", "br",    "col",    "embed", "hr",  "img",    "input",
      "link", "meta", "param", "source", "track", "wbr", "keygen", "frame"};
  return std::find(kVoid.begin(), kVoid.end(), name) != kVoid.end();
}

// The parser's special elements (HTML): an end tag of an ordinary name (</span>) that meets one
// of them before its own element is ignored, and the element stays open.
bool IsSpecial(std::string_view name) {
  // Sorted, for the binary search.
  constexpr std::array<std::string_view, 83> kNames = {
      "address", "applet",     "area",     "article",    "aside",     "base",     "basefont",
      "bgsound", "blockquote", "body",     "br",         "button",    "caption",  "center",
      "col",     "colgroup",   "dd",       "details",    "dir",       "div",      "dl",
      "dt",      "embed",      "fieldset", "figcaption", "figure",    "footer",   "form",
      "frame",   "frameset",   "h1",       "h2",         "h3",        "h4",       "h5",
      "h6",      "head",       "header",   "hgroup",     "hr",        "html",     "iframe",
      "img",     "input",      "keygen",   "li",         "link",      "listing",  "main",
      "marquee", "menu",       "meta",     "nav",        "noembed",   "noframes", "noscript",
      "object",  "ol",         "p",        "param",      "plaintext", "pre",      "script",
      "search",  "section",    "select",   "source",     "style",     "summary",  "table",
      "tbody",   "td",         "template", "textarea",   "tfoot",     "th",       "thead",
      "title",   "tr",         "track",    "ul",         "wbr",       "xmp"};
  return std::binary_search(kNames.begin(), kNames.end(), name);
}

// The elements that end the search of a block's or a formatting element's end tag for its
// element (the parser's scope): past one of them the end tag is ignored.
bool IsScopeBoundary(std::string_view name) {
  constexpr std::array<std::string_view, 9> kNames = {
      "applet", "caption", "html", "marquee", "object", "table", "td", "template", "th"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// The formatting elements, whose end tag takes the element out but leaves a block opened inside
// it open (the parser's adoption agency: <b><div></b> keeps the <div>).
bool IsFormatting(std::string_view name) {
  constexpr std::array<std::string_view, 14> kNames = {"a",      "b",      "big",  "code", "em",
                                                       "font",   "i",      "nobr", "s",    "small",
                                                       "strike", "strong", "tt",   "u"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

bool IsForeignRoot(std::string_view name) {
  return name == "svg" || name == "math";
}

bool IsHeading(std::string_view name) {
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// The start tags that close an open <p> first (the blocks, lists, headings, tables, ...).
bool ClosesAParagraph(std::string_view name) {
  constexpr std::array<std::string_view, 28> kNames = {
      "address", "article", "aside",  "blockquote", "center",     "details", "dialog",
      "dir",     "div",     "dl",     "fieldset",   "figcaption", "figure",  "footer",
      "form",    "header",  "hgroup", "hr",         "listing",    "main",    "menu",
      "nav",     "ol",      "p",      "pre",        "section",    "summary", "ul"};
  return IsHeading(name) || name == "table" || name == "xmp" || name == "plaintext" ||
         std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// How a start tag closes an open element of its kind before it opens (a <li> an open <li>, a
// <td> an open <td> or <th>): which names it closes and what ends the search for them.
enum class Search { None, ListItem, Table, Scope, Top };
struct Closing {
  Search search = Search::None;
  std::vector<std::string_view> targets;
  std::vector<std::string_view> stops;  // for Search::Table
};
Closing ClosingOf(std::string_view name) {
  if (name == "li") return {Search::ListItem, {"li"}, {}};
  if (name == "dd" || name == "dt") return {Search::ListItem, {"dd", "dt"}, {}};
  if (name == "td" || name == "th") return {Search::Table, {"td", "th"}, {"tr", "table"}};
  if (name == "tr") return {Search::Table, {"tr"}, {"table", "tbody", "thead", "tfoot"}};
  if (name == "a" || name == "nobr" || name == "button") return {Search::Scope, {name}, {}};
  if (name == "option") return {Search::Top, {name}, {}};
  return {};
}

// Whether the search of a start tag for the element it closes ends at element.
bool EndsTheSearch(const Closing& closing, std::string_view element) {
  switch (closing.search) {
    case Search::ListItem:
      return IsSpecial(element) && element != "address" && element != "div" && element != "p";
    case Search::Table:
      return std::find(closing.stops.begin(), closing.stops.end(), element) != closing.stops.end();
    case Search::Scope:
      return IsScopeBoundary(element);
    case Search::None:
    case Search::Top:
      break;
  }
  return true;
}

// The parser handed in by UseHtmlParser.
const HtmlParser* parserInUse = nullptr;

}  // namespace

void UseHtmlParser(const HtmlParser* parser) {
  parserInUse = parser;
}

const HtmlParser* HtmlParserInUse() {
  return parserInUse;
}

HtmlDocument::HtmlDocument(std::string_view html) : parser_(parserInUse), output_(nullptr) {
  if (parser_ == nullptr) throw std::logic_error("HTML read before its parser was handed in");
  output_ = parser_->parse(html.data(), html.size());
}

HtmlDocument::~HtmlDocument() {
  parser_->destroy(output_);
}

const GumboNode* HtmlDocument::Root() const {
  return output_->document;
}

const char* Attribute(const GumboNode* node, const char* name) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return nullptr;
  // As gumbo_get_attribute finds it (the first of that name, in any case), without linking it.
  const GumboVector& attributes = node->v.element.attributes;
  for (unsigned int i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (strcasecmp(attribute->name, name) == 0) return attribute->value;
  }
  return nullptr;
}

std::vector<std::string> NodeParagraphs(const GumboNode* node) {
  ParagraphBuilder builder(false);
  WalkText(node, builder);
  return Refined(builder.Take());
}

bool NestsTooDeep(std::string_view html) {
  // The open elements as the parser keeps them, closely enough not to count fewer: an end tag
  // closes what the parser's rules let it close, a "/>" ends only an SVG or MathML element (on
  // an HTML element the parser ignores it), a formatting element's end tag keeps the blocks
  // opened inside it.
  constexpr size_t kSearch = 64;  // how far down the open elements an end tag is looked for
  std::vector<std::string> open;
  size_t foreign = 0;  // the <svg> and <math> elements among them
  const auto close = [&](size_t from) {
    for (size_t i = from; i < open.size(); ++i) foreign -= IsForeignRoot(open[i]) ? 1 : 0;
    open.resize(from);
  };
  size_t pos = 0;
  while ((pos = html.find('<', pos)) != html.npos) {
    ++pos;
    if (html.substr(pos, 3) == "!--") {
      const size_t end = html.find("-->", pos + 3);
      if (end == html.npos) break;
      pos = end + 3;
      continue;
    }
    const bool closing = pos < html.size() && html[pos] == '/';
    if (closing) ++pos;
    if (pos >= html.size() || !IsAsciiLetter(html[pos])) continue;
    std::string name;
    while (pos < html.size() && (IsAsciiLetter(html[pos]) || IsDigit(html[pos]))) {
      name += LowerAscii(html[pos++]);
    }
    const size_t end = html.find('>', pos);
    if (end == html.npos) break;
    const bool selfClosing = html[end - 1] == '/';
    pos = end + 1;
    if (closing) {
      // Special and formatting elements look for their element within the scope; any other
      // name stops at the first special element.
      const bool scoped = IsSpecial(name) || IsFormatting(name);
      const bool tablePart =
          name == "table" || name == "tbody" || name == "thead" || name == "tfoot" || name == "tr";
      const size_t limit = std::min(open.size(), kSearch);
      bool blockAbove = false;
      for (size_t i = 0; i < limit; ++i) {
        const size_t at = open.size() - 1 - i;
        if (open[at] == name) {
          if (IsFormatting(name) && blockAbove) {
            foreign -= IsForeignRoot(open[at]) ? 1 : 0;
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(at));
          } else {
            close(at);
          }
          break;
        }
        if (foreign > 0) continue;  // in SVG or MathML an end tag looks further down
        // A table's end tags close the cells and rows in it.
        if (tablePart ? open[at] == "html" || open[at] == "template"
            : scoped  ? IsScopeBoundary(open[at])
                      : IsSpecial(open[at])) {
          break;
        }
        blockAbove = blockAbove || IsSpecial(open[at]);
      }
      continue;
    }
    if (name == "script" || name == "style") {
      const size_t scriptEnd = html.find("</", pos);
      pos = scriptEnd == html.npos ? html.size() : scriptEnd;
      continue;
    }
    if (IsVoid(name) || (selfClosing && (foreign > 0 || IsForeignRoot(name)))) continue;
    // What the start tag closes before it opens: an open <p> for a block (within the scope, a
    // <button> ending it too), the heading it is in for a heading, an open element of its kind
    // for a list item, a cell, a row, a link.
    if (foreign == 0) {
      const size_t limit = std::min(open.size(), kSearch);
      if (ClosesAParagraph(name)) {
        for (size_t i = 0; i < limit; ++i) {
          const size_t at = open.size() - 1 - i;
          if (open[at] == "p") {
            close(at);
            break;
          }
          if (IsScopeBoundary(open[at]) || open[at] == "button") break;
        }
      }
      const Closing closes = ClosingOf(name);
      for (size_t i = 0; i < std::min(open.size(), kSearch) && closes.search != Search::None; ++i) {
        const size_t at = open.size() - 1 - i;
        if (std::find(closes.targets.begin(), closes.targets.end(), open[at]) !=
            closes.targets.end()) {
          close(at);
          break;
        }
        if (closes.search == Search::Top || EndsTheSearch(closes, open[at])) break;
      }
      if (IsHeading(name) && !open.empty() && IsHeading(open.back())) close(open.size() - 1);
    }
    foreign += IsForeignRoot(name) ? 1 : 0;
    open.push_back(std::move(name));
    if (open.size() > kMaxHtmlDepth) return true;
  }
  return false;
}

std::vector<std::string> TextParagraphs(std::string_view text, bool lineEndsBreak) {
  return Refined(DecodeOnce(text, lineEndsBreak));
}

std::string TextLine(std::string_view text) {
  std::string line;
  for (const std::string& paragraph : TextParagraphs(text, false)) {
    if (!line.empty()) line += ' ';
    line += paragraph;
  }
  return line;
}

bool HasMarkup(std::string_view text) {
  constexpr std::array<std::string_view, 12> kEntities = {"amp;",    "lt;",    "gt;",     "quot;",
                                                          "apos;",   "nbsp;",  "frac12;", "deg;",
                                                          "hellip;", "rsquo;", "ndash;",  "mdash;"};
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const char next = text[i + 1];
    if (text[i] == '<' && (IsAsciiLetter(next) || next == '/' || next == '!' || next == '?')) {
      return true;
    }
    if (text[i] != '&') continue;
    if (next == '#') return true;
    const std::string_view rest = text.substr(i + 1);
    for (const std::string_view entity : kEntities) {
      if (rest.starts_with(entity)) return true;
    }
  }
  return false;
}

}  // namespace kc::recipe
