// What the two readers of property-list files (the tree reader over pugixml
// and the streaming reader of the files this library writes) and the writer
// share: the frame of a file, its limits, the integer rule, the opening of a
// file and the errors.
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace baltrun::proplist::utils {

// A file up to its root <dict>'s opening tag, and from its closing tag on,
// as pugixml prints a whole document with the writer's options.
inline constexpr std::string_view kOpening =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "\t<dict>";
inline constexpr std::string_view kClosing = "</dict>\n</plist>\n";

// Child lists nest at most this deep, on load and on save alike: deeper files
// are damaged, and the tree walks recurse once per level.
inline constexpr int kMaxDepth = 256;

// Larger files are refused rather than read into memory, and never written:
// a save stops once its bytes pass this.
inline constexpr size_t kMaxFileBytes = size_t{1} << 30;

// The value of an <integer>'s text: decimal, optionally signed and
// surrounded by blanks, within int64_t. False when it is none.
bool ParseInteger(std::string_view text, int64_t* value);

// A key that `list` holds with values of two kinds, which a file cannot
// hold; null when there is none.
const char* KeyOfTwoKinds(const PropList& list);

[[noreturn]] void ThrowDamaged(const std::string& path, const std::string& what);

// `what` is a literal, so that building the arguments cannot change errno.
[[noreturn]] void ThrowSystemError(int error, const char* what, const std::string& path);

// A property-list file opened for reading: a regular file of at most
// kMaxFileBytes. Throws std::system_error otherwise, and when it cannot be
// opened.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The size that fstat gave; the file may have changed since.
  size_t StatedSize() const { return statedSize_; }
  // Reads up to `count` bytes, fewer only at the end of the file. Throws
  // when the read fails or the file has grown past kMaxFileBytes.
  size_t Read(char* buffer, size_t count);

 private:
  const std::string& path_;
  int fd_;
  size_t statedSize_ = 0;
  size_t read_ = 0;
};

}  // namespace baltrun::proplist::utils
