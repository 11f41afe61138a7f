// zorfoundation — the library started for a program in one line.
//
// A `Library` object starts the library for as long as it lives. Unless a
// host has installed its own services already (a plug-in inside a real host
// never needs a Library), it installs the default host: a services manager
// that answers the folder queries with folders under the XDG base
// directories and a small dictionary of user-visible texts.
//
//   int main() {
//     zorfoundation::Library library;  // the cache in ~/.cache/zorfoundation
//     ... scan folders, write files ...
//   }                                  // the library is terminated
//
// Folders of the default host (each created, mode 0700, when first asked for):
//   cache       Options::cacheFolder, else $XDG_CACHE_HOME/zorfoundation,
//               else HOME/.cache/zorfoundation
//   writers, codecs, readers, filters, presets, post-encoder-commands
//               Options::dataFolder/NAME, else $XDG_DATA_HOME/zorfoundation/NAME,
//               else HOME/.local/share/zorfoundation/NAME
// An XDG variable counts only when it holds an absolute path. HOME is the
// variable when it holds an absolute path, else the home folder of the
// user the process runs as (getpwuid_r). With neither, the folder queries
// answer empty text and the cache keeps nothing: no shared fixed folder,
// such as one in /tmp that another user could make first, is ever used.
//
// Threading. Construct and destroy a Library on one thread while no other
// thread uses the library, one at a time: the default host's folders are
// process-wide. Neither can fail: a folder that cannot be made shows when
// it is used.
#pragma once

#include <zorfoundation/Export.h>  // ZORFOUNDATION_CXX20: C++20 or one #error
#if ZORFOUNDATION_CXX20

#include <zorfoundation/app/Errors.h>

#include <filesystem>
#include <memory>

namespace zorfoundation {

class Library {
 public:
  // The folders of the default host; an empty path takes the default above.
  struct Options {
    std::filesystem::path cacheFolder{};  // the folder cache's files
    std::filesystem::path dataFolder{};   // holds writers/, codecs/, readers/, ...
    // The cache folder is meant to be shared between users (a host that
    // runs several users' jobs over one cache): AllowSharedCacheFolder
    // (FolderCache.h) is set to this when the default host is installed.
    // Off: the cache uses a folder only when it is the running user's own.
    bool shareCacheFolder = false;
  };

  // The default host with the default folders.
  ZORFOUNDATION_EXPORT Library();
  ZORFOUNDATION_EXPORT explicit Library(const Options& options);
  // Terminates the library (when this Library started it).
  ZORFOUNDATION_EXPORT ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The cache folder the default host answers; empty when a host of the
  // program's own is installed, or when no home folder is known.
  ZORFOUNDATION_EXPORT std::filesystem::path CacheFolder() const;

 private:
  struct Host;
  std::unique_ptr<Host> host_;  // null when another host was installed first
};

}  // namespace zorfoundation

#endif  // ZORFOUNDATION_CXX20
