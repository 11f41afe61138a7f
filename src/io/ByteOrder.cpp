// Byte reversal of memory and of UTF-16 strings.
#include <zorfoundation/IO.h>

#include <algorithm>

namespace Korvanta {

void Flip(void* data, int32_t n) {
  if (data == nullptr || n < 2) return;
  auto* bytes = static_cast<unsigned char*>(data);
  std::reverse(bytes, bytes + n);
}

char16_t* FlipString(UTF16String& s) {
  for (char16_t& unit : s) unit = static_cast<char16_t>(FlipShortBytes(unit));
  return s.data();
}

}  // namespace Korvanta
