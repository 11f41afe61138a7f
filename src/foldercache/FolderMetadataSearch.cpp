// The folder metadata search: list, regenerate what changed, filter, save.
#include <zorfoundation/FolderCache.h>

#include <zorfoundation/Files.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include <zorfoundation/app/Errors.h>

#include "files/PlatformServices.h"
#include "foldercache/FolderCacheInternal.h"
#include "foundation/baltrun/PropListBuilder.h"

namespace zor {
namespace {

using baltrun::proplist::PropList;
namespace Cache = FolderCacheCache;
namespace foldercache = ZORFoundation::foldercache;
using Stamp = foldercache::FileStamp;

// The key of a file's record: its name in UTF-8.
UTF8String RecordKey(const UTF16String& path) {
  return baltrun::utility::UTF16to8(Korvanta::PathUtilities::ZORGetFileName(path));
}

// A record made for a file not seen before, without the room for its first
// entries that a child list gets: the record's stamp alone outgrows it, which
// would leave the room unused for as long as the record is loaded.
PropList* NewRecord(PropList& records, const UTF8String& key) {
  return baltrun::proplist::PropListBuilder::CreateChild(records, key.c_str(), 0);
}

// The records of `files` (found or created), in the order of `files`. The
// names are sorted and walked beside the records in one pass: a lookup per
// file would walk the tree of a large cache file from its root each time.
std::vector<PropList*> RecordsOf(PropList& records, const std::vector<UTF16String>& files) {
  std::vector<std::pair<UTF8String, size_t>> keys;
  keys.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) keys.emplace_back(RecordKey(files[i]), i);
  std::sort(keys.begin(), keys.end());
  std::vector<PropList*> found(files.size());
  auto record = records.Children().begin();
  for (const auto& [key, index] : keys) {
    while (record != records.Children().end() && record->first < key) ++record;
    // A record created here takes `record`'s place, which stands for a
    // position: the walk passes the new record with the next, larger key.
    const bool known = record != records.Children().end() && record->first == key;
    found[index] = known ? record->second.get() : NewRecord(records, key);
  }
  return found;
}

// A record is current while the file's stamp equals the recorded one.
bool IsCurrent(const PropList& record, const std::optional<Stamp>& stamp) {
  Stamp recorded;
  return stamp && record.GetInt64(kDateModifiedKey, &recorded.modified) &&
         record.GetInt64(kFileSizeKey, &recorded.size) &&
         record.GetInt64(kFileInodeKey, &recorded.inode) &&
         record.GetInt64(kDateStatusChangedKey, &recorded.statusChanged) && recorded == *stamp;
}

// Records the stamp the record was generated from. A racy file (its status
// changed at or after `scanStart`, so it may change again within the same
// tick without its stamp showing it) is recorded with the size -1, which no
// file has: the next scan generates it again. So is a file that could not be
// examined.
void WriteStamp(PropList& record, const std::optional<Stamp>& stamp, int64_t scanStart) {
  const Stamp recorded = stamp.value_or(Stamp{});
  record.SetInt64(kDateModifiedKey, recorded.modified);
  record.SetInt64(kFileSizeKey, recorded.statusChanged >= scanStart ? -1 : recorded.size);
  record.SetInt64(kFileInodeKey, recorded.inode);
  record.SetInt64(kDateStatusChangedKey, recorded.statusChanged);
}

using FileKinds = FolderMetadataSearch::FileKinds;

// The files of `folder` with the extension, of the kinds `kinds` admits, and
// its subfolders, in listing order. Returns 0, or the errno of the listing
// that failed.
int ListFiles(const UTF16String& folder, const UTF16String& extension, FileKinds kinds,
              std::vector<UTF16String>& files, std::vector<UTF16String>& subfolders) {
  using Kind = ZORFoundation::files::ItemKind;
  const UTF16String dottedExtension = u"." + extension;
  return ZORFoundation::files::ListFolderPaths(
      folder, kinds == FileKinds::kRegularAndLinks, [&](UTF16String&& path, Kind kind) {
        if (kind == Kind::kFolder) {
          subfolders.push_back(std::move(path));
        } else if ((kind != Kind::kOther || kinds == FileKinds::kAllButLinks) &&
                   Korvanta::PathUtilities::ZORGetFileExtension(path) == dottedExtension) {
          files.push_back(std::move(path));
        }
      });
}

}  // namespace

struct FolderMetadataSearch::State {
  UTF16String rootFolder;
  UTF16String extension;
  bool recursive;
  FolderMetadataGeneratorFunc& generator;
  FileKinds kinds = FileKinds::kAllButLinks;
  std::vector<UnlistedFolder> unlisted{};  // of the latest scan

  // Brings the records of `files`, the files of `folder`, in `records` up to
  // date and filters the files; `changed` is set as soon as a record is
  // regenerated, so that it is right even when the generator or the filter
  // throws. An accepted path is moved from `files` to `accepted`, so that a
  // large folder's paths are not held twice.
  void Match(const UTF16String& folder, PropList& records, std::vector<UTF16String>& files,
             FileFilterFunc& filter, std::vector<UTF16String>& accepted, bool& changed) const {
    const std::vector<PropList*> fileRecords = RecordsOf(records, files);
    const foldercache::FolderStamps stamps(folder);
    // A file whose status changes from here on has a status-change time no
    // earlier than this.
    const int64_t scanStart = foldercache::CoarseNow();
    for (size_t i = 0; i < files.size(); ++i) {
      // The records lie in key order, the files come in listing order: the
      // record a few files on is fetched while this file's status is read.
      if (i + 4 < files.size()) __builtin_prefetch(fileRecords[i + 4]);
      const UTF16String& file = files[i];
      PropList& record = *fileRecords[i];
      MetadataList metadata(&record);
      const std::optional<Stamp> stamp = stamps.Of(file);
      if (!IsCurrent(record, stamp)) {
        // What the file's earlier version answered must not outlive it.
        record.Clear();
        generator(file, metadata);
        WriteStamp(record, stamp, scanStart);
        changed = true;
      }
      if (filter(file, metadata) == 0) accepted.push_back(std::move(files[i]));
    }
  }

  // The cache file of `folder` and its records, claimed for the folder's
  // key: a cache file that names another key as its owner is left as it is,
  // and the folder gets one of its own. Returns the registrar's result.
  uint32_t Records(const UTF16String& folder, UTF16String& cacheFile, PropList*& records) const {
    uint32_t registered = FolderRegistrar::RegisterFolder(folder, extension, cacheFile);
    if (registered != ZOR::kResultSuccess) return registered;
    const UTF16String key = baltrun::utility::UTF8to16(FolderRegistrar::GetKey(folder, extension));
    Cache::GetFromCache(cacheFile, &records);
    UTF16String owner;
    if (records->GetString(foldercache::kOwnerKey, &owner) && owner != key) {
      Cache::ReturnToCache(cacheFile, records, false);
      const UTF16String foreign = cacheFile;
      registered = foldercache::Internals::ReplaceForeignCacheFile(folder, extension, foreign,
                                                                   cacheFile);
      if (registered != ZOR::kResultSuccess) return registered;
      Cache::GetFromCache(cacheFile, &records);
    }
    return ZOR::kResultSuccess;
  }

  // The files of one folder against its cache file; the accepted ones are
  // moved from `files`.
  uint32_t MatchFolder(const UTF16String& folder, std::vector<UTF16String>& files,
                       FileFilterFunc& filter, std::vector<UTF16String>& accepted) const {
    UTF16String cacheFile;
    PropList* records = nullptr;
    bool changed = false;
    const uint32_t registered = Records(folder, cacheFile, records);
    if (registered != ZOR::kResultSuccess) {
      // Without a cache file the folder is still answered, from metadata
      // generated afresh and not kept.
      PropList transient;
      Match(folder, transient, files, filter, accepted, changed);
      return registered;
    }
    if (!records->GetString(foldercache::kOwnerKey, nullptr)) {
      records->SetString(foldercache::kOwnerKey,
                         baltrun::utility::UTF8to16(FolderRegistrar::GetKey(folder, extension)));
      changed = true;
    }
    try {
      Match(folder, *records, files, filter, accepted, changed);
    } catch (...) {
      try {
        Cache::ReturnToCache(cacheFile, records, changed);
      } catch (const std::exception&) {
        // The caller's exception is the one to report.
      }
      throw;
    }
    try {
      Cache::ReturnToCache(cacheFile, records, changed);
    } catch (const std::system_error& error) {
      // The store's failures carry their result; any other is a failed write.
      return error.code().category() == zorfoundation::result_category()
                 ? static_cast<uint32_t>(error.code().value())
                 : ZOR::kResultWriteFailed;
    } catch (const std::exception&) {
      return ZOR::kResultWriteFailed;
    }
    return ZOR::kResultSuccess;
  }

  // One folder, then its subfolders when recursive.
  uint32_t Scan(const UTF16String& folder, FileFilterFunc& filter,
                std::vector<UTF16String>& accepted) {
    std::vector<UTF16String> files;
    std::vector<UTF16String> subfolders;
    if (const int error = ListFiles(folder, extension, kinds, files, subfolders); error != 0) {
      unlisted.push_back(UnlistedFolder{folder, error});
    }
    const uint32_t result =
        files.empty() ? ZOR::kResultSuccess : MatchFolder(folder, files, filter, accepted);
    if (recursive) {
      for (const UTF16String& subfolder : subfolders) Scan(subfolder, filter, accepted);
    }
    return result;
  }
};

FolderMetadataSearch::FolderMetadataSearch(const UTF16String& rootFolder,
                                           const UTF16String& extension, unsigned char recursive,
                                           FolderMetadataGeneratorFunc& generator)
    : state_(new State{rootFolder, extension, recursive != 0, generator}) {}

FolderMetadataSearch::~FolderMetadataSearch() = default;

void FolderMetadataSearch::SetFileKinds(FileKinds kinds) { state_->kinds = kinds; }

uint32_t FolderMetadataSearch::GetFileList(FileFilterFunc& filter,
                                           std::vector<UTF16String>& accepted) {
  return GetFileList(state_->rootFolder, filter, accepted);
}

uint32_t FolderMetadataSearch::GetFileList(const UTF16String& folder, FileFilterFunc& filter,
                                           std::vector<UTF16String>& accepted) {
  // The registrations of the whole scan are saved once, when it ends.
  foldercache::SearchBatch batch;
  state_->unlisted.clear();
  return state_->Scan(folder, filter, accepted);
}

const std::vector<FolderMetadataSearch::UnlistedFolder>& FolderMetadataSearch::UnlistedFolders()
    const {
  return state_->unlisted;
}

PropList* GetFilePropList(PropList& list, const UTF16String& path) {
  const UTF8String key = RecordKey(path);
  PropList* record = list.FindChild(key.c_str());
  return record != nullptr ? record : list.CreateChild(key.c_str());
}

}  // namespace zor
