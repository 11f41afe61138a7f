// Checks VUTF16Search and VWIsEqual against plain reference answers on random
// texts: the first byte picks the start position and the flags, the rest is
// split into a text and a pattern of UTF-16 units.
#include <zorfoundation/Text.h>

#include <cstdlib>
#include <string_view>

using namespace Korvanta::StringUtils;

namespace {

char16_t FoldCapital(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
}

UTF16String Units(const uint8_t* data, size_t size) {
  UTF16String units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    // Small values on purpose: letters and 0 units are what matter here.
    const char16_t unit = static_cast<char16_t>(data[i] % 4 == 0 ? 0x40 + data[i + 1] % 64
                                                                 : data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  const size_t split = 1 + (size - 1) * data[1] / 256;
  const UTF16String text = Units(data + 2, split > 2 ? split - 2 : 0);
  const UTF16String pattern = Units(data + split, size - split);
  const uint32_t start = control % 32;
  const unsigned char caseBlind = (control >> 5) & 1;

  const int32_t found = VUTF16Search(text.c_str(), pattern.c_str(), start, 0, caseBlind);
  if (!caseBlind) {
    const size_t expected =
        start > text.size() ? std::u16string_view::npos : text.find(pattern, start);
    const int32_t reference =
        expected == std::u16string_view::npos ? -1 : static_cast<int32_t>(expected - start);
    if (found != reference) std::abort();
  } else if (found < -1 || (found >= 0 && start + found + pattern.size() > text.size())) {
    std::abort();
  }

  bool equal = text.size() == pattern.size();
  for (size_t i = 0; equal && i < text.size(); ++i) {
    equal = caseBlind ? FoldCapital(text[i]) == FoldCapital(pattern[i]) : text[i] == pattern[i];
  }
  if (VWIsEqual(text.c_str(), pattern.c_str(), caseBlind) != equal) std::abort();
  return 0;
}
