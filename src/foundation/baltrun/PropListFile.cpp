// baltrun property-list files: XML property lists, version 1.0, as Python's
// plistlib reads and writes them, parsed and written with pugixml.
//
//   1. The format: the frame around the entries, parse and print options,
//      limits.
//   2. Loading: the file's bytes through the system-call table, the parsed
//      tree walked into a PropList.
//   3. Saving: each entry of the root list into a small tree, printed into
//      a buffer, and the bytes onto disk through a temporary file that
//      replaces the old one.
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
#include <utility>
#include <vector>

#include "foundation/baltrun/PropListBuilder.h"
#include "foundation/baltrun/PropListFileInternal.h"
#include "foundation/baltrun/Utf.h"
#include "foundation/os/SystemCalls.h"

namespace baltrun::proplist::utils {
namespace {

namespace os = ZORFoundation::os;

// ---- 1. The format ------------------------------------------------------------

// A file up to its root <dict>'s opening tag, and from its closing tag on,
// as pugixml prints a whole document with kPrintOptions.
constexpr std::string_view kOpening =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "\t<dict>";
constexpr std::string_view kClosing = "</dict>\n</plist>\n";

// One element a line, indented by tabs; an empty <dict> as "<dict></dict>".
constexpr unsigned kPrintOptions = pugi::format_indent | pugi::format_no_empty_element_tags;

// Child lists nest at most this deep, on load and on save alike: deeper files
// are damaged, and the tree walks below recurse once per level.
constexpr int kMaxDepth = 256;

// Larger files are refused rather than read into memory, and never written:
// a save stops once its bytes pass this.
constexpr size_t kMaxFileBytes = size_t{1} << 30;

// A value's whitespace-only text and its carriage returns are kept as
// written (pugixml would drop the one and turn the other into line feeds).
// An element's text is kept in the element itself (pugixml's embedded
// PCDATA), which halves the nodes of a property list and the walk through
// them; text in more parts (CDATA) follows as child nodes.
constexpr unsigned kParseOptions =
    (pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata) &
    ~pugi::parse_eol;

[[noreturn]] void ThrowDamaged(const std::string& path, const std::string& what) {
  throw std::runtime_error("damaged property list " + path + ": " + what);
}

// `what` is a literal, so that building the arguments cannot change errno.
[[noreturn]] void ThrowSystemError(int error, const char* what, const std::string& path) {
  throw std::system_error(error, std::generic_category(), std::string(what) + " " + path);
}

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

// Closes a descriptor at the end of a scope.
class DescriptorCloser {
 public:
  explicit DescriptorCloser(int fd) : fd_(fd) {}
  ~DescriptorCloser() { os::CloseFile(fd_); }
  DescriptorCloser(const DescriptorCloser&) = delete;
  DescriptorCloser& operator=(const DescriptorCloser&) = delete;

 private:
  int fd_;
};

// A file's bytes, read into a buffer that was not cleared first.
struct FileBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
};

FileBytes ReadFileBytes(const std::string& path) {
  // O_NONBLOCK: a path naming a FIFO must not hang the open.
  int fd = os::OpenFile(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) ThrowSystemError(errno, "cannot open property list", path);
  DescriptorCloser closer(fd);
  struct stat info {};
  if (os::SystemCalls().fstat(fd, &info) != 0) ThrowSystemError(errno, "cannot examine", path);
  if (!S_ISREG(info.st_mode)) ThrowSystemError(EINVAL, "not a regular file:", path);
  if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
    ThrowSystemError(EFBIG, "property list too large:", path);
  }
  // Read until the end of file, whatever size fstat reported.
  size_t capacity = static_cast<size_t>(info.st_size) + 4096;
  FileBytes bytes{std::make_unique_for_overwrite<char[]>(capacity)};
  for (;;) {
    ssize_t n = os::ReadAll(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
    if (n < 0) ThrowSystemError(errno, "cannot read property list", path);
    bytes.size += static_cast<size_t>(n);
    if (bytes.size < capacity) break;
    if (bytes.size > kMaxFileBytes) ThrowSystemError(EFBIG, "property list too large:", path);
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
  struct Pair {
    pugi::xml_node key, value;
    bool isDict;
    bool isLast;  // no element follows the value
  };

  // Reads `dict` into `list`, or, when `list` is null, into the child of
  // `parent` named `key`, made with room for the pairs of `dict`. `open`:
  // the parse stopped inside this <dict>.
  void ReadDict(pugi::xml_node dict, PropList* list, PropList* parent, const char* key, int depth,
                bool open) {
    if (depth > kMaxDepth) ThrowDamaged(path_, "child lists nested too deeply");
    if (pairs_.size() <= static_cast<size_t>(depth)) pairs_.emplace_back();
    std::vector<Pair>& pairs = pairs_[depth];
    std::exception_ptr damage;
    try {
      GatherPairs(dict, open, pairs);
    } catch (const std::runtime_error&) {
      damage = std::current_exception();
    }
    if (list == nullptr) {
      list = PropListBuilder::CreateChild(*parent, key, static_cast<uint32_t>(pairs.size()));
    } else {
      PropListBuilder::Reserve(*list, static_cast<uint32_t>(pairs.size()));
    }
    for (const Pair& pair : pairs) {
      const char* name = Text(pair.key, &scratch_);
      if (pair.isDict) {
        ReadDict(pair.value, nullptr, list, name, depth + 1, open && pair.isLast);
      } else {
        ReadValue(pair.value, name, *list);
      }
    }
    if (damage) std::rethrow_exception(damage);
  }

  // The key-value pairs of `dict`, up to the first damage, which throws.
  void GatherPairs(pugi::xml_node dict, bool open, std::vector<Pair>& pairs) const {
    pairs.clear();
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
      const bool isDict = IsNamed(value, "dict");
      const bool isLast = next.type() == pugi::node_null;
      if (open && isLast && !isDict) return;  // possibly cut short
      pairs.push_back({key, value, isDict, isLast});
      key = next;
    }
  }

  void ReadValue(pugi::xml_node value, const char* key, PropList& list) {
    if (IsNamed(value, "string")) {
      const std::string_view text = Text(value, &valueScratch_);
      if (units_.size() < text.size()) units_.resize(text.size());
      const char16_t* end = utf::DecodeUTF8(text, units_.data());
      PropListBuilder::SetString(list, key, std::u16string_view(units_.data(), end - units_.data()));
    } else if (IsNamed(value, "integer")) {
      list.SetInt64(key, Integer(value));
    } else {
      ThrowDamaged(path_, std::string("unsupported value <") + value.name() + ">");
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

  // Decimal, optionally signed and surrounded by blanks, within 64 bits.
  int64_t Integer(pugi::xml_node element) {
    std::string_view text = Text(element, &valueScratch_);
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
      ThrowDamaged(path_, "<integer> is not a 64-bit decimal: " + std::string(text.substr(0, 40)));
    }
    return value;
  }

  const std::string& path_;
  const bool truncated_;
  std::deque<std::vector<Pair>> pairs_;  // the pairs of the <dict> at each depth (kept in place)
  std::string scratch_;       // a key assembled from several parts, used up before any recursion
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

  void write(const void* data, size_t size) override {
    if (stopped_) return;
    written_ += size;
    if (written_ > kMaxFileBytes) {
      stopped_ = true;
      return;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      if (used_ == kBufferBytes && !Flush()) return;
      const size_t part = std::min(size, kBufferBytes - used_);
      std::memcpy(buffer_.get() + used_, bytes, part);
      used_ += part;
      bytes += part;
      size -= part;
    }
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

void LoadPropList(const UTF16String& path, PropList& list) {
  const std::string file = os::PathToSystem(path);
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
