/*
 * Builds the list of named values for a media file, starting with its size in bytes. The extension
 * alone picks the WAV or BMP parser, which then checks the file's own signature before it adds
 * anything. Both parsers read forward through one little-endian stream, so their reads must follow
 * the order of the fields on disk. A failed read ends the parser quietly and leaves the size as
 * the sole entry.
 */
#include "Media.h"

#include <zorfoundation/Files.h>
#include <zorfoundation/IO.h>

#include <cctype>
#include <cstring>
#include <memory>

namespace zor {
namespace {

using Korvanta::CReadStream;

// A read stream that Releases itself (streams are destroyed by Release).
struct StreamReleaser {
  void operator()(CReadStream* stream) const { stream->Release(); }
};
using Stream = std::unique_ptr<CReadStream, StreamReleaser>;

Stream OpenLittleEndian(const UTF16String& path) {
  Korvanta::PortHandle port = Korvanta::CPort::FilePort(path.c_str(), Korvanta::kAccessRead);
  if (!port) return nullptr;
  // The stream takes over the port here, hence release(): the handle must not close it as well.
  return Stream(new CReadStream(port.release(), kKorvLittleEndian, 4096, 0, 1));
}

// The array of 5 is four letters and the terminating null, which is not compared. A result of 0
// from Read means success.
bool ReadTag(CReadStream& in, const char (&expected)[5]) {
  char tag[4];
  return in.Read(4, tag) == 0 && std::memcmp(tag, expected, 4) == 0;
}

// RIFF/WAVE: walks the chunks to "fmt " and reads its first fields.
void DescribeWav(CReadStream& in, Description& out) {
  int32_t ignored = 0;
  if (!ReadTag(in, "RIFF") || in.ReadInt(&ignored) != 0 || !ReadTag(in, "WAVE")) return;
  for (int chunk = 0; chunk < 64; ++chunk) {  // a bounded walk: damaged files end it
    char tag[4];
    int32_t size = 0;
    if (in.Read(4, tag) != 0 || in.ReadInt(&size) != 0 || size < 0) return;
    if (std::memcmp(tag, "fmt ", 4) != 0) {
      // RIFF pads odd chunks to an even length: a size of 5 skips 6 bytes. The sum is unsigned, so
      // the largest size plus 1 does not overflow.
      if (in.Skip(static_cast<uint32_t>(size) + (size & 1)) != 0) return;
      continue;
    }
    int16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    int32_t rate = 0, byteRate = 0;
    // byteRate and blockAlign are read just to reach bits. Nothing is added until all six reads
    // succeed, so a truncated chunk leaves no partial entries.
    if (in.ReadShort(&format) != 0 || in.ReadShort(&channels) != 0 || in.ReadInt(&rate) != 0 ||
        in.ReadInt(&byteRate) != 0 || in.ReadShort(&blockAlign) != 0 || in.ReadShort(&bits) != 0) {
      return;
    }
    out.emplace_back("channels", std::to_string(channels));
    out.emplace_back("rate", std::to_string(rate));
    out.emplace_back("bits", std::to_string(bits));
    if (format == 3) out.emplace_back("format", "float");
    return;
  }
}

// BMP: the file header ("BM" and 12 more bytes), then the info header.
void DescribeBmp(CReadStream& in, Description& out) {
  char magic[2];
  int32_t headerSize = 0, width = 0, height = 0;
  int16_t planes = 0, depth = 0;
  if (in.Read(2, magic) != 0 || std::memcmp(magic, "BM", 2) != 0 || in.Skip(12) != 0 ||
      in.ReadInt(&headerSize) != 0 || in.ReadInt(&width) != 0 || in.ReadInt(&height) != 0 ||
      in.ReadShort(&planes) != 0 || in.ReadShort(&depth) != 0) {
    return;
  }
  out.emplace_back("width", std::to_string(width));
  // A negative height marks rows stored top-down, so -480 is shown as 480. Widening before the
  // negation keeps -2147483648 from overflowing.
  out.emplace_back("height", std::to_string(height < 0 ? -static_cast<int64_t>(height) : height));
  out.emplace_back("depth", std::to_string(depth));
}

// Ignores case in the path's extension only, so `extension` must be given in lower case, with its
// dot.
bool HasExtension(const UTF16String& path, const char16_t* extension) {
  UTF8String found = baltrun::utility::UTF16to8(Korvanta::PathUtilities::ZORGetFileExtension(path));
  UTF8String wanted = baltrun::utility::UTF16to8(extension);
  if (found.size() != wanted.size()) return false;
  for (size_t i = 0; i < found.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(found[i])) != wanted[i]) return false;
  }
  return true;
}

}  // namespace

Description DescribeMediaFile(const UTF16String& path) {
  Description out;
  Korvanta::PortExHandle sizer = Korvanta::CPortEx::FilePort(path.c_str(), Korvanta::kAccessRead);
  // A file that cannot be opened is still listed, with size 0.
  out.emplace_back("size", std::to_string(sizer ? sizer->Size() : 0));
  sizer.reset();
  const bool wav = HasExtension(path, u".wav");
  if (!wav && !HasExtension(path, u".bmp")) return out;
  Stream in = OpenLittleEndian(path);
  if (!in) return out;
  if (wav) {
    DescribeWav(*in, out);
  } else {
    DescribeBmp(*in, out);
  }
  return out;
}

}  // namespace zor
