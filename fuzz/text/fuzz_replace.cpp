// Runs VReplace over random patterns and random type strings. The type string
// is cut to at most kMaxLetters letters, and each letter gets a fixed argument
// of its kind, so the variable argument list always matches what is read.
// Every pattern is measured, then filled into a buffer of exactly length + 1
// units: both calls must agree, and the terminator must be in place.
#include <zorfoundation/Text.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

using Korvanta::StringUtils::VReplace;

namespace {

constexpr size_t kMaxLetters = 4;
constexpr unsigned char kLetters[] = {'d', 'h', 'i', 'u', 'w'};
constexpr char16_t kPatternUnits[] = u"^^^0123456789ab";

constexpr double kDoubles[kMaxLetters] = {-0.0, 1e300, NAN, -INFINITY};
constexpr int32_t kIntegers[kMaxLetters] = {INT32_MIN, -1, 0, 42};
constexpr uint32_t kUnsigned[kMaxLetters] = {0, 7, 0x80000000u, UINT32_MAX};
const char16_t* const kTexts[kMaxLetters] = {u"text", u"", u"^1^2^", nullptr};

struct Call {
  const char16_t* pattern;
  const unsigned char* types;
  size_t letters;
};

template <class... Arguments>
void Check(const Call& call, Arguments... arguments) {
  uint32_t measured = 0;
  const uint32_t result = VReplace(call.pattern, nullptr, &measured, call.types, arguments...);
  std::vector<char16_t> buffer(size_t{measured} + 1, u'#');
  uint32_t filled = 0;
  if (VReplace(call.pattern, buffer.data(), &filled, call.types, arguments...) != result) {
    std::abort();
  }
  if (filled != measured) std::abort();
  if (result == ZOR::kResultSuccess && buffer[measured] != 0) std::abort();
}

// Adds the argument of letter `Depth` and recurses; an unknown letter or the
// end of the types ends the list, since nothing after it is read.
template <size_t Depth, class... Arguments>
void Run(const Call& call, Arguments... arguments) {
  if constexpr (Depth < kMaxLetters) {
    if (Depth < call.letters) {
      switch (call.types[Depth]) {
        case 'd':
          return Run<Depth + 1>(call, arguments..., kDoubles[Depth]);
        case 'h':
        case 'i':
          return Run<Depth + 1>(call, arguments..., kIntegers[Depth]);
        case 'u':
          return Run<Depth + 1>(call, arguments..., kUnsigned[Depth]);
        case 'w':
          return Run<Depth + 1>(call, arguments..., kTexts[Depth]);
        default:
          break;
      }
    }
  }
  Check(call, arguments...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: how many letters; then the letters, mostly from the table.
  const size_t letters = std::min<size_t>(data[0] % (kMaxLetters + 1), size - 1);
  unsigned char types[kMaxLetters + 1] = {};
  for (size_t i = 0; i < letters; ++i) {
    const uint8_t byte = data[1 + i];
    types[i] = byte < 200 ? kLetters[byte % 5] : byte;
  }
  // The rest: the pattern, one unit per byte pair, with markers and digits
  // frequent enough to form placeholders.
  UTF16String pattern;
  for (size_t i = 1 + letters; i + 1 < size; i += 2) {
    const char16_t unit = data[i] % 2 == 0
                              ? kPatternUnits[data[i + 1] % (std::size(kPatternUnits) - 1)]
                              : static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    pattern.push_back(unit);
  }
  Run<0>(Call{pattern.c_str(), types, letters});
  return 0;
}
