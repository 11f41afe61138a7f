// Media files for `zor wav`, `zor bmp`, `zor scan` and `zor demo`: writes a
// tone and colour bars with the library's writers, and describes WAV and BMP
// files with the library's header reader.
#pragma once

#include <zorfoundation/FolderCache.h>
#include <zorfoundation/Writers.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zortool {

// Named values that describe a file, in the order they are shown.
using Description = std::vector<std::pair<std::string, std::string>>;

// Every key of a Description that a scan keeps in the cache, in the order
// they are shown.
inline constexpr const char* kDescriptionKeys[] = {
    "size",    "channels",  "rate",     "bits",  "validbits", "channelmask",
    "format",  "rf64",      "seconds",  "truncated", "timecode", "width",
    "height",  "depth",     "topdown",  "damaged",   "error",
};

// A sine tone of `tone` Hz at half scale. `bits` is 8, 16, 24, 32 or
// 0 for 32-bit float.
struct ToneSpec {
  double seconds = 1.0;
  int32_t rate = 48000;
  int32_t channels = 2;
  int32_t bits = 16;
  double tone = 440.0;
  ZOR::PCMFileLayout layout = ZOR::PCMFileLayout::kAuto;
  zorfoundation::BroadcastWAVChunks broadcast;  // "bext" and iXML, when asked for
};
// Writes the tone to `path`, which appears (or is replaced) only once the
// file is complete; throws Failure "cannot write 'PATH': why" when it cannot.
void WriteTone(const ToneSpec& spec, const UTF16String& path);

// Writes eight vertical colour bars, `width` x `height` pixels at 24 or 32
// bits per pixel, the same way.
void WriteColourBars(int32_t width, int32_t height, int32_t bitsPerPixel, const UTF16String& path);

// What the library's header reader makes of the file at `path`: "size",
// then for a WAV file "channels", "rate", "bits", "validbits" and
// "channelmask" (hex) when it is extensible, "format" when the samples are
// not integer PCM ("float", else the format tag in hex), "rf64" ("true")
// when it is RF64, "seconds" (its frames over its rate, when the format
// says how many frames its blocks hold), "truncated" ("true") when its
// samples are cut short, "timecode" (01;00;00;00) when its "bext" start has
// an iXML timecode rate; for a BMP file "width", "height", "depth",
// "topdown" ("true") when its rows are stored top row first. A WAV or BMP
// file whose header the reader refuses is "damaged" with the reader's
// reason; other files are described by their size alone. A file that
// cannot be opened has only "error", the system's reason. `full` adds,
// after the size, "type" ("wav", "bmp" or "other") and the rest of what the
// reader knows: a WAV file's frames, block size, byte rate, data offset and
// data size; a BMP file's info-header size, compression and pixel offset.
//   16-bit stereo => size=192044  channels=2  rate=48000  bits=16  seconds=2
Description DescribeMediaFile(const UTF16String& path, bool full = false);

// A described file and its path, as a listing shows it.
struct DescribedFile {
  UTF16String path;
  Description description;
};

// Prints one line a file, "PATH  key=value  key=value" with the path as
// DisplayName shows it; or, for `json`, an array of objects with "path"
// and the values (whole numbers and seconds as numbers, "true" as true).
// The "path" of a name that is not UTF-8 is its display name, and
// "path_bytes" then holds its bytes as an array of numbers.
void PrintListing(const std::vector<DescribedFile>& files, bool json);

// A folder-cache generator that stores each file's description in its
// record, and counts how often it ran (the files it regenerated).
class DescribingGenerator final : public zor::FolderMetadataGeneratorFunc {
 public:
  int32_t operator()(const UTF16String& path, zor::MetadataList& metadata) override;
  int calls = 0;
};

}  // namespace zortool
