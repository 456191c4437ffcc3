// Any bytes as the menu file: loading the title index and finding menus must end in a result or
// in one of the reading errors, and the two reading patterns must agree about a file that loads.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"
#include "core/Error.h"
#include "menufile/MenuFile.h"

namespace {

const std::string& Dir() {
  return kc::fuzz::ScratchDir("kelvcook-fuzz");
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "menufile_fuzz: %s\n", what);
    std::abort();
  }
}

bool ReadingError(int number) {
  return number == kc::err::kInputPastEnd || number == kc::err::kIllegalFunctionCall;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Dir() + "/" + std::string(kc::MenuFile::kFileName);
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  } else {
    std::abort();
  }

  kc::MenuFile file(Dir());
  kc::TitleIndex titles;
  double count = 0;
  int loadError = 0;
  try {
    file.LoadTitleIndex(titles, count);
  } catch (const kc::Error& e) {
    loadError = e.number;
  }
  Check(loadError == 0 || ReadingError(loadError), "unexpected error from LoadTitleIndex");
  Check(count >= 1, "the file opened but no menu was counted");
  const size_t menus = static_cast<size_t>(count);
  Check(titles.Size() == menus || (loadError != 0 && titles.Size() == menus - 1),
        "titles and count disagree");
  for (size_t i = 1; i <= titles.Size(); ++i) {
    Check(titles.Get(i).size() <= kc::MenuFile::kMaxItem, "title longer than the limit");
  }
  if (loadError == 0) Check(!file.IsOpen(), "file left open after loading");

  // Menu 1 is found without reading anything.
  try {
    Check(file.FindMenu(1), "menu 1 not found");
    Check(file.IsOpen(), "found menu 1 but the file is closed");
  } catch (const kc::Error&) {
    Check(false, "FindMenu(1) failed");
  }

  for (double reference : {count, count + 1}) {
    bool found = false;
    int findError = 0;
    try {
      found = file.FindMenu(reference);
    } catch (const kc::Error& e) {
      findError = e.number;
    }
    Check(findError == 0 || ReadingError(findError), "unexpected error from FindMenu");
    if (findError == 0 && !found) Check(!file.IsOpen(), "not in file, but the file is open");
    if (loadError != 0) continue;
    // A file that loads cleanly holds `count` whole menus: both are found, the last one's title
    // is the loaded one, and the one after it stands at the end of the data.
    Check(findError == 0 && found, "a loaded menu was not found");
    if (reference == count) {
      std::string title;
      try {
        title = file.ReadItem();
      } catch (const kc::Error&) {
        Check(false, "the found menu's title cannot be read");
      }
      Check(title == titles.Get(menus), "the found title differs from the loaded one");
    } else {
      Check(file.AtEndOfData(), "data after the last loaded menu");
    }
  }
  file.CloseAll();
  return 0;
}
