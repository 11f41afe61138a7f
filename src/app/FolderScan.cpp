// ScanFolder: the library's folder search with a callable generator and a
// filter returning bool; each file's metadata is read from its record while
// the search holds it, so that no second pass is needed.
#include <zorfoundation/app/FolderScan.h>
#include <zorfoundation/Files.h>
#include <zorfoundation/FolderCache.h>

#include "app/Failure.h"
#include "foundation/os/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zorfoundation {

namespace detail {

// Reaches the record behind a search's view (MetadataList), and the view
// behind a Metadata while a generator writes it.
struct MetadataAccess {
  // Every text value of the record; the record's stamps are integers and
  // stay out.
  static Metadata Read(const zor::MetadataList& view) {
    Metadata metadata;
    ZOR::CriticalRegionGuard guard(view.region_);
    if (view.list_ == nullptr) return metadata;
    auto& values = metadata.values_;
    const auto strings = view.list_->Strings();
    values.reserve(strings.size());
    for (const auto& [key, text] : strings) {
      values.emplace_back(std::string(key), baltrun::utility::UTF16to8(text));
    }
    // The list's key order is the byte order that values_ keeps.
    if (!std::is_sorted(values.begin(), values.end())) std::sort(values.begin(), values.end());
    return metadata;
  }
  static void WriteThrough(Metadata& metadata, zor::MetadataList* view) {
    metadata.record_ = view;
  }
  static zor::MetadataList* Record(const Metadata& metadata) { return metadata.record_; }
};

}  // namespace detail

namespace {

using detail::MetadataAccess;

struct Generate final : zor::FolderMetadataGeneratorFunc {
  explicit Generate(detail::GeneratorRef generator) : generator(generator) {}
  int32_t operator()(const UTF16String& path, zor::MetadataList& view) override {
    Metadata metadata;
    MetadataAccess::WriteThrough(metadata, &view);
    generator.call(generator.callable, ToPath(path), metadata);
    return 0;
  }
  detail::GeneratorRef generator;
};

// Keeps what the caller's filter keeps, with its metadata, in search order.
// It answers "rejected" for every file: the search caches rejected files
// alike, and its own list of UTF-16 paths would only repeat `files`.
struct Collect final : zor::FileFilterFunc {
  Collect(const ScanOptions& options, std::vector<ScannedFile>& files)
      : options(options), files(files) {}
  int32_t operator()(const UTF16String& path, zor::MetadataList& view) override {
    ScannedFile file{ToPathInFolder(path), MetadataAccess::Read(view)};
    if (!options.filter || options.filter(file.path, file.metadata)) files.push_back(std::move(file));
    return 1;
  }

  // ToPath(path), with the folder part converted once for all its files
  // (a "/" never splits a character, so the parts convert alone).
  std::filesystem::path ToPathInFolder(std::u16string_view path) {
    const size_t nameAt = path.rfind(u'/') + 1;  // 0 without a "/"
    // Compared as bytes: char_traits<char16_t> compares unit by unit.
    if (nameAt != folder.size() ||
        std::memcmp(path.data(), folder.data(), nameAt * sizeof(char16_t)) != 0) {
      folder.assign(path.substr(0, nameAt));
      folderBytes = ZORFoundation::os::PathToSystem(folder);
    }
    const std::u16string_view name = path.substr(nameAt);
    std::string bytes;
    bytes.reserve(folderBytes.size() + name.size());  // exact for an ASCII name
    bytes += folderBytes;
    ZORFoundation::os::AppendPathToSystem(bytes, name);
    return std::filesystem::path(std::move(bytes));
  }

  const ScanOptions& options;
  std::vector<ScannedFile>& files;
  UTF16String folder;       // the folder part of the last path, "/" included
  std::string folderBytes;  // and its bytes
};

// Why `folder` cannot be scanned: empty, missing, not a folder.
std::error_code CheckFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return std::make_error_code(std::errc::invalid_argument);
  struct stat info;
  if (ZORFoundation::os::SystemCalls().stat(folder.c_str(), &info) != 0) {
    return {errno, std::generic_category()};
  }
  if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

}  // namespace

namespace {

// The place of `key` in sorted values: its entry, or where it belongs.
template <class Values>
auto Place(Values& values, std::string_view key) {
  return std::lower_bound(values.begin(), values.end(), key,
                          [](const auto& entry, std::string_view k) { return entry.first < k; });
}

}  // namespace

void Metadata::Set(std::string_view key, std::string_view value) {
  const UTF16String text = baltrun::utility::UTF8to16(value);
  auto place = Place(values_, key);
  if (place == values_.end() || place->first != key) place = values_.emplace(place, key, "");
  place->second = baltrun::utility::UTF16to8(text);
  if (record_ != nullptr) record_->SetValue(baltrun::utility::UTF8to16(key), text);
}

std::optional<std::string> Metadata::Get(std::string_view key) const {
  const auto place = Place(values_, key);
  if (place == values_.end() || place->first != key) return std::nullopt;
  return place->second;
}

namespace detail {

std::vector<ScannedFile> ScanFolder(const std::filesystem::path& folder,
                                    std::string_view extension, GeneratorRef generator,
                                    const ScanOptions& options, std::error_code& error) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (extension.empty() || extension.find_first_of(std::string_view("/\0", 2)) != extension.npos) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  error = CheckFolder(folder);
  if (error) return {};

  Generate generate(generator);
  std::vector<ScannedFile> files;
  Collect collect(options, files);
  zor::FolderMetadataSearch search(ToLibraryPath(folder),
                                   Korvanta::PathUtilities::ZORPathFromBytes(std::string(extension)),
                                   options.recursive, generate);
  std::vector<UTF16String> accepted;  // stays empty: see Collect
  ForgetSystemError();
  error = ErrorOf(search.GetFileList(collect, accepted));
  return files;
}

}  // namespace detail
}  // namespace zorfoundation
