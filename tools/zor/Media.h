// Media files for `zor wav`, `zor bmp`, `zor scan` and `zor demo`: writes a
// tone and colour bars with the library's writers, and reads the format of
// WAV and BMP files back with the library's own streams.
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zor {

// Named values that describe a file, in the order they are shown.
using Description = std::vector<std::pair<std::string, std::string>>;

// A sine tone of `tone` Hz at half scale. `bits` is 8, 16, 24, 32 or
// 0 for 32-bit float.
struct ToneSpec {
  double seconds = 1.0;
  int32_t rate = 48000;
  int32_t channels = 2;
  int32_t bits = 16;
  double tone = 440.0;
};
// Writes the tone to `path`; throws Failure when the file cannot be written.
void WriteTone(const ToneSpec& spec, const std::string& path);

// Writes eight vertical colour bars, `width` x `height` pixels at 24 or 32
// bits per pixel; throws Failure when the file cannot be written.
void WriteColourBars(int32_t width, int32_t height, int32_t bitsPerPixel, const std::string& path);

// "size", and for a readable WAV file "channels", "rate", "bits" (and
// "format" for float); for a readable BMP file "width", "height", "depth".
// A file that is not what its extension says is described by its size alone.
Description DescribeMediaFile(const UTF16String& path);

}  // namespace zor
