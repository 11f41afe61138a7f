// The streaming reader of the property-list files this library writes.
//
//   1. Input: the file a block at a time, with the unread rest of a block
//      moved to the front before the next is read.
//   2. The reader: elements one by one, each <dict> a level. A level's
//      texts and integers wait in the level until it ends or its first
//      child list begins, so that its list is made with room for them: a
//      record of a cache file takes one block.
//
// What it leaves to the tree reader (see PropListReader.h) it signals by
// throwing NotTaken, which never leaves this file.
#include "foundation/baltrun/PropListReader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/baltrun/PropListBuilder.h"
#include "foundation/baltrun/PropListFormat.h"
#include "foundation/baltrun/Utf.h"

namespace baltrun::proplist::utils {
namespace {

struct NotTaken {};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ---- 1. Input -----------------------------------------------------------------------

// The bytes of a file from the reading position on. Pointers into them stay
// good until the next call of Find, Ensure, SkipBlanks or AtEnd.
class Input {
 public:
  explicit Input(const std::string& path)
      : file_(path), data_(std::make_unique_for_overwrite<char[]>(kBlockBytes)), capacity_(kBlockBytes) {}

  const char* Here() const { return data_.get() + position_; }
  void MoveTo(const char* at) { position_ = static_cast<size_t>(at - data_.get()); }
  size_t Available() const { return end_ - position_; }

  // The next `c` from the position on, read into the buffer if need be.
  // Most are a few bytes on: those are looked for inline.
  const char* Find(char c) {
    const char* end = Here() + std::min<size_t>(Available(), 32);
    for (const char* at = Here(); at != end; ++at) {
      if (*at == c) return at;
    }
    size_t searched = static_cast<size_t>(end - Here());  // bytes known to hold no `c`
    for (;;) {
      const void* found = std::memchr(Here() + searched, c, Available() - searched);
      if (found != nullptr) return static_cast<const char*>(found);
      searched = Available();
      if (!Fill()) throw NotTaken{};
    }
  }

  // The end of a text, the next '<'. `plain` says that the text holds no
  // '&' and no 0 byte; it is false for a long text, which the caller then
  // looks at itself.
  const char* FindTextEnd(bool* plain) {
    const char* end = Here() + std::min<size_t>(Available(), 64);
    bool marked = false;
    for (const char* at = Here(); at != end; ++at) {
      if (*at == '<') {
        *plain = !marked;
        return at;
      }
      marked |= *at == '&' || *at == '\0';
    }
    *plain = false;
    return Find('<');
  }

  // At least `count` bytes from the position on; false at the end of file.
  bool Ensure(size_t count) {
    while (Available() < count) {
      if (!Fill()) return false;
    }
    return true;
  }

  void SkipBlanks() {
    for (;;) {
      while (position_ < end_ && IsBlank(data_[position_])) ++position_;
      if (position_ < end_ || !Fill()) return;
    }
  }

  bool AtEnd() { return Available() == 0 && !Fill(); }

 private:
  static constexpr size_t kBlockBytes = size_t{256} << 10;

  // Reads the next block behind the unread bytes; false when the file has
  // no more.
  bool Fill() {
    if (ended_) return false;
    const size_t unread = Available();
    if (position_ != 0) std::memmove(data_.get(), Here(), unread);
    position_ = 0;
    end_ = unread;
    if (end_ + kBlockBytes / 2 > capacity_) {
      // A value longer than a block: the buffer grows to hold it.
      auto grown = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
      std::memcpy(grown.get(), data_.get(), end_);
      data_ = std::move(grown);
      capacity_ *= 2;
    }
    const size_t wanted = capacity_ - end_;
    const size_t read = file_.Read(data_.get() + end_, wanted);
    ended_ = read < wanted;
    end_ += read;
    return read != 0;
  }

  InputFile file_;
  std::unique_ptr<char[]> data_;
  size_t capacity_;
  size_t position_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
};

// ---- 2. The reader ------------------------------------------------------------------

enum Kind { kText, kInteger, kDict };  // in the order the writer writes them
enum TagName { kKeyTag, kStringTag, kIntegerTag, kDictTag, kDictEndTag };

class Reader {
 public:
  Reader(const std::string& path, PropList& list) : input_(path), root_(list) {}

  void Read() {
    if (!input_.Ensure(kOpening.size()) || std::string_view(input_.Here(), kOpening.size()) != kOpening) {
      throw NotTaken{};
    }
    input_.MoveTo(input_.Here() + kOpening.size());
    Level& root = Open(0);
    root.list = &root_;
    ReadLevels();
    input_.SkipBlanks();
    Expect("</plist>");
    input_.SkipBlanks();
    if (!input_.AtEnd()) throw NotTaken{};
  }

 private:
  // A text or an integer waiting for its list to be made.
  struct Pending {
    size_t key;  // the offset of its key in Level::keys
    Kind kind;
    size_t text, length;  // its units in Level::texts
    int64_t integer;
  };
  struct Level {
    PropList* list;  // null until made
    std::string key;  // its key in the parent list
    std::vector<Pending> pending;
    std::string keys;  // the keys of `pending`, each ended by a 0 byte
    std::u16string texts;
    int lastKind;
    std::string lastKey;
  };

  Level& Open(size_t depth) {
    if (levels_.size() <= depth) levels_.emplace_back();
    Level& level = levels_[depth];
    level.list = nullptr;
    level.pending.clear();
    level.keys.clear();
    level.texts.clear();
    level.lastKind = -1;
    level.lastKey.clear();
    return level;
  }

  // The pairs of each open <dict> up to the root's </dict>.
  void ReadLevels() {
    size_t depth = 0;
    for (;;) {
      Level& level = levels_[depth];
      const TagName tag = Tag();
      if (tag == kDictEndTag) {
        Close(depth);
        if (depth-- == 0) return;
        continue;
      }
      if (tag != kKeyTag) throw NotTaken{};
      // The key is held while the input moves on to its value.
      const std::string_view key = Text("</key>", &keyBytes_);
      if (key.data() != keyBytes_.data()) keyBytes_.assign(key);
      CheckOrder(level, KindOf(Tag()), keyBytes_);
      if (level.lastKind == kDict) {
        if (++depth > static_cast<size_t>(kMaxDepth)) throw NotTaken{};
        Make(depth - 1);
        Open(depth).key = level.lastKey;
      } else if (level.lastKind == kText) {
        const std::string_view text = Text("</string>", &valueBytes_);
        if (units_.size() < text.size()) units_.resize(text.size());
        const char16_t* end = utf::DecodeUTF8(text, units_.data());
        AddText(level, std::u16string_view(units_.data(), static_cast<size_t>(end - units_.data())));
      } else {
        int64_t value = 0;
        if (!ParseInteger(Text("</integer>", &valueBytes_), &value)) throw NotTaken{};
        AddInteger(level, value);
      }
    }
  }

  static Kind KindOf(TagName tag) {
    if (tag == kStringTag) return kText;
    if (tag == kIntegerTag) return kInteger;
    if (tag == kDictTag) return kDict;
    throw NotTaken{};
  }

  // Each kind's keys ascend, and the kinds come in the writer's order. The
  // key moves from `key` to the level.
  static void CheckOrder(Level& level, Kind kind, std::string& key) {
    if (kind < level.lastKind || (kind == level.lastKind && !(level.lastKey < key))) throw NotTaken{};
    level.lastKind = kind;
    level.lastKey.swap(key);
  }

  void AddText(Level& level, std::u16string_view text) {
    if (level.list != nullptr) {
      PropListBuilder::AppendString(*level.list, level.lastKey.c_str(), text);
      return;
    }
    level.pending.push_back({level.keys.size(), kText, level.texts.size(), text.size(), 0});
    level.keys.append(level.lastKey).push_back('\0');
    level.texts.append(text);
  }

  void AddInteger(Level& level, int64_t value) {
    if (level.list != nullptr) {
      PropListBuilder::AppendInteger(*level.list, level.lastKey.c_str(), value);
      return;
    }
    level.pending.push_back({level.keys.size(), kInteger, 0, 0, value});
    level.keys.append(level.lastKey).push_back('\0');
  }

  // Makes the list of the level at `depth` (the parent's is made), with room
  // for what waits in the level, and moves that in.
  void Make(size_t depth) {
    Level& level = levels_[depth];
    if (level.list != nullptr) return;
    level.list = PropListBuilder::AppendChild(*levels_[depth - 1].list, level.key.c_str(),
                                              static_cast<uint32_t>(level.pending.size()));
    for (const Pending& pending : level.pending) {
      const char* key = level.keys.c_str() + pending.key;
      if (pending.kind == kText) {
        PropListBuilder::AppendString(*level.list, key,
                                   std::u16string_view(level.texts).substr(pending.text, pending.length));
      } else {
        PropListBuilder::AppendInteger(*level.list, key, pending.integer);
      }
    }
  }

  // A list's key of two kinds came from a file the writer did not make. A
  // list made before its child lists were read grew as they came: its spare
  // room goes back.
  void Close(size_t depth) {
    if (depth != 0) Make(depth);
    PropList& list = *levels_[depth].list;
    if (KeyOfTwoKinds(list) != nullptr) throw NotTaken{};
    if (!list.Children().empty()) PropListBuilder::ShrinkToFit(list);
  }

  // The next tag, blanks before it skipped.
  TagName Tag() {
    input_.SkipBlanks();
    if (!input_.Ensure(1) || *input_.Here() != '<') throw NotTaken{};
    const char* close = input_.Find('>');
    const char* name = input_.Here() + 1;
    input_.MoveTo(close + 1);
    return NameOf(std::string_view(name, static_cast<size_t>(close - name)));
  }

  static TagName NameOf(std::string_view name) {
    switch (name.size()) {
      case 3:
        if (name == "key") return kKeyTag;
        break;
      case 4:
        if (name == "dict") return kDictTag;
        break;
      case 5:
        if (name == "/dict") return kDictEndTag;
        break;
      case 6:
        if (name == "string") return kStringTag;
        break;
      case 7:
        if (name == "integer") return kIntegerTag;
        break;
    }
    throw NotTaken{};
  }

  void Expect(std::string_view literal) {
    if (!input_.Ensure(literal.size()) || std::string_view(input_.Here(), literal.size()) != literal) {
      throw NotTaken{};
    }
    input_.MoveTo(input_.Here() + literal.size());
  }

  // The text up to `closing`, which follows it, with its references
  // resolved; kept in `bytes` when it had any, else in the input (good
  // until the input moves on).
  template <size_t N>
  std::string_view Text(const char (&closing)[N], std::string* bytes) {
    constexpr size_t kClosingSize = N - 1;
    bool plain = false;
    const size_t length = static_cast<size_t>(input_.FindTextEnd(&plain) - input_.Here());
    if (!input_.Ensure(length + kClosingSize) ||
        std::memcmp(input_.Here() + length, closing, kClosingSize) != 0) {
      throw NotTaken{};
    }
    const std::string_view raw(input_.Here(), length);
    input_.MoveTo(input_.Here() + length + kClosingSize);
    if (plain) return raw;
    bool references = false;
    for (const char c : raw) {
      if (c == '\0') throw NotTaken{};
      references |= c == '&';
    }
    if (!references) return raw;
    bytes->clear();
    for (size_t at = 0; at < raw.size();) {
      const size_t amp = raw.find('&', at);
      bytes->append(raw.substr(at, amp - at));
      if (amp == std::string_view::npos) break;
      at = amp + Reference(raw.substr(amp), bytes);
    }
    return *bytes;
  }

  // Resolves the reference at the start of `text` into `bytes` and returns
  // its length: the five names, and the decimal references of ASCII that
  // the writer makes (&#13;, &#01;).
  static size_t Reference(std::string_view text, std::string* bytes) {
    static constexpr struct {
      std::string_view name;
      char c;
    } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& named : kNamed) {
      if (text.substr(0, named.name.size()) == named.name) {
        bytes->push_back(named.c);
        return named.name.size();
      }
    }
    unsigned value = 0;
    size_t at = 2;
    if (text.substr(0, 2) != "&#") throw NotTaken{};
    for (; at < text.size() && at < 6 && text[at] >= '0' && text[at] <= '9'; ++at) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
    }
    if (at == 2 || at == text.size() || text[at] != ';' || value == 0 || value > 127) throw NotTaken{};
    bytes->push_back(static_cast<char>(value));
    return at + 1;
  }

  Input input_;
  PropList& root_;
  std::deque<Level> levels_;  // the <dict> open at each depth (kept in place)
  std::string keyBytes_, valueBytes_;  // a key's and a value's text with references resolved
  std::u16string units_;  // a text value in UTF-16
};

}  // namespace

bool ReadWrittenFile(const std::string& path, PropList& list) {
  Reader reader(path, list);
  try {
    reader.Read();
    return true;
  } catch (const NotTaken&) {
    list.Clear();
    return false;
  } catch (...) {
    list.Clear();
    throw;
  }
}

}  // namespace baltrun::proplist::utils
