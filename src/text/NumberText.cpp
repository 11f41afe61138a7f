// Numbers as UTF-16 and 8-bit text, over the core library's conversions.
#include <zorfoundation/Text.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Korvanta {
namespace StringUtils {

UTF16String VNumberToUTF16(double value, unsigned char precision) {
  return baltrun::utility::NumberToString(value, 1, precision, 0);
}

UTF16String VNumberToHexUTF16(int32_t value) { return baltrun::utility::NumberToHexString(value); }

double VUTF16ToNumber(const UTF16String& text) {
  // Empty text and text that cannot be read both give 0.0, so a caller cannot tell a failed read
  // from a real zero.
  if (text.empty()) return 0.0;
  baltrun::iUTF8StringStream stream(VUTF16ToUTF8(text));
  double value = 0.0;
  stream >> value;
  return (stream.fail() || stream.bad()) ? 0.0 : value;
}

}  // namespace StringUtils

void ConvertFloatToString(char* buffer, double value, int32_t digits) {
  if (buffer == nullptr) return;
  // A negative precision would make snprintf fall back to six digits, so the range is fixed before
  // the call.
  digits = std::clamp(digits, 0, kFloatTextMaxDigits);
  const int printed = std::snprintf(buffer, kFloatTextCapacity, "%.*f", digits, value);
  if (printed < 0) {
    buffer[0] = '\0';
    return;
  }
  // snprintf returns the length the full text needs, which can exceed what fitted, so it is capped
  // at the last character before the terminator.
  size_t length = std::min(static_cast<size_t>(printed), kFloatTextCapacity - 1);
  // Drop trailing zeros, keeping at least one fraction digit.
  for (int32_t removable = digits - 1; removable > 0 && length > 0 && buffer[length - 1] == '0';
       --removable) {
    // With digits 3, 2.500 becomes 2.5 and 2.000 becomes 2.0.
    buffer[--length] = '\0';
  }
}

UTF8String ConvertFloatToString(double value, int32_t digits) {
  char buffer[kFloatTextCapacity];
  ConvertFloatToString(buffer, value, digits);
  return buffer;
}

}  // namespace Korvanta
