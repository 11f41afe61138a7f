#include "Base64Text.h"

#include <cstdio>

namespace zortool {
namespace {

bool IsWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// 'x' for a printable character, byte 0xNN for any other.
std::string Shown(char c) {
  char text[16];
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) {
    std::snprintf(text, sizeof text, "'%c'", c);
  } else {
    std::snprintf(text, sizeof text, "byte 0x%02x", byte);
  }
  return text;
}

}  // namespace

std::string WrapBase64(std::string_view encoded, size_t width) {
  std::string out;
  out.reserve(encoded.size() + (width == 0 ? 0 : encoded.size() / width + 1));
  size_t column = 0;
  for (char c : encoded) {
    if (c == '\r' || c == '\n') continue;
    out.push_back(c);
    if (width != 0 && ++column == width) {
      out.push_back('\n');
      column = 0;
    }
  }
  if (width != 0 && column != 0) out.push_back('\n');
  return out;
}

std::optional<Base64Fault> FindBase64Fault(std::string_view text) {
  size_t inGroup = 0;   // characters of the current group of four so far
  bool padded = false;  // the current group has had its first '='
  bool ended = false;   // a padded group is complete: nothing but whitespace may follow
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsWhitespace(c)) continue;
    if (c == '=') {
      if (ended || inGroup < 2) return Base64Fault{i, "misplaced padding '='"};
      padded = true;
    } else if (!IsAlphabet(c)) {
      return Base64Fault{i, Shown(c) + " is not a Base64 character"};
    } else if (padded || ended) {
      return Base64Fault{i, Shown(c) + " after the padding '='"};
    }
    if (++inGroup == 4) {
      ended = padded;
      inGroup = 0;
    }
  }
  if (inGroup != 0)
    return Base64Fault{text.size(), "the text ends inside a group of four characters"};
  return std::nullopt;
}

}  // namespace zortool
