// The folder metadata search: list, regenerate what changed, filter, save.
#include <zorfoundation/FolderCache.h>

#include <zorfoundation/Files.h>

#include <exception>

namespace zor {

using baltrun::proplist::PropList;
namespace Cache = FolderCacheCache;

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
    for (const UTF16String& file : files) {
      PropList& record = *GetFilePropList(records, file);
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
  const UTF8String name =
      baltrun::utility::UTF16to8(Korvanta::PathUtilities::ZORGetFileName(path));
  // Finding first spares the key copy that creating makes for a known file.
  PropList* record = list.FindChild(name.c_str());
  return record != nullptr ? record : list.CreateChild(name.c_str());
}

}  // namespace zor
