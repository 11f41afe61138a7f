// Decodes random text, and checks that encoding random bytes and decoding the
// text gives back exactly those bytes.
#include <zorfoundation/Text.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input as UTF-16 units, two bytes each, so that units of every value
  // (line breaks, padding, non-ASCII, surrogates) reach the decoder.
  UTF16String text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const std::vector<unsigned char> decoded = Korvanta::Decode(text);
  if (decoded.size() > text.size() / 4 * 3 + 3) std::abort();

  const std::vector<unsigned char> bytes(data, data + size);
  if (Korvanta::Decode(Korvanta::Encode(bytes)) != bytes) std::abort();
  return 0;
}
