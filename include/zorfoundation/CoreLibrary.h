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
#include <cstddef>
#include <locale>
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

// A key as a list's views show it: its text, ended by a 0 byte.
class KeyText : public std::string_view {
 public:
  explicit KeyText(const char* text) : std::string_view(text) {}
  const char* c_str() const { return data(); }
};

class PropList;

// A child list as a list's views show it, observed like a pointer.
class ChildList {
 public:
  explicit ChildList(PropList* list) : list_(list) {}
  PropList* get() const { return list_; }
  PropList& operator*() const { return *list_; }
  PropList* operator->() const { return list_; }

 private:
  PropList* list_;
};

// A tree of named values: text, 64-bit integers and child lists, each keyed
// by 8-bit text. Keys of different kinds live side by side in memory (a file
// holds one value per key: SavePropList refuses such a list). A null key names
// nothing: Get/Find answer absent, Set does nothing, CreateChild gives null.
// Not thread-safe, and the lists of one tree share their keys: callers that
// share any list of a tree lock around the whole tree (reading alone is
// safe from any number of threads).
//
// Layout: one flat array per list, the texts, then the integers, then the
// children, each kind sorted by key, so that a lookup is a binary search and
// a list in key order costs one block. Its spare room sits where the last
// insertion happened, so that insertions in ascending order, at the end or
// walking through the list, move each entry at most once. The keys of texts
// and integers are kept once per tree; a child list, its key and its first
// entries share one block; a text of up to three units lives in its entry. A
// child stays at its address for as long as its list holds it.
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

  // Read-only views for walking a list in key order (for example when saving
  // it): ranges of items with `first` the key and `second` the value, as
  // `for (const auto& [key, text] : list.Strings())`. An iterator stands for
  // a position: after an insertion it names what is now at its position,
  // which is the inserted entry when it went just before what it named.
  // Removing entries (Clear) or destroying the list ends the views. An
  // item's text is read in place: a change of the list (a Set or a
  // CreateChild) may move it, so copy it first to keep it across one.
  template <class Value>
  struct Item {
    KeyText first;
    Value second;
  };
  template <class Value>
  class View;
  View<std::u16string_view> Strings() const;
  View<int64_t> Integers() const;
  View<ChildList> Children() const;

  // Removes every value and child.
  void Clear();

  // True when both lists hold the same keys and values and equal children.
  bool operator==(const PropList& other) const;

 private:
  friend class PropListBuilder;
  class KeyPool;
  struct Text;
  struct Entry {
    const char* key;
    union {
      Text* text;
      int64_t integer;
      PropList* child;
    };
  };
  enum Kind { kText, kInteger, kChild };

  // Entry `index` in key order, the spare room skipped.
  uint32_t Physical(uint32_t index) const { return index < gap_ ? index : index + capacity_ - size_; }
  const Entry& At(uint32_t index) const { return entries_[Physical(index)]; }
  Entry& At(uint32_t index) { return entries_[Physical(index)]; }
  // The item of an entry of the kind that the null pointer's type names.
  static Item<std::u16string_view> ItemOf(const Entry& entry, std::u16string_view*);
  static Item<int64_t> ItemOf(const Entry& entry, int64_t*) { return {KeyText(entry.key), entry.integer}; }
  static Item<ChildList> ItemOf(const Entry& entry, ChildList*) {
    return {KeyText(entry.key), ChildList(entry.child)};
  }

  uint32_t Begin(Kind kind) const;
  uint32_t End(Kind kind) const;
  // The position of `key` among the entries of `kind`, or where it belongs.
  uint32_t Find(Kind kind, const char* key, bool* found) const;
  void MoveGap(uint32_t position);
  void Grow(uint32_t capacity);
  void MakeRoom();
  Entry& Insert(Kind kind, uint32_t position);
  void Reserve(uint32_t more);
  KeyPool& Keys();
  void SetText(const char* key, std::u16string_view value);
  PropList* CreateChild(const char* key, uint32_t capacity);
  static PropList* NewChild(KeyPool* keys, const char* key, uint32_t capacity);
  static const char* KeyOf(const PropList* child, uint32_t capacity);
  static void DeleteChild(PropList* child);
  void ReleaseEntries();
  bool InlineEntries() const { return (flags_ & kInline) != 0; }

  static constexpr uint32_t kInline = 1;  // entries_ lies in this child's own block
  static constexpr uint32_t kOwnsKeys = 2;  // keys_ belongs to this list, the root

  Entry* entries_ = nullptr;
  KeyPool* keys_ = nullptr;  // shared by the whole tree
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  uint32_t gap_ = 0;  // the position of the spare room
  uint32_t texts_ = 0;
  uint32_t integers_ = 0;
  uint32_t flags_ = 0;
};

template <class Value>
class PropList::View {
 public:
  class iterator {
   public:
    using difference_type = std::ptrdiff_t;
    using value_type = Item<Value>;
    iterator() = default;
    iterator(const PropList* list, uint32_t position) : list_(list), position_(position) {}
    Item<Value> operator*() const {
      return PropList::ItemOf(list_->At(position_), static_cast<Value*>(nullptr));
    }
    // The item itself, held for the length of the expression.
    struct Arrow {
      Item<Value> item;
      const Item<Value>* operator->() const { return &item; }
    };
    Arrow operator->() const { return {**this}; }
    iterator& operator++() {
      ++position_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++position_;
      return before;
    }
    bool operator==(const iterator& other) const { return position_ == other.position_; }

   private:
    const PropList* list_ = nullptr;
    uint32_t position_ = 0;
  };

  View(const PropList* list, uint32_t begin, uint32_t end) : list_(list), begin_(begin), end_(end) {}
  iterator begin() const { return {list_, begin_}; }
  iterator end() const { return {list_, end_}; }
  size_t size() const { return end_ - begin_; }
  bool empty() const { return begin_ == end_; }

 private:
  const PropList* list_;
  uint32_t begin_;
  uint32_t end_;
};

inline PropList::View<std::u16string_view> PropList::Strings() const { return {this, Begin(kText), End(kText)}; }
inline PropList::View<int64_t> PropList::Integers() const { return {this, Begin(kInteger), End(kInteger)}; }
inline PropList::View<ChildList> PropList::Children() const { return {this, Begin(kChild), End(kChild)}; }

namespace utils {

// The files are XML property lists, version 1.0, as Python's plistlib reads
// and writes them: a root <dict>, <key> then <string> for text (UTF-8),
// <integer> for 64-bit values, a nested <dict> for a child list, at most 256
// levels deep. Text and keys keep blanks, carriage returns (written as the
// reference &#13;, which XML readers keep, where a raw one would become a
// line feed) and control characters (plistlib itself refuses control
// characters); U+0000 and lone surrogates are written as U+FFFD.
//
// A dictionary holds each key once, and so does a file:
//   - a list with a key of two kinds (SetString("a") and SetInt64("a"), or a
//     text and a child list of one key) is not saved: SavePropList throws,
//     and the previous file stays;
//   - a key that one <dict> of a file holds more than once keeps its last
//     value, of whatever kind, as plistlib reads it; the earlier ones are
//     not read.
// An <integer> is decimal, optionally signed and surrounded by blanks, from
// -9223372036854775808 to 9223372036854775807 (the range of int64_t); any
// other, 9223372036854775808 to 18446744073709551615 included (which plistlib
// writes for large unsigned values), is damage. A document that declares
// entities (<!ENTITY in its document type) is refused as damaged, as plistlib
// refuses it.

// Fills `list` from the file at `path`, adding to what it holds (the file's
// values replace those of the same key and kind). Throws std::runtime_error
// when the file is missing, not a regular file, over 1 GiB, unreadable or
// damaged (truncated, not XML, another root, values of other types such as
// <real>, integers outside int64_t, entities declared, too deep). What was
// read before the damage stays in `list`; an entry that the damage may have
// cut short is left out. A file as SavePropList writes it, loaded into an
// empty list, is read a block at a time: beside the list, the load holds
// 256 KiB, or twice the longest value; other files are read whole and parsed.
ZORFOUNDATION_EXPORT void LoadPropList(const UTF16String& path, PropList& list);
// Writes `list` to `path`, replacing the file atomically: a temporary file
// ".NAME.XXXXXX.tmp" in the same folder (mode 0600), fsync, rename over
// `path`, fsync of the folder. Throws std::runtime_error (a std::system_error
// for system failures) on failure. A failure before the rename leaves the
// previous file whole and removes the temporary file; a failed fsync of the
// folder is reported with the new file already in place. A list that would
// not load again as it is (a key of two kinds, nested too deeply, or a file
// over 1 GiB) fails the same way. The file is written as it is made: beside
// the list, a save holds one entry of the root list as XML and 1 MiB of
// bytes at a time.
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
