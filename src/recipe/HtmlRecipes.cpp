#include "recipe/HtmlRecipes.h"

#include <algorithm>
#include <array>

#include "recipe/HtmlText.h"
#include "recipe/HtmlTree.h"
#include "recipe/LenientJson.h"
#include "recipe/SchemaOrg.h"

namespace kc::recipe {

namespace {

using Json = nlohmann::json;

// How deep Microdata items are followed into items they hold (a step in a section in a recipe).
constexpr int kMaxItemDepth = 16;

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    const size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos])) ++pos;
    if (pos > start) words.emplace_back(text.substr(start, pos - start));
  }
  return words;
}

bool IsElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

const GumboVector* ChildrenOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (IsElement(node)) return &node->v.element.children;
  return nullptr;
}

// Calls visit(node) for node and the nodes below it in document order, without recursion;
// visit returns whether to go below the node.
template <typename Visit>
void Walk(const GumboNode* root, Visit visit) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (!visit(node)) continue;
    const GumboVector* children = ChildrenOf(node);
    if (children == nullptr) continue;
    for (unsigned int i = children->length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  }
}

bool IsJsonLdScript(const GumboNode* node) {
  if (!IsElement(node) || node->v.element.tag != GUMBO_TAG_SCRIPT) return false;
  const char* type = Attribute(node, "type");
  if (type == nullptr) return false;
  std::string_view value = type;
  value = value.substr(0, value.find(';'));
  while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsSpace(value.back())) value.remove_suffix(1);
  return Lower(value) == "application/ld+json";
}

std::string ScriptText(const GumboNode* script) {
  std::string text;
  const GumboVector& children = script->v.element.children;
  for (unsigned int i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
        child->type == GUMBO_NODE_CDATA) {
      text += child->v.text.text;
    }
  }
  return text;
}

bool IsItem(const GumboNode* node) {
  return IsElement(node) && Attribute(node, "itemscope") != nullptr;
}

bool IsRecipeItem(const GumboNode* node) {
  if (!IsItem(node)) return false;
  const char* types = Attribute(node, "itemtype");
  if (types == nullptr) return false;
  for (const std::string& type : Words(types)) {
    const std::string_view name = std::string_view(type).substr(type.find_last_of("/#:") + 1);
    if (Lower(name) == "recipe") return true;
  }
  return false;
}

// A property's value that is not an item: the content or datetime attribute where there is one
// (<meta content>, <time datetime>, <span content="PT15M">), the address of a link that is the
// url, the value of <data> and <meter>, else the element's text, its paragraphs on lines of their
// own.
std::string PropertyText(const GumboNode* element, std::string_view name) {
  for (const char* attribute : {"content", "datetime"}) {
    if (const char* value = Attribute(element, attribute)) return value;
  }
  const GumboTag tag = element->v.element.tag;
  if (tag == GUMBO_TAG_DATA || tag == GUMBO_TAG_METER) {
    if (const char* value = Attribute(element, "value")) return value;
  }
  if (name == "url" || tag == GUMBO_TAG_LINK) {
    if (const char* href = Attribute(element, "href")) return href;
  }
  if (name == "image" || tag == GUMBO_TAG_IMG) {
    if (const char* src = Attribute(element, "src")) return src;
  }
  std::string text;
  for (const std::string& paragraph : NodeParagraphs(element)) {
    if (!text.empty()) text += '\n';
    text += paragraph;
  }
  return text;
}

// A Microdata item as the JSON-LD object it stands for: its type and its properties, each an
// array of its values in document order (texts, or the items they are).
Json ItemJson(const GumboNode* item, int depth) {
  Json object = Json::object();
  const char* itemtype = Attribute(item, "itemtype");
  const std::vector<std::string> types = Words(itemtype == nullptr ? "" : itemtype);
  if (types.size() == 1) object["@type"] = types.front();
  if (types.size() > 1) object["@type"] = types;
  Walk(item, [&](const GumboNode* node) {
    if (!IsElement(node)) return false;
    if (node == item) return true;
    const char* props = Attribute(node, "itemprop");
    const bool nested = IsItem(node);
    if (props != nullptr) {
      const std::vector<std::string> names = Words(props);
      for (const std::string& name : names) {
        if (nested) {
          if (depth < kMaxItemDepth) object[name].push_back(ItemJson(node, depth + 1));
        } else {
          object[name].push_back(PropertyText(node, name));
        }
      }
    }
    return !nested;  // the properties inside a nested item are its own
  });
  return object;
}

// What the page says of itself: its JSON-LD scripts, Microdata recipes and canonical address.
struct PageData {
  std::vector<std::string> scripts;
  std::vector<const GumboNode*> recipeItems;
  std::string canonical;
};

PageData Gather(const GumboNode* root) {
  PageData page;
  std::string ogUrl;
  Walk(root, [&](const GumboNode* node) {
    if (!IsElement(node) && node->type != GUMBO_NODE_DOCUMENT) return false;
    if (IsJsonLdScript(node)) {
      page.scripts.push_back(ScriptText(node));
      return false;
    }
    if (IsRecipeItem(node)) {
      page.recipeItems.push_back(node);
      return false;
    }
    if (node->type != GUMBO_NODE_ELEMENT) return true;
    if (node->v.element.tag == GUMBO_TAG_LINK && page.canonical.empty()) {
      const char* rel = Attribute(node, "rel");
      const char* href = Attribute(node, "href");
      if (rel != nullptr && href != nullptr) {
        const std::vector<std::string> rels = Words(Lower(rel));
        if (std::find(rels.begin(), rels.end(), "canonical") != rels.end()) page.canonical = href;
      }
    }
    if (node->v.element.tag == GUMBO_TAG_META && ogUrl.empty()) {
      const char* property = Attribute(node, "property");
      const char* content = Attribute(node, "content");
      if (property != nullptr && content != nullptr && Lower(property) == "og:url") {
        ogUrl = content;
      }
    }
    return true;
  });
  if (page.canonical.empty()) page.canonical = ogUrl;
  const std::string_view address = page.canonical;
  if (!address.starts_with("http://") && !address.starts_with("https://")) page.canonical.clear();
  return page;
}

// Whether text holds the tag <name, its name ending there.
bool HasTag(std::string_view lower, std::string_view name) {
  // Appended rather than "<" + std::string(name), which GCC 12 at -O3 takes for an overlapping
  // copy (-Wrestrict, GCC bug 105329).
  std::string open(1, '<');
  open.append(name);
  size_t pos = 0;
  while ((pos = lower.find(open, pos)) != lower.npos) {
    pos += open.size();
    if (pos == lower.size() || IsSpace(lower[pos]) || lower[pos] == '>' || lower[pos] == '/') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool LooksLikeHtml(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  const std::string lower = Lower(text);
  if (lower.starts_with("<!doctype html")) return true;
  for (const char* name : {"html", "head", "body"}) {
    if (HasTag(lower, name)) return true;
  }
  if (!lower.starts_with('<') || lower.find("</") == lower.npos) return false;
  constexpr std::array<std::string_view, 12> kPageTags = {
      "div", "p", "script", "meta", "title", "span", "article", "section", "ul", "ol", "h1", "h2"};
  return std::any_of(kPageTags.begin(), kPageTags.end(),
                     [&](std::string_view name) { return HasTag(lower, name); });
}

std::vector<Recipe> ReadHtmlRecipes(std::string_view html, std::string& error) {
  std::vector<Recipe> recipes;
  if (NestsTooDeep(html)) {
    error = "the page nests its elements too deep to read";
    return recipes;
  }
  const HtmlDocument document(html);
  const PageData page = Gather(document.Root());
  bool tooDeep = false;  // a script refused for its nesting, said when no recipe is found
  for (const std::string& script : page.scripts) {
    std::string scriptError;  // a script that is not JSON leaves the others to read
    const Json value = ParseLenientJson(script, scriptError);
    if (!value.is_discarded()) CollectSchemaRecipes(value, page.canonical, recipes);
    tooDeep = tooDeep || (value.is_discarded() && scriptError == JsonTooDeepError());
  }
  if (recipes.empty()) {
    for (const GumboNode* item : page.recipeItems) {
      CollectSchemaRecipes(ItemJson(item, 0), page.canonical, recipes);
    }
  }
  if (recipes.empty()) {
    error = tooDeep ? "a JSON-LD script of the page: " + JsonTooDeepError()
                    : "no recipe data in the page (no schema.org Recipe)";
  }
  return recipes;
}

}  // namespace kc::recipe
