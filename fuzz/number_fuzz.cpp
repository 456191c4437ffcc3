// Any text read with the number syntax, as NumberValue and the number input read it: the reading
// must not fail, must end inside what it may look at, and must agree with NumberValue, which
// throws only the overflow error.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "console/Numbers.h"
#include "core/Error.h"

using kc::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The number input looks at its whole line.
  const kc::NumberReading line = kc::ReadNumberSyntax(text, text.size());
  Check(line.end <= text.size(), "the number ends past the text");
  Check(line.found || line.value == 0, "a value without a number");
  Check(!line.fitsDouble || !std::isinf(line.value), "an infinite value that fits a double");

  const kc::NumberReading reading = kc::ReadNumberSyntax(text);
  Check(reading.end <= std::min(text.size(), kc::kNumberValueLookLimit),
        "NumberValue's reading ends past what it may look at");
  try {
    const double value = kc::NumberValue(text);
    Check(reading.fitsDouble, "NumberValue took a number too large for a double");
    Check(value == reading.value || (std::isnan(value) && std::isnan(reading.value)),
          "NumberValue differs from the reading");
  } catch (const kc::Error& error) {
    Check(error.number == kc::err::kOverflow, "NumberValue threw another error than overflow");
    Check(!reading.fitsDouble, "NumberValue overflowed on a number that fits");
  }
  return 0;
}
