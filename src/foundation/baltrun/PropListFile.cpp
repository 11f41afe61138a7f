// baltrun property-list files: XML property lists, version 1.0, as Python's
// plistlib reads and writes them, parsed and written with pugixml.
//
//   1. The format: header, element names, parse options, limits.
//   2. Loading: the file's bytes through the system-call table, the parsed
//      tree walked into a PropList.
//   3. Saving: a PropList into a tree, the tree into bytes, and the bytes
//      onto disk through a temporary file that replaces the old one.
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
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/baltrun/PropListBuilder.h"
#include "foundation/baltrun/PropListFileInternal.h"
#include "foundation/baltrun/Utf.h"
#include "foundation/os/SystemCalls.h"

namespace baltrun::proplist::utils {
namespace {

namespace os = ZORFoundation::os;

// ---- 1. The format ------------------------------------------------------------

constexpr const char* kDocType =
    "plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"";

// Child lists nest at most this deep, on load and on save alike: deeper files
// are damaged, and the tree walks below recurse once per level.
constexpr int kMaxDepth = 256;

// Larger files are refused rather than read into memory.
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

void AppendElement(pugi::xml_node parent, const char* name, std::string_view text) {
  pugi::xml_node element = parent.append_child(name);
  if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
}

void WriteDict(pugi::xml_node dict, const PropList& list, int depth) {
  if (depth > kMaxDepth) throw std::runtime_error("property list: child lists nested too deeply");
  for (const auto& [key, text] : list.Strings()) {
    AppendElement(dict, "key", key);
    AppendElement(dict, "string", ToFileText(text));
  }
  for (const auto& [key, value] : list.Integers()) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    AppendElement(dict, "key", key);
    AppendElement(dict, "integer", std::string_view(digits, static_cast<size_t>(end - digits)));
  }
  for (const auto& [key, child] : list.Children()) {
    AppendElement(dict, "key", key);
    WriteDict(dict.append_child("dict"), *child, depth + 1);
  }
}

// The file's bytes in blocks of 1 MiB, so that a large file is not copied
// over and over as one string grows.
using Blocks = std::vector<std::string>;

class BlockWriter final : public pugi::xml_writer {
 public:
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  void write(const void* data, size_t size) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      if (blocks.empty() || blocks.back().size() == kBlockBytes) {
        blocks.emplace_back().reserve(kBlockBytes);
      }
      const size_t part = std::min(size, kBlockBytes - blocks.back().size());
      blocks.back().append(bytes, part);
      bytes += part;
      size -= part;
    }
  }
  Blocks blocks;
};

Blocks ToFileBytes(const PropList& list) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  document.append_child(pugi::node_doctype).set_value(kDocType);
  pugi::xml_node plist = document.append_child("plist");
  plist.append_attribute("version") = "1.0";
  WriteDict(plist.append_child("dict"), list, 0);
  BlockWriter writer;
  document.save(writer, "\t", pugi::format_indent | pugi::format_no_empty_element_tags,
                pugi::encoding_utf8);
  // A file the loader would refuse is not written: it would never load again.
  if ((writer.blocks.size() - 1) * BlockWriter::kBlockBytes + writer.blocks.back().size() >
      kMaxFileBytes) {
    throw std::runtime_error("property list: larger than the 1 GiB a file may hold");
  }
  return std::move(writer.blocks);
}

// Writes `blocks` to a temporary file beside `path`, syncs it, renames it over
// `path` and syncs the folder (the syncs only when `durability` asks for
// them). Until the rename, `path` is untouched; on any failure before it,
// the temporary file is removed again.
void ReplaceFile(const std::string& path, const Blocks& blocks, Durability durability) {
  const bool synced = durability == Durability::kSynced;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) ThrowSystemError(EINVAL, "not a file name:", path);
  std::string temporary = (slash == std::string::npos ? "" : folder) + "." + name + ".XXXXXX.tmp";
  int fd = os::SystemCalls().mkstemps(temporary.data(), 4);
  if (fd < 0) ThrowSystemError(errno, "cannot create a temporary file for", path);

  bool done = true;
  for (const std::string& block : blocks) done = done && os::WriteAll(fd, block.data(), block.size());
  done = done && (!synced || os::SyncFile(fd));
  int error = errno;
  if (os::CloseFile(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && os::SystemCalls().rename(temporary.c_str(), path.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    os::SystemCalls().unlink(temporary.c_str());
    ThrowSystemError(error, "cannot save property list", path);
  }
  // The new file is in place; without this the rename may not survive a crash.
  if (synced && !os::SyncFolder(folder.c_str())) {
    ThrowSystemError(errno, "cannot sync the folder of", path);
  }
}

}  // namespace

void LoadPropList(const UTF16String& path, PropList& list) {
  const std::string file = utility::UTF16to8(path);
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
  ReplaceFile(utility::UTF16to8(path), ToFileBytes(list), durability);
}

}  // namespace baltrun::proplist::utils
