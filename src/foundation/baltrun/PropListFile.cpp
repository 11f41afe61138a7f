// baltrun property-list files: XML property lists, version 1.0, as Python's
// plistlib reads and writes them, parsed and written with pugixml.
//
//   1. The format: parse and print options, entities, one value per key.
//   2. Loading: the file's bytes through the system-call table, the parsed
//      tree walked into a PropList. A file this library wrote, loaded into
//      an empty list, is read by the streaming reader instead
//      (PropListReader.h), which builds the same list without the tree.
//   3. Saving: each entry of the root list into a small tree, printed into
//      a buffer, and the bytes onto disk through a temporary file that
//      replaces the old one.
//   4. What the readers and the writer share (PropListFormat.h).
//
// A file is laid out like this (text as <string>, 64-bit values as
// <integer>, child lists as nested <dict>):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
//   <plist version="1.0">
//   	<dict>
//   		<key>Name</key>
//   		<string>clip</string>
//   		<key>Files</key>
//   		<dict>
//   			<key>Count</key>
//   			<integer>3</integer>
//   		</dict>
//   	</dict>
//   </plist>
#include <zorfoundation/CoreLibrary.h>

#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/baltrun/PropListBuilder.h"
#include "foundation/baltrun/PropListFileInternal.h"
#include "foundation/baltrun/PropListFormat.h"
#include "foundation/baltrun/PropListReader.h"
#include "foundation/baltrun/Utf.h"
#include "foundation/os/SystemCalls.h"

namespace baltrun::proplist::utils {
namespace {

namespace os = ZORFoundation::os;

// ---- 1. The format ------------------------------------------------------------

// One element a line, indented by tabs; an empty <dict> as "<dict></dict>".
constexpr unsigned kPrintOptions = pugi::format_indent | pugi::format_no_empty_element_tags;

// A value's whitespace-only text and its raw carriage returns are kept as
// written (pugixml would drop the one and turn the other into line feeds):
// files saved before carriage returns were written as references hold them
// raw. An element's text is kept in the element itself (pugixml's embedded
// PCDATA), which halves the nodes of a property list and the walk through
// them; text in more parts (CDATA) follows as child nodes. The document type
// is kept for the entity check.
constexpr unsigned kParseOptions =
    (pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata |
     pugi::parse_doctype) &
    ~pugi::parse_eol;

// Entities are refused, as plistlib and expat refuse them: a file's text
// means what it says to every reader. `doctype` is a document type's text
// after "<!DOCTYPE".
bool DeclaresEntities(std::string_view doctype) { return doctype.find("<!ENTITY") != std::string_view::npos; }

// U+0000 cannot be written in XML; it is stored as U+FFFD, as are lone
// surrogates by the conversion itself.
std::string ToFileText(std::u16string_view text) {
  std::string bytes = utility::UTF16to8(text);
  for (size_t nul = bytes.find('\0'); nul != std::string::npos; nul = bytes.find('\0', nul)) {
    bytes.replace(nul, 1, "\xEF\xBF\xBD");
  }
  return bytes;
}

// ---- 2. Loading -----------------------------------------------------------------

// A key that one <dict> of a file holds more than once keeps its last value,
// whatever its kind, as plistlib reads it: the earlier pairs are superseded.
// Files this library writes hold each kind in ascending key order, which is
// checked in one pass, and then only keys of different kinds can match;
// other files fall back to a table.
class DuplicateKeys {
 public:
  // Calls mark(i) for each of the `count` pairs of a <dict> that a later
  // pair supersedes; pair i has the key keyAt(i) and the kind kindAt(i)
  // (0, 1 or 2).
  template <class KeyAt, class KindAt, class Mark>
  void Find(size_t count, KeyAt keyAt, KindAt kindAt, Mark mark) {
    if (count < 2) return;
    for (auto& run : runs_) run.clear();
    bool sorted = true;
    for (size_t i = 0; i < count && sorted; ++i) {
      std::vector<size_t>& run = runs_[kindAt(i)];
      sorted = run.empty() || keyAt(run.back()) < keyAt(i);
      run.push_back(i);
    }
    if (sorted) {
      MergeRuns(keyAt, mark);
    } else {
      lastOf_.clear();
      for (size_t i = 0; i < count; ++i) lastOf_[keyAt(i)] = i;
      for (size_t i = 0; i < count; ++i) {
        if (lastOf_[keyAt(i)] != i) mark(i);
      }
    }
  }

 private:
  // Each key of a run is looked for in the runs that are at least as long:
  // of two pairs with one key, the earlier is superseded.
  template <class KeyAt, class Mark>
  void MergeRuns(KeyAt keyAt, Mark mark) {
    const auto before = [&](size_t position, std::string_view key) { return keyAt(position) < key; };
    for (int mine = 0; mine < 3; ++mine) {
      for (int other = 0; other < 3; ++other) {
        const size_t mineSize = runs_[mine].size(), otherSize = runs_[other].size();
        if (other == mine || otherSize < mineSize || (otherSize == mineSize && other < mine)) continue;
        for (const size_t position : runs_[mine]) {
          const std::string_view key = keyAt(position);
          const auto found =
              std::lower_bound(runs_[other].begin(), runs_[other].end(), key, before);
          if (found != runs_[other].end() && keyAt(*found) == key) mark(std::min(position, *found));
        }
      }
    }
  }

  std::vector<size_t> runs_[3];  // the positions of each kind's pairs
  std::unordered_map<std::string_view, size_t> lastOf_;
};

// A file's bytes, read into a buffer that was not cleared first.
struct FileBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
};

FileBytes ReadFileBytes(const std::string& path) {
  InputFile file(path);
  // Read until the end of file, whatever size fstat reported.
  size_t capacity = file.StatedSize() + 4096;
  FileBytes bytes{std::make_unique_for_overwrite<char[]>(capacity)};
  for (;;) {
    bytes.size += file.Read(bytes.data.get() + bytes.size, capacity - bytes.size);
    if (bytes.size < capacity) break;
    auto grown = std::make_unique_for_overwrite<char[]>(capacity * 2);
    std::memcpy(grown.get(), bytes.data.get(), bytes.size);
    bytes.data = std::move(grown);
    capacity *= 2;
  }
  return bytes;
}

// Walks a parsed tree into a PropList. When the parse stopped early, the
// elements still open at that point may have been cut short: they are the
// last element of each open <dict>, so such a last entry is left out unless
// it is a <dict>, whose own complete entries are kept.
//
// Each <dict>'s key-value pairs are gathered before its list is made, so
// that the list is made with room for all of them; damage found while
// gathering is reported once the pairs before it are in the list.
class TreeReader {
 public:
  TreeReader(const std::string& path, bool truncated) : path_(path), truncated_(truncated) {}

  void ReadDocument(const pugi::xml_document& document, PropList& list) {
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
      if (node.type() == pugi::node_doctype && DeclaresEntities(node.value())) {
        ThrowDamaged(path_, "the document declares entities");
      }
    }
    pugi::xml_node plist = document.document_element();
    if (plist.type() == pugi::node_null) {
      if (truncated_) return;
      ThrowDamaged(path_, "no root element");
    }
    if (!IsNamed(plist, "plist")) ThrowDamaged(path_, "the root is not <plist>");
    pugi::xml_node dict = FirstElement(plist);
    if (dict.type() == pugi::node_null) {
      if (truncated_) return;
      ThrowDamaged(path_, "<plist> holds no <dict>");
    }
    if (!IsNamed(dict, "dict")) ThrowDamaged(path_, "<plist> holds no <dict>");
    bool open = truncated_ && IsLast(dict);
    if (!open && !IsLast(dict)) ThrowDamaged(path_, "<plist> holds more than one value");
    ReadDict(dict, &list, nullptr, nullptr, 0, open);
  }

 private:
  enum Kind { kString, kInteger, kDict };
  struct Pair {
    std::string_view key;  // ended by a 0 byte
    pugi::xml_node value;
    Kind kind;
    bool isLast;  // no element follows the value
    bool superseded = false;  // a later pair has the same key
  };
  // The pairs of the <dict> being read at one depth, and the texts of its
  // keys that came in several parts.
  struct Level {
    std::vector<Pair> pairs;
    std::deque<std::string> assembledKeys;
  };

  // Reads `dict` into `list`, or, when `list` is null, into the child of
  // `parent` named `key`, made with room for the pairs of `dict`. `open`:
  // the parse stopped inside this <dict>.
  void ReadDict(pugi::xml_node dict, PropList* list, PropList* parent, const char* key, int depth,
                bool open) {
    if (depth > kMaxDepth) ThrowDamaged(path_, "child lists nested too deeply");
    if (levels_.size() <= static_cast<size_t>(depth)) levels_.emplace_back();
    Level& level = levels_[depth];
    std::vector<Pair>& pairs = level.pairs;
    std::exception_ptr damage;
    try {
      GatherPairs(dict, open, level);
    } catch (const std::runtime_error&) {
      damage = std::current_exception();
    }
    duplicates_.Find(
        pairs.size(), [&](size_t i) { return pairs[i].key; }, [&](size_t i) { return pairs[i].kind; },
        [&](size_t i) { pairs[i].superseded = true; });
    if (list == nullptr) {
      list = PropListBuilder::CreateChild(*parent, key, static_cast<uint32_t>(pairs.size()));
    } else {
      PropListBuilder::Reserve(*list, static_cast<uint32_t>(pairs.size()));
    }
    for (const Pair& pair : pairs) {
      if (pair.superseded) continue;
      const char* name = pair.key.data();
      if (pair.kind == kDict) {
        ReadDict(pair.value, nullptr, list, name, depth + 1, open && pair.isLast);
      } else {
        ReadValue(pair, name, *list);
      }
    }
    if (damage) std::rethrow_exception(damage);
  }

  // The key-value pairs of `dict`, up to the first damage, which throws.
  void GatherPairs(pugi::xml_node dict, bool open, Level& level) const {
    level.pairs.clear();
    level.assembledKeys.clear();
    for (pugi::xml_node key = FirstElement(dict); key.type() != pugi::node_null;) {
      if (!IsNamed(key, "key")) {
        ThrowDamaged(path_, std::string("<") + key.name() + "> where a <key> belongs");
      }
      const pugi::xml_node value = NextElement(key.next_sibling());
      if (value.type() == pugi::node_null) {
        if (open) return;
        ThrowDamaged(path_, "a <key> without a value");
      }
      const pugi::xml_node next = NextElement(value.next_sibling());
      const bool isLast = next.type() == pugi::node_null;
      const Kind kind = IsNamed(value, "dict")     ? kDict
                        : IsNamed(value, "string") ? kString
                                                   : kInteger;
      if (open && isLast && kind != kDict) return;  // possibly cut short
      if (kind == kInteger && !IsNamed(value, "integer")) {
        ThrowDamaged(path_, std::string("unsupported value <") + value.name() + ">");
      }
      level.pairs.push_back({KeyOf(key, level), value, kind, isLast});
      key = next;
    }
  }

  // The text of a <key>, kept in the document or, when it came in several
  // parts, in `level`.
  std::string_view KeyOf(pugi::xml_node key, Level& level) const {
    if (key.first_child().type() == pugi::node_null) return key.value();
    std::string text;
    return level.assembledKeys.emplace_back(Text(key, &text));
  }

  void ReadValue(const Pair& pair, const char* key, PropList& list) {
    const pugi::xml_node value = pair.value;
    if (pair.kind == kString) {
      const std::string_view text = Text(value, &valueScratch_);
      if (units_.size() < text.size()) units_.resize(text.size());
      const char16_t* end = utf::DecodeUTF8(text, units_.data());
      PropListBuilder::SetString(list, key, std::u16string_view(units_.data(), end - units_.data()));
    } else {
      list.SetInt64(key, Integer(value));
    }
  }

  // The first element from `node` on, skipping blanks, comments and
  // processing instructions; other text is damage.
  pugi::xml_node NextElement(pugi::xml_node node) const {
    for (;; node = node.next_sibling()) {
      switch (node.type()) {
        case pugi::node_null:
        case pugi::node_element:
          return node;
        case pugi::node_pcdata:
          if (!IsBlank(node.value())) ThrowDamaged(path_, "text outside a value");
          break;
        case pugi::node_cdata:
          ThrowDamaged(path_, "text outside a value");
        default:
          break;
      }
    }
  }

  // The first element inside `parent`; its own text, kept in the element,
  // must be blank.
  pugi::xml_node FirstElement(pugi::xml_node parent) const {
    if (!IsBlank(parent.value())) ThrowDamaged(path_, "text outside a value");
    return NextElement(parent.first_child());
  }

  bool IsLast(pugi::xml_node element) const {
    return NextElement(element.next_sibling()).type() == pugi::node_null;
  }

  static bool IsBlank(const char* text) { return *text == '\0' || text[std::strspn(text, " \t\r\n")] == '\0'; }

  // The element's name is `name`, compared inline (the walk asks this of
  // every element), byte by byte up to the first difference so that a
  // shorter name is not read past its end.
  template <size_t N>
  static bool IsNamed(pugi::xml_node element, const char (&name)[N]) {
    const char* actual = element.name();
    for (size_t i = 0; i < N; ++i) {
      if (actual[i] != name[i]) return false;
    }
    return true;
  }

  // The text of a <key>, <string> or <integer>, ended by a 0 byte: the text
  // kept in the element, then that of its text and CDATA parts.
  const char* Text(pugi::xml_node element, std::string* scratch) const {
    pugi::xml_node part = element.first_child();
    if (part.type() == pugi::node_null) return element.value();
    scratch->assign(element.value());
    for (; part.type() != pugi::node_null; part = part.next_sibling()) {
      if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) {
        scratch->append(part.value());
      } else if (part.type() == pugi::node_element) {
        ThrowDamaged(path_, std::string("an element inside <") + element.name() + ">");
      }
    }
    return scratch->c_str();
  }

  int64_t Integer(pugi::xml_node element) {
    const std::string_view text = Text(element, &valueScratch_);
    int64_t value = 0;
    if (!ParseInteger(text, &value)) {
      ThrowDamaged(path_, "<integer> is not a 64-bit decimal: " + std::string(text.substr(0, 40)));
    }
    return value;
  }

  const std::string& path_;
  const bool truncated_;
  std::deque<Level> levels_;  // the <dict> being read at each depth (kept in place)
  DuplicateKeys duplicates_;
  std::string valueScratch_;  // a value assembled from several parts
  std::u16string units_;      // a text value in UTF-16
};

// ---- 3. Saving ---------------------------------------------------------------------
//
// A save streams: the frame of the document is written once, and each entry
// of the root list (a record of a cache file, say) is built as a small tree,
// printed by pugixml two levels deep and dropped, so that a save holds one
// entry's tree and 1 MiB of bytes at a time, whatever the size of the list.

// pugixml answers a failed allocation with a null node or false, which would
// leave the entry out of the file unnoticed: the save fails instead.
pugi::xml_node Made(pugi::xml_node node) {
  if (!node) throw std::bad_alloc();
  return node;
}

pugi::xml_node AppendChild(pugi::xml_node parent, const char* name) {
  return Made(parent.append_child(name));
}

void AppendElement(pugi::xml_node parent, const char* name, std::string_view text) {
  pugi::xml_node element = AppendChild(parent, name);
  if (!text.empty() &&
      !Made(element.append_child(pugi::node_pcdata)).set_value(text.data(), text.size())) {
    throw std::bad_alloc();
  }
}

struct NothingAfterEach {
  void operator()() const {}
};

// Appends each entry of `list` (`depth` levels below the root list) to
// `parent` as a <key> and its value, and calls `afterEach()` after each.
template <class AfterEach>
void AppendEntries(pugi::xml_node parent, const PropList& list, int depth, AfterEach afterEach) {
  if (depth > kMaxDepth) throw std::runtime_error("property list: child lists nested too deeply");
  // A dictionary holds a key once: one of the two values would be lost.
  if (const char* key = KeyOfTwoKinds(list)) {
    throw std::runtime_error("property list: the key \"" + std::string(key).substr(0, 40) +
                             "\" holds values of two kinds");
  }
  for (const auto& [key, text] : list.Strings()) {
    AppendElement(parent, "key", key);
    AppendElement(parent, "string", ToFileText(text));
    afterEach();
  }
  for (const auto& [key, value] : list.Integers()) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    AppendElement(parent, "key", key);
    AppendElement(parent, "integer", std::string_view(digits, static_cast<size_t>(end - digits)));
    afterEach();
  }
  for (const auto& [key, child] : list.Children()) {
    AppendElement(parent, "key", key);
    AppendEntries(AppendChild(parent, "dict"), *child, depth + 1, NothingAfterEach{});
    afterEach();
  }
}

[[noreturn]] void ThrowSaveFailure(int error, const std::string& path) {
  ThrowSystemError(error, "cannot save property list", path);
}

// A temporary file beside `path`, named ".NAME.XXXXXX.tmp", that replaces
// `path` when asked to and is removed again otherwise. Until then `path` is
// untouched.
class ReplacementFile {
 public:
  explicit ReplacementFile(const std::string& path) : path_(path) {
    const size_t slash = path.rfind('/');
    folder_ = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) ThrowSystemError(EINVAL, "not a file name:", path);
    temporary_ = (slash == std::string::npos ? "" : folder_) + "." + name + ".XXXXXX.tmp";
    fd_ = os::SystemCalls().mkstemps(temporary_.data(), 4);
    if (fd_ < 0) ThrowSystemError(errno, "cannot create a temporary file for", path);
  }
  ~ReplacementFile() {
    if (fd_ >= 0) os::CloseFile(fd_);
    if (!renamed_) os::SystemCalls().unlink(temporary_.c_str());
  }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  int Descriptor() const { return fd_; }

  // Syncs the file, closes it, renames it over `path` and syncs the folder
  // (the syncs only when `durability` asks for them). Throws when a step
  // fails; before the rename, `path` is then as it was.
  void Replace(Durability durability) {
    const bool synced = durability == Durability::kSynced;
    if (synced && !os::SyncFile(fd_)) ThrowSaveError(errno);
    const int fd = std::exchange(fd_, -1);
    if (os::CloseFile(fd) != 0) ThrowSaveError(errno);
    if (os::SystemCalls().rename(temporary_.c_str(), path_.c_str()) != 0) ThrowSaveError(errno);
    renamed_ = true;
    // The new file is in place; without this the rename may not survive a crash.
    if (synced && !os::SyncFolder(folder_.c_str())) {
      ThrowSystemError(errno, "cannot sync the folder of", path_);
    }
  }

  // Throws the failure of a step of the save, `error` its errno.
  [[noreturn]] void ThrowSaveError(int error) const { ThrowSaveFailure(error, path_); }

 private:
  const std::string& path_;
  std::string folder_;
  std::string temporary_;
  int fd_ = -1;
  bool renamed_ = false;
};

// The file's bytes on their way to a descriptor, through a buffer of 1 MiB.
// pugixml's printing cannot be interrupted, so the writer itself never
// throws: it stops at a failed write, or at more bytes than the loader
// accepts (a file it would refuse would never load again), and the save
// learns of it from ThrowIfStopped.
class FileWriter final : public pugi::xml_writer {
 public:
  // Writes to `fd`, the file of `path` (named in errors).
  FileWriter(int fd, const std::string& path)
      : fd_(fd), path_(path), buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {}

  // pugixml writes a carriage return of a text as the byte itself, which
  // every XML reader turns into a line feed: it goes out as a character
  // reference instead. pugixml's own output holds no other carriage return.
  void write(const void* data, size_t size) override {
    std::string_view bytes(static_cast<const char*>(data), size);
    for (size_t cr; (cr = bytes.find('\r')) != std::string_view::npos; bytes.remove_prefix(cr + 1)) {
      Append(bytes.substr(0, cr));
      Append("&#13;");
    }
    Append(bytes);
  }

  void Write(std::string_view text) { write(text.data(), text.size()); }

  // Writes what the buffer holds; false (and stopped) when the write fails.
  bool Flush() {
    if (stopped_) return false;
    if (!os::WriteAll(fd_, buffer_.get(), used_)) {
      error_ = errno;
      stopped_ = true;
      return false;
    }
    used_ = 0;
    return true;
  }

  // Throws when the writer has stopped.
  void ThrowIfStopped() const {
    if (!stopped_) return;
    if (error_ != 0) ThrowSaveFailure(error_, path_);
    throw std::runtime_error("property list: larger than the 1 GiB a file may hold");
  }

 private:
  static constexpr size_t kBufferBytes = size_t{1} << 20;

  void Append(std::string_view text) {
    if (stopped_) return;
    written_ += text.size();
    if (written_ > kMaxFileBytes) {
      stopped_ = true;
      return;
    }
    const char* bytes = text.data();
    size_t size = text.size();
    while (size > 0) {
      if (used_ == kBufferBytes && !Flush()) return;
      const size_t part = std::min(size, kBufferBytes - used_);
      std::memcpy(buffer_.get() + used_, bytes, part);
      used_ += part;
      bytes += part;
      size -= part;
    }
  }

  int fd_;
  const std::string& path_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  bool stopped_ = false;
  int error_ = 0;  // the errno of the failed write; 0 while none failed
};

// Writes the file of `list` as pugixml lays out the whole document:
//
//   <?xml ...?>, <!DOCTYPE ...>, <plist version="1.0">, then the root list
//   as "\t<dict></dict>" when empty, else "\t<dict>", its entries two levels
//   deep on lines of their own, "\t</dict>", and at last "</plist>".
void WriteFile(FileWriter& out, const PropList& list) {
  out.Write(kOpening);
  if (!list.Strings().empty() || !list.Integers().empty() || !list.Children().empty()) {
    out.Write("\n");
    pugi::xml_document entry;
    AppendEntries(entry, list, 0, [&] {
      for (pugi::xml_node node : entry.children()) {
        node.print(out, "\t", kPrintOptions, pugi::encoding_utf8, 2);
      }
      entry.remove_children();
      out.ThrowIfStopped();
    });
    out.Write("\t");
  }
  out.Write(kClosing);
  out.Flush();
  out.ThrowIfStopped();
}

}  // namespace

// ---- 4. Shared ---------------------------------------------------------------------

// Each kind is in ascending key order, so two kinds are walked side by side.
const char* KeyOfTwoKinds(const PropList& list) {
  const auto shared = [](const auto& mine, const auto& other) -> const char* {
    auto theirs = other.begin();
    for (auto item = mine.begin(); item != mine.end() && theirs != other.end(); ++item) {
      while (theirs != other.end() && theirs->first < item->first) ++theirs;
      if (theirs != other.end() && theirs->first == item->first) return item->first.c_str();
    }
    return nullptr;
  };
  const char* key = shared(list.Strings(), list.Integers());
  if (key == nullptr) key = shared(list.Strings(), list.Children());
  if (key == nullptr) key = shared(list.Integers(), list.Children());
  return key;
}

namespace {

// The value of the eight decimal digits at `p` (the first the most
// significant); false when one is not a digit.
bool EightDigits(const char* p, uint64_t* value) {
  uint64_t bytes = 0;
  std::memcpy(&bytes, p, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  const uint64_t digits = bytes - 0x3030303030303030;
  // A byte below '0' borrows and sets its top bit; one above '9' does so
  // once 0x76 is added.
  if (((bytes | digits | (digits + 0x7676767676767676)) & 0x8080808080808080) != 0) return false;
  uint64_t v = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FF;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
  *value = (v * 10000 + (v >> 32)) & 0xFFFFFFFF;
  return true;
}

}  // namespace

bool ParseInteger(std::string_view text, int64_t* value) {
  // What the writer writes: up to 19 digits after an optional "-", which a
  // uint64_t holds without overflow, taken eight at a time where it can.
  const bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = text.substr(negative ? 1 : 0);
  if (!digits.empty() && digits.size() <= 19) {
    uint64_t magnitude = 0;
    bool plain = true;
    for (; digits.size() >= 8 && plain; digits.remove_prefix(8)) {
      uint64_t eight = 0;
      plain = EightDigits(digits.data(), &eight);
      magnitude = magnitude * 100000000 + eight;
    }
    for (const char c : digits) {
      plain = plain && c >= '0' && c <= '9';
      magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    }
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (plain && magnitude <= limit) {
      *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
      return true;
    }
  }
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

[[noreturn]] void ThrowDamaged(const std::string& path, const std::string& what) {
  throw std::runtime_error("damaged property list " + path + ": " + what);
}

[[noreturn]] void ThrowSystemError(int error, const char* what, const std::string& path) {
  throw std::system_error(error, std::generic_category(), std::string(what) + " " + path);
}

InputFile::InputFile(const std::string& path) : path_(path) {
  // O_NONBLOCK: a path naming a FIFO must not hang the open.
  fd_ = os::OpenFile(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd_ < 0) ThrowSystemError(errno, "cannot open property list", path);
  struct stat info {};
  int error = 0;
  if (os::SystemCalls().fstat(fd_, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  } else if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
    error = EFBIG;
  }
  if (error != 0) {
    os::CloseFile(fd_);
    ThrowSystemError(error,
                     error == EINVAL  ? "not a regular file:"
                     : error == EFBIG ? "property list too large:"
                                      : "cannot examine",
                     path);
  }
  statedSize_ = static_cast<size_t>(info.st_size);
}

InputFile::~InputFile() { os::CloseFile(fd_); }

size_t InputFile::Read(char* buffer, size_t count) {
  const ssize_t n = os::ReadAll(fd_, buffer, count);
  if (n < 0) ThrowSystemError(errno, "cannot read property list", path_);
  read_ += static_cast<size_t>(n);
  if (read_ > kMaxFileBytes) ThrowSystemError(EFBIG, "property list too large:", path_);
  return static_cast<size_t>(n);
}

void LoadPropList(const UTF16String& path, PropList& list) {
  const std::string file = os::PathToSystem(path);
  const bool empty = list.Strings().empty() && list.Integers().empty() && list.Children().empty();
  if (empty && ReadWrittenFile(file, list)) return;
  LoadWithTree(file, list);
}

void LoadWithTree(const std::string& file, PropList& list) {
  FileBytes bytes = ReadFileBytes(file);
  pugi::xml_document document;
  pugi::xml_parse_result parsed =
      document.load_buffer_inplace(bytes.data.get(), bytes.size, kParseOptions, pugi::encoding_auto);
  TreeReader(file, !parsed).ReadDocument(document, list);
  if (!parsed) {
    ThrowDamaged(file, std::string(parsed.description()) + " at byte " +
                           std::to_string(parsed.offset));
  }
}

void SavePropList(const UTF16String& path, const PropList& list) {
  SavePropList(path, list, Durability::kSynced);
}

void SavePropList(const UTF16String& path, const PropList& list, Durability durability) {
  const std::string file = os::PathToSystem(path);
  ReplacementFile replacement(file);
  FileWriter out(replacement.Descriptor(), file);
  WriteFile(out, list);
  replacement.Replace(durability);
}

void WritePropList(int fd, const std::string& path, const PropList& list) {
  FileWriter out(fd, path);
  WriteFile(out, list);
}

}  // namespace baltrun::proplist::utils
