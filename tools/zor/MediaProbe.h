// Reads the format of WAV and BMP files with the library's own streams, for
// `zor scan` and `zor demo`.
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <string>
#include <utility>
#include <vector>

namespace zor {

// Named values that describe a file, in the order they are shown.
using Description = std::vector<std::pair<std::string, std::string>>;

// "size", and for a readable WAV file "channels", "rate", "bits" (and
// "format" for float); for a readable BMP file "width", "height", "depth".
// A file that is not what its extension says is described by its size alone.
Description DescribeMediaFile(const UTF16String& path);

}  // namespace zor
