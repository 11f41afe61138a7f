// zorfoundation — the core-library layer `baltrun`: string types, UTF
// conversions, numbers as text, string streams, the native locale, property
// lists and their files, and file support.
//
//   UTF16String path = baltrun::utility::UTF8to16("/tmp/clip.wav");
//   baltrun::proplist::PropList list;
//   list.SetString("Name", u"clip");
//   list.CreateChild("Files")->SetInt64("Count", 3);
//   baltrun::proplist::utils::SavePropList(u"/tmp/list.xml", list);  // atomic
//
// Conversions never fail: invalid UTF-8 and lone surrogates become U+FFFD.
// Property-list files are XML property lists (version 1.0); a load of a
// damaged file and a failed save throw `std::runtime_error`, and a failed
// save leaves the previous file whole.
#pragma once

#include <zorfoundation/Export.h>

#include <cstdint>
#include <locale>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace baltrun {

using UTF16String = std::u16string;
using UTF8String = std::string;

namespace utility {

// UTF-16 => UTF-8; a lone surrogate becomes U+FFFD.
ZORFOUNDATION_EXPORT UTF8String UTF16to8(std::u16string_view text);
// UTF-8 => UTF-16; an invalid, overlong or truncated sequence becomes U+FFFD.
ZORFOUNDATION_EXPORT UTF16String UTF8to16(std::string_view text);
// One code unit for each byte of a null-terminated text; null => empty.
ZORFOUNDATION_EXPORT UTF16String AsciiToUTF16(const char* text);
// The value in fixed notation with `precision` fraction digits:
// (2.5, 1, 3, 0) => "2.500", (-2.5, 3, 0, 0) => "-002". `minIntegerDigits`
// pads the integer part with leading zeros; both it and `precision` are capped
// at 255; `flags` is reserved and must be 0. NaN => "nan", infinity => "inf".
ZORFOUNDATION_EXPORT UTF16String NumberToString(double value, int minIntegerDigits,
                                                unsigned precision, uint16_t flags);
// Upper-case hexadecimal of the 32-bit pattern: 255 => "FF", -1 => "FFFFFFFF".
ZORFOUNDATION_EXPORT UTF16String NumberToHexString(int32_t value);

}  // namespace utility

// The locale of the user's environment, or the classic locale when the
// environment names one that is not installed.
class ZORFOUNDATION_EXPORT Locale {
 public:
  static const std::locale& Native();
};

// Accumulates text and numbers into a UTF-8 string: `s << "n=" << 42`.
class ZORFOUNDATION_EXPORT oUTF8StringStream {
 public:
  oUTF8StringStream& operator<<(std::string_view text);
  oUTF8StringStream& operator<<(const char* text);
  oUTF8StringStream& operator<<(char c);
  oUTF8StringStream& operator<<(long long value);
  oUTF8StringStream& operator<<(unsigned long long value);
  oUTF8StringStream& operator<<(int value) { return *this << static_cast<long long>(value); }
  oUTF8StringStream& operator<<(long value) { return *this << static_cast<long long>(value); }
  oUTF8StringStream& operator<<(unsigned value) { return *this << static_cast<unsigned long long>(value); }
  oUTF8StringStream& operator<<(unsigned long value) {
    return *this << static_cast<unsigned long long>(value);
  }
  const UTF8String& str() const { return text_; }

 private:
  UTF8String text_;
};

// Accumulates text and numbers into a UTF-16 string: `s << u"n=" << 42`.
// Integers are plain decimal with a leading "-" when negative.
class ZORFOUNDATION_EXPORT oUTF16StringStream {
 public:
  oUTF16StringStream& operator<<(std::u16string_view text);
  oUTF16StringStream& operator<<(const char16_t* text);
  oUTF16StringStream& operator<<(char16_t c);
  oUTF16StringStream& operator<<(long long value);
  oUTF16StringStream& operator<<(unsigned long long value);
  oUTF16StringStream& operator<<(int value) { return *this << static_cast<long long>(value); }
  oUTF16StringStream& operator<<(long value) { return *this << static_cast<long long>(value); }
  oUTF16StringStream& operator<<(unsigned value) { return *this << static_cast<unsigned long long>(value); }
  oUTF16StringStream& operator<<(unsigned long value) {
    return *this << static_cast<unsigned long long>(value);
  }
  const UTF16String& str() const { return text_; }

 private:
  UTF16String text_;
};

// Extracts numbers from UTF-8 text with the classic locale and the ordinary
// stream rules: leading blanks skipped, parsing stops at the first character
// that cannot continue the number, `fail()` when nothing was read. A number
// starts with a digit or a point after an optional sign, so "inf" and "nan"
// are no numbers: "Info" => fail().
class ZORFOUNDATION_EXPORT iUTF8StringStream {
 public:
  explicit iUTF8StringStream(UTF8String text);
  iUTF8StringStream& operator>>(double& value);
  iUTF8StringStream& operator>>(long long& value);
  bool fail() const { return failed_; }
  bool bad() const { return false; }

 private:
  UTF8String text_;
  size_t position_ = 0;
  bool failed_ = false;
};

namespace proplist {

// A tree of named values: text, 64-bit integers and child lists, each keyed
// by 8-bit text. Keys of different kinds live side by side. A null key names
// nothing: Get/Find answer absent, Set does nothing, CreateChild gives null.
// Not thread-safe: callers that share a list lock around it.
class ZORFOUNDATION_EXPORT PropList {
 public:
  PropList();
  ~PropList();
  PropList(const PropList&) = delete;
  PropList& operator=(const PropList&) = delete;

  // Reads the text of `key` into *value (when not null); false (value
  // untouched) when absent.
  bool GetString(const char* key, UTF16String* value) const;
  void SetString(const char* key, UTF16String value);
  // Reads the 64-bit value of `key`; false (value untouched) when absent.
  bool GetInt64(const char* key, int64_t* value) const;
  void SetInt64(const char* key, int64_t value);
  // The child list of `key`, or null when absent. Owned by this list.
  PropList* FindChild(const char* key) const;
  // The child list of `key`, created empty when absent. Owned by this list.
  PropList* CreateChild(const char* key);

  // Read-only views for walking a list (for example when saving it).
  const std::map<std::string, UTF16String, std::less<>>& Strings() const { return strings_; }
  const std::map<std::string, int64_t, std::less<>>& Integers() const { return integers_; }
  const std::map<std::string, std::unique_ptr<PropList>, std::less<>>& Children() const {
    return children_;
  }
  // Removes every value and child.
  void Clear();

  // True when both lists hold the same keys and values and equal children.
  bool operator==(const PropList& other) const;

 private:
  std::map<std::string, UTF16String, std::less<>> strings_;
  std::map<std::string, int64_t, std::less<>> integers_;
  std::map<std::string, std::unique_ptr<PropList>, std::less<>> children_;
};

namespace utils {

// The files are XML property lists, version 1.0, as Python's plistlib reads
// and writes them: a root <dict>, <key> then <string> for text (UTF-8),
// <integer> for 64-bit values, a nested <dict> for a child list, at most 256
// levels deep. Text keeps blanks, carriage returns and control characters
// (plistlib itself refuses control characters); U+0000 and lone surrogates
// are written as U+FFFD.

// Fills `list` from the file at `path`, adding to what it holds (the file's
// values replace those of the same key and kind). Throws std::runtime_error
// when the file is missing, not a regular file, over 1 GiB, unreadable or
// damaged (truncated, not XML, another root, values of other types such as
// <real>, integers beyond 64 bits, too deep). What was read before the
// damage stays in `list`; an entry that the damage may have cut short is
// left out.
ZORFOUNDATION_EXPORT void LoadPropList(const UTF16String& path, PropList& list);
// Writes `list` to `path`, replacing the file atomically: a temporary file
// ".NAME.XXXXXX.tmp" in the same folder (mode 0600), fsync, rename over
// `path`, fsync of the folder. Throws std::runtime_error (a std::system_error
// for system failures) on failure. A failure before the rename leaves the
// previous file whole and removes the temporary file; a failed fsync of the
// folder is reported with the new file already in place.
ZORFOUNDATION_EXPORT void SavePropList(const UTF16String& path, const PropList& list);

}  // namespace utils
}  // namespace proplist

namespace filesupport {

// A file named by its path.
class ZORFOUNDATION_EXPORT File {
 public:
  explicit File(UTF16String path);
  // The path as given.
  const UTF16String& FullPath() const { return path_; }
  // Modification time in nanoseconds since the epoch; 0 when the file cannot
  // be examined.
  int64_t Modified() const;

 private:
  UTF16String path_;
};

}  // namespace filesupport
}  // namespace baltrun

using UTF16String = baltrun::UTF16String;
using UTF8String = baltrun::UTF8String;
