// The folder metadata search: list, regenerate what changed, filter, save.
#include <zorfoundation/FolderCache.h>

#include <zorfoundation/Files.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace zor {
namespace {

using baltrun::proplist::PropList;
namespace Cache = FolderCacheCache;

// The key of a file's record: its name in UTF-8.
UTF8String RecordKey(const UTF16String& path) {
  return baltrun::utility::UTF16to8(Korvanta::PathUtilities::ZORGetFileName(path));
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
    // Creating a record leaves `record` valid: map insertions move nothing.
    const bool known = record != records.Children().end() && record->first == key;
    found[index] = known ? record->second.get() : records.CreateChild(key.c_str());
  }
  return found;
}

}  // namespace

struct FolderMetadataSearch::State {
  UTF16String rootFolder;
  UTF16String extension;
  bool recursive;
  FolderMetadataGeneratorFunc& generator;

  // Brings the records of `files` in `records` up to date and filters the
  // files; `changed` is set as soon as a record is regenerated, so that it
  // is right even when the generator or the filter throws.
  void Match(PropList& records, const std::vector<UTF16String>& files, FileFilterFunc& filter,
             std::vector<UTF16String>& accepted, bool& changed) const {
    const std::vector<PropList*> fileRecords = RecordsOf(records, files);
    for (size_t i = 0; i < files.size(); ++i) {
      const UTF16String& file = files[i];
      PropList& record = *fileRecords[i];
      MetadataList metadata(&record);
      const int64_t modified = baltrun::filesupport::File(file).Modified();
      int64_t recorded = 0;
      // A file without a record is always generated, whatever its time.
      if (!record.GetInt64(kDateModifiedKey, &recorded) || recorded != modified) {
        generator(file, metadata);
        record.SetInt64(kDateModifiedKey, modified);
        changed = true;
      }
      if (filter(file, metadata) == 0) accepted.push_back(file);
    }
  }

  // The files of one folder against its cache file.
  uint32_t MatchFolder(const UTF16String& folder, const std::vector<UTF16String>& files,
                       FileFilterFunc& filter, std::vector<UTF16String>& accepted) const {
    UTF16String cacheFile;
    const uint32_t registered = FolderRegistrar::RegisterFolder(folder, extension, cacheFile);
    bool changed = false;
    if (registered != ZOR::kResultSuccess) {
      // Without a cache file the folder is still answered, from metadata
      // generated afresh and not kept.
      PropList transient;
      Match(transient, files, filter, accepted, changed);
      return registered;
    }
    PropList* records = nullptr;
    Cache::GetFromCache(cacheFile, &records);
    try {
      Match(*records, files, filter, accepted, changed);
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
    } catch (const std::exception&) {
      return ZOR::kResultWriteFailed;
    }
    return ZOR::kResultSuccess;
  }
};

FolderMetadataSearch::FolderMetadataSearch(const UTF16String& rootFolder,
                                           const UTF16String& extension, unsigned char recursive,
                                           FolderMetadataGeneratorFunc& generator)
    : state_(new State{rootFolder, extension, recursive != 0, generator}) {}

FolderMetadataSearch::~FolderMetadataSearch() = default;

uint32_t FolderMetadataSearch::GetFileList(FileFilterFunc& filter,
                                           std::vector<UTF16String>& accepted) {
  return GetFileList(state_->rootFolder, filter, accepted);
}

uint32_t FolderMetadataSearch::GetFileList(const UTF16String& folder, FileFilterFunc& filter,
                                           std::vector<UTF16String>& accepted) {
  const UTF8String dottedExtension = "." + baltrun::utility::UTF16to8(state_->extension);
  std::vector<UTF16String> files;
  std::vector<Korvanta::FileUtils::Folder> subfolders;
  Korvanta::FileUtils::Folder(folder).GetContainedFileAndFolderList(
      nullptr, reinterpret_cast<const unsigned char*>(dottedExtension.c_str()), files, subfolders,
      false);
  const uint32_t result =
      files.empty() ? ZOR::kResultSuccess : state_->MatchFolder(folder, files, filter, accepted);
  if (state_->recursive) {
    for (const Korvanta::FileUtils::Folder& subfolder : subfolders) {
      GetFileList(subfolder.GetFullPath(), filter, accepted);
    }
  }
  return result;
}

PropList* GetFilePropList(PropList& list, const UTF16String& path) {
  const UTF8String key = RecordKey(path);
  PropList* record = list.FindChild(key.c_str());
  return record != nullptr ? record : list.CreateChild(key.c_str());
}

}  // namespace zor
