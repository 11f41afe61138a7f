// Folders: existence, creation of folder chains, free space, and listings.
#include <zorfoundation/Files.h>
#include <zorfoundation/Text.h>

#include <cerrno>

#include "files/FileSystemPaths.h"
#include "files/PlatformServices.h"

namespace Korvanta::FileUtils {
namespace {

namespace files = ZORFoundation::files;
namespace os = ZORFoundation::os;
namespace paths = Korvanta::PathUtilities;

// The file's title contains `pattern` regardless of case; null or empty
// patterns match every title.
bool TitleMatches(const UTF16String& file, const char16_t* pattern) {
  if (pattern == nullptr || *pattern == 0) return true;
  const UTF16String title = paths::ZORGetFileTitle(file);
  return StringUtils::VUTF16Search(title.c_str(), pattern, 0, 0, 1) >= 0;
}

// The file's extension, dot included, is exactly `extension`.
bool ExtensionMatches(const UTF16String& file, const UTF16String* extension) {
  return extension == nullptr || paths::ZORGetFileExtension(file) == *extension;
}

}  // namespace

bool Folder::IsFolder(const UTF16String& path) {
  try {
    return paths::IsFolder(path);  // resolves, and to a folder
  } catch (...) {
    return false;
  }
}

bool Folder::ExistsOnDisk(const UTF16String& path) { return IsFolder(path); }

bool Folder::CreateOnDisk(const UTF16String& path) {
  UTF16String existing = path;
  paths::RemoveTrailingslash(existing);
  std::vector<UTF16String> missing;  // innermost first
  while (!existing.empty() && !paths::ExistsOnDisk(existing)) {
    missing.push_back(paths::ZORGetFileName(existing));
    UTF16String parent = files::WithoutTrailingSlash(files::FolderOf(existing));
    if (parent == existing) parent.clear();  // its own parent, and missing: no root
    existing = std::move(parent);
  }
  if (existing.empty()) return os::Failed(false, ENOENT);
  if (missing.empty()) return os::Failed(false, EEXIST);

  UTF16String created = existing;
  for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
    paths::AddTrailingslash(created);
    created += *name;
    if (!files::MakeFolder(files::ToFileSystemPath(created))) return os::Failed(false, errno);
  }
  return true;
}

uint64_t Folder::GetFreeSpaceOnDisk(const UTF16String& path) {
  return files::FreeBytes(files::ToFileSystemPath(path));
}

void Folder::GetContainedFileAndFolderList(std::vector<UTF16String>& files,
                                           std::vector<Folder>& folders) const {
  files.clear();
  folders.clear();
  files::ListFolderPaths(path_, false, [&](UTF16String&& item, files::ItemKind kind) {
    if (kind == files::ItemKind::kFolder) {
      folders.push_back(Folder(std::move(item)));
    } else {
      files.push_back(std::move(item));
    }
  });
}

void Folder::GetContainedFileAndFolderList(const char16_t* titlePattern,
                                           const unsigned char* extension,
                                           std::vector<UTF16String>& files,
                                           std::vector<Folder>& folders,
                                           unsigned char recursive) const {
  std::vector<UTF16String> localFiles;
  std::vector<Folder> localFolders;
  GetContainedFileAndFolderList(localFiles, localFolders);

  if (!recursive) {
    folders.insert(folders.end(), localFolders.begin(), localFolders.end());
  } else {
    size_t mark = files.size();
    for (const Folder& subfolder : localFolders) {
      subfolder.GetContainedFileAndFolderList(titlePattern, extension, files, folders, recursive);
      if (files.size() > mark) {
        folders.push_back(subfolder);
        mark = files.size();
      }
    }
  }

  UTF16String wanted;
  if (extension != nullptr) {
    wanted = paths::ZORPathFromBytes(reinterpret_cast<const char*>(extension));
  }
  for (UTF16String& file : localFiles) {
    if (TitleMatches(file, titlePattern) &&
        ExtensionMatches(file, extension != nullptr ? &wanted : nullptr)) {
      files.push_back(std::move(file));
    }
  }
}

void Folder::GetDynamicLoadObjects(const char16_t* titlePattern, const unsigned char* extension,
                                   std::vector<UTF16String>& out, unsigned char recursive) const {
  std::vector<Folder> folders;
  GetContainedFileAndFolderList(titlePattern, extension, out, folders, recursive);
  for (const Folder& folder : folders) out.push_back(folder.GetFullPath());
}

}  // namespace Korvanta::FileUtils

namespace ZORFoundation::files {

int ListFolderPaths(const UTF16String& folder, bool linksToFiles,
                    const std::function<void(UTF16String&& path, ItemKind kind)>& visit) {
  namespace paths = Korvanta::PathUtilities;
  UTF16String prefix = folder;
  paths::RemoveTrailingslash(prefix);
  paths::AddTrailingslash(prefix);
  UTF8String itemPath = ToFileSystemPath(prefix);
  const size_t prefixBytes = itemPath.size();
  bool tooLong = false;
  const int error = ListFolder(
      ToFileSystemPath(folder),
      [&](std::string_view name, ItemKind kind) {
        itemPath.resize(prefixBytes);
        itemPath += name;
        UTF16String item;
        tooLong = PathFromFileSystem(itemPath, item) != 0;
        if (tooLong) return false;  // end the walk
        visit(std::move(item), kind);
        return true;
      },
      linksToFiles);
  return tooLong ? ENAMETOOLONG : error;
}

}  // namespace ZORFoundation::files
