#include "cli/Check.h"

#include <algorithm>

#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/ControlCodes.h"
#include "core/Error.h"

namespace kc::cli {

namespace {

// The end of the menu file's data, as a byte of the file.
constexpr char kCtrlZ = static_cast<char>(ctl::kCtrlZ);

struct Line {
  size_t offset;
  std::string_view text;  // without its line end
};

// The lines of the data before the first Ctrl-Z, split at CR LF, lone LF and lone CR.
std::vector<Line> DataLines(std::string_view data) {
  std::vector<Line> lines;
  size_t start = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\r' && data[i] != '\n') continue;
    lines.push_back({start, data.substr(start, i - start)});
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < data.size()) lines.push_back({start, data.substr(start)});
  return lines;
}

// Where UTF-8 characters of two or more bytes stand in text: their offsets.
std::vector<size_t> Utf8Characters(std::string_view text) {
  std::vector<size_t> found;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const std::optional<char32_t> c = NextUtf8(text, pos);
    if (c && pos - start >= 2) found.push_back(start);
    if (!c) pos = start + 1;
  }
  return found;
}

bool WhollyUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (!NextUtf8(text, pos)) return false;
  }
  return true;
}

std::string Plural(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string More(size_t count) {
  return count > 1 ? " (" + std::to_string(count - 1) + " more like it)" : "";
}

// UTF-8 text as code page bytes, characters it lacks in their plain forms.
std::string PlainCp437(std::string_view utf8) {
  return StoredText(utf8).bytes;
}

bool IsTerminatorLine(std::string_view line) {
  const size_t first = line.find_first_not_of(' ');
  if (first == line.npos) return false;
  line = line.substr(first, line.find_last_not_of(' ') - first + 1);
  return line == "\"**\"" || line == "**";
}

}  // namespace

std::vector<Finding> CheckMenuBytes(std::string_view bytes, const MenuList& reading) {
  std::vector<Finding> findings;
  const size_t ctrlZ = bytes.find(kCtrlZ);
  const std::string_view data = bytes.substr(0, ctrlZ);

  size_t lfOnly = 0;
  size_t crOnly = 0;
  size_t firstLf = 0;
  size_t firstCr = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) {
      if (lfOnly++ == 0) firstLf = i;
    } else if (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n')) {
      if (crOnly++ == 0) firstCr = i;
    }
  }
  if (lfOnly > 0) {
    findings.push_back({firstLf, "a line ends in LF without CR" + More(lfOnly) +
                                     ": the program reads such lines as one"});
  }
  if (crOnly > 0) {
    findings.push_back({firstCr, "a line ends in CR without LF" + More(crOnly) +
                                     ": other programs may not "
                                     "see the line ends"});
  }

  const std::vector<size_t> utf8 = Utf8Characters(data);
  if (!utf8.empty()) {
    size_t pos = utf8.front();
    const std::optional<char32_t> c = NextUtf8(data, pos);
    std::string shown;
    if (c) AppendUtf8(shown, *c);
    findings.push_back(
        {utf8.front(), "UTF-8 text (\"" + shown + "\")" + More(utf8.size()) +
                           ", not code page 437: an editor saved the file; the screens show \"" +
                           Cp437ToUtf8(data.substr(utf8.front(), pos - utf8.front())) + "\""});
  }

  if (ctrlZ != bytes.npos && bytes.find_first_not_of(kCtrlZ, ctrlZ) != bytes.npos) {
    findings.push_back({ctrlZ, "a Ctrl-Z ends the data here: the " +
                                   Plural(bytes.size() - ctrlZ - 1, "byte") +
                                   " behind it are never read"});
  }

  size_t strayLines = 0;
  size_t firstStray = 0;
  for (const Line& line : DataLines(data)) {
    size_t quotes = 0;
    for (const char c : line.text) quotes += c == '"' ? 1 : 0;
    const bool wellQuoted = quotes == 2 && line.text.front() == '"' && line.text.back() == '"';
    if (quotes != 0 && !wellQuoted && strayLines++ == 0) firstStray = line.offset;
  }
  if (strayLines > 0) {
    findings.push_back({firstStray, "a line with a stray double quote" + More(strayLines) +
                                        ": it reads as more than one line"});
  }

  if (reading.error != 0) {
    const size_t number = reading.menus.size();
    const std::string title =
        reading.menus.empty() ? std::string() : Cp437ToUtf8(reading.menus.back().title);
    std::string text;
    if (reading.error == err::kIllegalFunctionCall) {
      text = "menu " + std::to_string(number) + " holds an item longer than 32767 bytes";
    } else if (number == 1 && title.empty() && reading.menus.front().lines.empty()) {
      text = "the file holds no menu: the title list shows one empty title";
    } else {
      text = "the last menu, " + std::to_string(number) + " (\"" + title +
             "\"), has no end line \"**\": the menu view cannot show it";
    }
    findings.push_back({data.size(), text});
  }
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
  return findings;
}

std::string RepairMenuBytes(std::string_view bytes) {
  const size_t ctrlZ = bytes.find(kCtrlZ);
  const std::string_view data = bytes.substr(0, ctrlZ);
  std::vector<std::string> lines;
  for (const Line& line : DataLines(data)) {
    const bool utf8 = !Utf8Characters(line.text).empty() && WhollyUtf8(line.text);
    lines.push_back(utf8 ? PlainCp437(line.text) : std::string(line.text));
  }
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) {
    lines.pop_back();
  }
  if (!lines.empty() && !IsTerminatorLine(lines.back())) lines.emplace_back("\"**\"");
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  if (ctrlZ != bytes.npos) out += bytes.substr(ctrlZ);
  return out;
}

}  // namespace kc::cli
