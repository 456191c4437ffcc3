// Any bytes, two ways: the item reader's kernels of every width from every line start against
// the lines read on the plain bytes, and the whole file read with SkipMenu in each width (alone,
// and mixed with item reads that move the position into a menu) against the reading item by item
// (titles, where each menu ends, how its last item ended, the error).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "core/Error.h"
#include "menufile/ItemReader.h"
#include "menufile/ItemScan.h"

namespace {

using kc::ItemReader;
using kc::fuzz::Check;
using kc::itemscan::Width;

constexpr Width kWidths[] = {Width::Avx512, Width::Avx2, Width::Sse2, Width::Plain};

enum class Skip : uint8_t { Stopped, Done, Either };

// From `at`, the lines `"TEXT"` CR LF read on the bytes: Done and the byte after the first
// terminator line when every line up to it is common; otherwise Stopped and the start of the
// first line that is not (or of the last one in the bytes). Either where a value of nearly the
// item limit comes first, which the kernels may leave to the item reading.
Skip PlainSkip(std::string_view bytes, size_t& at) {
  size_t lastStart = at;
  while (at < bytes.size() && bytes[at] == '"') {
    const size_t close = bytes.find('"', at + 1);
    if (close == std::string_view::npos || close + 2 >= bytes.size()) break;
    const std::string_view text = bytes.substr(at + 1, close - at - 1);
    bool common = bytes[close + 1] == '\r' && bytes[close + 2] == '\n';
    for (const char c : text) common = common && static_cast<unsigned char>(c) > 26;
    if (!common) break;
    if (text.size() > ItemReader::kMaxItem - 512) return Skip::Either;
    if (text == "**") {
      at = close + 3;
      return Skip::Done;
    }
    at = close + 3;
    if (at < bytes.size() && bytes[at] == '"') lastStart = at;
  }
  at = lastStart;
  return Skip::Stopped;
}

struct Reading {
  std::vector<std::string> titles;
  std::vector<uint64_t> ends;
  std::vector<int> itemEnds;
  int error = 0;
  bool operator==(const Reading&) const = default;
};

Reading ReadAll(const std::string& path, bool fast, bool mixed, ItemReader::Marking marking) {
  Reading r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd >= 0, "the scratch file does not open");
  ItemReader items(ItemReader::Locking::HeldByCaller);
  items.SetMarking(marking);
  items.Start(fd);
  std::string item;
  try {
    for (size_t menu = 0; !items.AtEndOfData(); ++menu) {
      if (fast) {
        r.titles.emplace_back(items.ReadItemView());
        std::string_view bytes;
        if (!mixed || menu % 3 == 0) {
          items.SkipMenu();
        } else if (menu % 3 == 1) {
          if (!items.SkipCommonMenu(bytes)) items.SkipMenu();
        } else if (items.ReadItemView() != "**") {
          items.SkipMenu();
        }
      } else {
        items.ReadItemInto(item);
        r.titles.push_back(item);
        do {
          items.ReadItemInto(item);
        } while (item != "**");
      }
      r.ends.push_back(items.Offset());
      r.itemEnds.push_back(static_cast<int>(items.LastItemEnd()));
    }
  } catch (const kc::Error& e) {
    r.error = e.number;
  }
  items.Stop();
  ::close(fd);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The kernels over a block of these bytes, with the padding they may load behind it.
  std::vector<uint8_t> block(data, data + size);
  block.resize(size + kc::itemscan::kPadding, '"');
  for (size_t start = 0; start < size; ++start) {
    if (bytes[start] != '"' || (start > 0 && bytes[start - 1] != '\n')) continue;
    size_t expected = start;
    const Skip skip = PlainSkip(bytes, expected);
    if (skip == Skip::Either) continue;
    for (const Width width : kWidths) {
      size_t at = start;
      const bool done = kc::itemscan::SkipCommonLines(block.data(), size, at, width);
      Check(done == (skip == Skip::Done) && at == expected,
            "a kernel skipped other than the plain bytes say");
    }
  }

  const std::string path = kc::fuzz::ScratchDir("kelvcook-item-scan-fuzz") + "/menus";
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  } else {
    std::abort();
  }
  const Reading plain = ReadAll(path, false, false, ItemReader::Marking::Plain);
  for (const ItemReader::Marking marking :
       {ItemReader::Marking::Widest, ItemReader::Marking::Avx512, ItemReader::Marking::Avx2,
        ItemReader::Marking::Sse2, ItemReader::Marking::Plain}) {
    Check(ReadAll(path, true, false, marking) == plain, "SkipMenu read other than item by item");
    Check(ReadAll(path, true, true, marking) == plain, "mixed reads read other than item by item");
  }
  return 0;
}
