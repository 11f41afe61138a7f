// Numbered-placeholder substitution: "^k" in a pattern becomes the text of
// the k-th typed argument. Every argument is turned into text first, then the
// pattern is walked once, writing into the caller's buffer when there is one.
#include <zorfoundation/Text.h>

#include <algorithm>
#include <cstdarg>
#include <optional>
#include <string_view>
#include <vector>

namespace Korvanta::StringUtils {
namespace {

constexpr char16_t kMarker = u'^';
// The longest result: its length and the terminator must fit in 32 bits.
constexpr uint32_t kMaxResultLength = UINT32_MAX - 1;

// The text of the next argument as its type letter says; nothing for an
// unknown letter or a null text.
std::optional<UTF16String> NextArgumentText(unsigned char type, va_list& arguments) {
  switch (type) {
    case 'd':
      return VNumberToUTF16(va_arg(arguments, double), 3);
    case 'h':
      return VNumberToHexUTF16(static_cast<int32_t>(va_arg(arguments, int)));
    case 'i':
      return VNumberToUTF16(static_cast<int32_t>(va_arg(arguments, int)));
    case 'u':
      return VNumberToUTF16(static_cast<uint32_t>(va_arg(arguments, unsigned)));
    case 'w': {
      const char16_t* text = va_arg(arguments, const char16_t*);
      if (text == nullptr) return std::nullopt;
      return UTF16String(text);
    }
    default:
      return std::nullopt;
  }
}

// Appends units to the caller's buffer (when there is one) and counts them.
class Output {
 public:
  Output(char16_t* destination, uint32_t* length) : destination_(destination), length_(*length) {
    length_ = 0;
  }

  // False, writing nothing, when the result would grow too long.
  bool Append(std::u16string_view text) {
    if (text.size() > kMaxResultLength - length_) return false;
    if (destination_ != nullptr) text.copy(destination_ + length_, text.size());
    length_ += static_cast<uint32_t>(text.size());
    return true;
  }
  void Terminate() {
    if (destination_ != nullptr) destination_[length_] = 0;
  }

 private:
  char16_t* destination_;
  uint32_t& length_;
};

}  // namespace

uint32_t VVarArgsReplace(const char16_t* pattern, char16_t* destination, uint32_t* length,
                         const unsigned char* types, va_list arguments) {
  const uint32_t patternLength = VWLen(pattern);
  if (patternLength == 0 || length == nullptr || types == nullptr) {
    return ZOR::kResultInvalidArgument;
  }
  Output output(destination, length);

  std::vector<UTF16String> texts;
  va_list pending;
  va_copy(pending, arguments);
  for (const unsigned char* type = types; *type != 0; ++type) {
    std::optional<UTF16String> text = NextArgumentText(*type, pending);
    if (!text) break;
    texts.push_back(std::move(*text));
  }
  const bool allConverted = types[texts.size()] == 0;
  va_end(pending);
  if (!allConverted) return ZOR::kResultInvalidArgument;

  const std::u16string_view text(pattern, patternLength);
  size_t position = 0;
  while (position < text.size()) {
    // Copy the run of plain units up to the next marker in one step.
    const size_t marker = std::min(text.find(kMarker, position), text.size());
    if (!output.Append(text.substr(position, marker - position))) {
      return ZOR::kResultInvalidArgument;
    }
    if (marker == text.size()) break;
    // A number with more digits than any argument count only needs to stay
    // above it, so it saturates just past the count instead of overflowing.
    position = marker + 1;
    size_t number = 0;
    for (; position < text.size() && IsDigitUTF16(text[position]); ++position) {
      number = std::min(number * 10 + (text[position] - u'0'), texts.size() + 1);
    }
    if (number > texts.size()) return ZOR::kResultInvalidArgument;
    const std::u16string_view inserted =
        number == 0 ? std::u16string_view(&kMarker, 1) : std::u16string_view(texts[number - 1]);
    if (!output.Append(inserted)) return ZOR::kResultInvalidArgument;
  }
  output.Terminate();
  return ZOR::kResultSuccess;
}

uint32_t VReplace(const char16_t* pattern, char16_t* destination, uint32_t* length,
                  const unsigned char* types, ...) {
  va_list arguments;
  va_start(arguments, types);
  uint32_t result;
  try {
    result = VVarArgsReplace(pattern, destination, length, types, arguments);
  } catch (...) {
    va_end(arguments);
    throw;
  }
  va_end(arguments);
  return result;
}

}  // namespace Korvanta::StringUtils
