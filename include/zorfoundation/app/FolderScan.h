// zorfoundation — a folder's files of one extension with their metadata,
// kept in the folder cache between runs.
//
// `ScanFolder` runs the library's own search (zor::FolderMetadataSearch in
// FolderCache.h), so its cache files, locks between processes and freshness
// rules are the same: the generator runs only for a file that is new or has
// changed since the last scan, and every file comes back with the metadata
// its record holds, read in the same pass. A record belongs to the folder
// and the extension, not to the generator: every program that uses the same
// cache folder (by default one per user, shared with `zor`) and scans that
// folder for that extension reads the same records. A program whose
// generator writes keys of its own gives Library::Options::cacheFolder a
// folder of its own.
//
//   zorfoundation::Library library;  // a host with a cache folder
//   auto clips = zorfoundation::ScanFolder("/media/clips", "wav",
//       [](const std::filesystem::path& file, zorfoundation::Metadata& metadata) {
//         metadata.Set("seconds", std::to_string(Duration(file)));
//       });
//   for (const zorfoundation::ScannedFile& clip : clips) {
//     std::cout << clip.path << ' ' << clip.metadata.Get("seconds").value_or("?") << '\n';
//   }
//
// Errors. The throwing form throws std::filesystem::filesystem_error with the
// folder's path: std::errc::invalid_argument for an empty path or an empty
// extension, the system's reason (ENOENT, ENOTDIR, EACCES) for a folder that
// cannot be listed, and the library's result in result_category() when the
// cache cannot keep what was scanned (no cache folder: kResultRegistrationFailed;
// a cache folder that is not the user's own: kResultCacheFolderUnsafe; its
// lock refused or held past the bound: kResultLockFailed or
// kResultCacheFolderBusy; a cache file that could not be written:
// kResultWriteFailed; TakeCacheFailure tells the system's reason). The
// overload ending in std::error_code& sets that code instead; when the cache
// could not keep the scan it still returns the files, whose metadata then
// lives for this run only.
// What the generator or the filter throws passes through unchanged, and the
// cache stays as it was before the file that threw.
//
// Threading. As the search: any thread, once the library is initialised; a
// generator that itself scans must not scan a folder that another thread's
// generator scans.
#pragma once

#include <zorfoundation/Export.h>  // ZORFOUNDATION_CXX20: C++20 or one #error
#if ZORFOUNDATION_CXX20

#include <zorfoundation/app/Errors.h>
#include <zorfoundation/app/Paths.h>

#include <concepts>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace zor {
class MetadataList;
}

namespace zorfoundation {

namespace detail {
struct MetadataAccess;
}

// The text values of one file's record, UTF-8 by UTF-8 key. Text that is not
// valid UTF-8 is stored with U+FFFD in place of each bad sequence.
class ZORFOUNDATION_EXPORT Metadata {
 public:
  Metadata() = default;

  // Sets the value of `key`; in a generator, also in the file's record.
  void Set(std::string_view key, std::string_view value);
  // The value of `key`, or nullopt.
  std::optional<std::string> Get(std::string_view key) const;
  // Every key with its value, in key order.
  const std::vector<std::pair<std::string, std::string>>& Values() const { return values_; }

 private:
  friend struct detail::MetadataAccess;

  std::vector<std::pair<std::string, std::string>> values_;  // sorted by key, keys unique
  zor::MetadataList* record_ = nullptr;  // the record written through, while generating
};

// One file that a scan found and kept.
struct ScannedFile {
  std::filesystem::path path;
  Metadata metadata;
};

// What a scan takes in besides the folder's own files.
struct ScanOptions {
  // Also each subfolder, after the folder's own files, depth first.
  bool recursive = false;
  // Keeps a file when it answers true; every file when empty. It sees every
  // file with its metadata, changed or not.
  std::function<bool(const std::filesystem::path&, const Metadata&)> filter = nullptr;
};

namespace detail {
// A callable seen through a plain pointer, for the scan below.
struct GeneratorRef {
  void* callable;
  void (*call)(void* callable, const std::filesystem::path& file, Metadata& metadata);
};
ZORFOUNDATION_EXPORT std::vector<ScannedFile> ScanFolder(const std::filesystem::path& folder,
                                                         std::string_view extension,
                                                         GeneratorRef generator,
                                                         const ScanOptions& options,
                                                         std::error_code& error);
template <class Generator>
GeneratorRef RefTo(Generator& generator) {
  return {const_cast<void*>(static_cast<const void*>(&generator)),
          [](void* callable, const std::filesystem::path& file, Metadata& metadata) {
            (*static_cast<Generator*>(callable))(file, metadata);
          }};
}
}  // namespace detail

// The files directly in `folder` (and below it with options.recursive)
// whose extension is exactly `extension` ("wav"; a leading "." is allowed),
// case included, in listing order, each with its metadata; `generator`
// writes the metadata of each file that is new or changed.
template <class Generator>
  requires std::invocable<Generator&, const std::filesystem::path&, Metadata&>
std::vector<ScannedFile> ScanFolder(const std::filesystem::path& folder,
                                    std::string_view extension, Generator&& generator,
                                    ScanOptions options = {}) {
  std::error_code error;
  std::vector<ScannedFile> files =
      detail::ScanFolder(folder, extension, detail::RefTo(generator), options, error);
  if (error) throw std::filesystem::filesystem_error("cannot scan the folder", folder, error);
  return files;
}
template <class Generator>
  requires std::invocable<Generator&, const std::filesystem::path&, Metadata&>
std::vector<ScannedFile> ScanFolder(const std::filesystem::path& folder,
                                    std::string_view extension, Generator&& generator,
                                    ScanOptions options, std::error_code& error) {
  return detail::ScanFolder(folder, extension, detail::RefTo(generator), options, error);
}

}  // namespace zorfoundation

#endif  // ZORFOUNDATION_CXX20
