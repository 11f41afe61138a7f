// zor base64 encode|decode [FILE]: Base64 with the library's line breaking.
#include <zorfoundation/Text.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Command.h"

namespace zortool {
namespace {

// Reads all of FILE, or standard input for no name or "-".
std::vector<unsigned char> ReadInput(const std::vector<std::string>& positional) {
  const bool fromStdin = positional.size() < 2 || positional[1] == "-";
  FILE* in = fromStdin ? stdin : std::fopen(positional[1].c_str(), "rb");
  if (in == nullptr) throw Failure{"cannot open '" + positional[1] + "': " + std::strerror(errno)};
  std::vector<unsigned char> bytes;
  unsigned char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + n);
  bool failed = std::ferror(in) != 0;
  if (!fromStdin) std::fclose(in);
  if (failed) throw Failure{"cannot read the input"};
  return bytes;
}

void WriteOutput(const void* data, size_t size) {
  if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0) {
    throw Failure{"cannot write the output"};
  }
}

int RunBase64(const std::vector<std::string>& words) {
  Arguments arguments(words, {}, {});
  const auto& positional = arguments.Positional();
  if (positional.empty()) throw UsageError{"say 'encode' or 'decode'"};
  if (positional.size() > 2) throw UsageError{"too many arguments"};
  const std::string& direction = positional[0];
  if (direction != "encode" && direction != "decode") {
    throw UsageError{"unknown direction '" + direction + "': say 'encode' or 'decode'"};
  }
  std::vector<unsigned char> input = ReadInput(positional);
  if (direction == "encode") {
    UTF8String text = baltrun::utility::UTF16to8(Korvanta::Encode(input));
    WriteOutput(text.data(), text.size());
  } else {
    UTF16String text = baltrun::utility::UTF8to16(std::string(input.begin(), input.end()));
    std::vector<unsigned char> bytes = Korvanta::Decode(text);
    WriteOutput(bytes.data(), bytes.size());
  }
  return kSuccess;
}

}  // namespace

const Command& Base64Command() {
  static const Command command{
      "base64", "Base64-encode or decode a file or standard input",
      "usage: zor base64 encode|decode [FILE]\n\n"
      "Encodes the bytes of FILE (or standard input) as Base64 text, or decodes\n"
      "Base64 text back to bytes, writing to standard output. Encoded text\n"
      "breaks lines the library's way: after the first group of four\n"
      "characters, then every 76 characters. Decoding skips anything that is\n"
      "not a Base64 character.\n\n"
      "  zor base64 encode picture.bmp > picture.b64\n"
      "  zor base64 decode picture.b64 > copy.bmp\n",
      &RunBase64};
  return command;
}

}  // namespace zortool
