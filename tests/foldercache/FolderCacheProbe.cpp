// The probe: one scan in a process of its own, for the tests of restarts and
// of cache folders in every condition.
//
//   foldercache_probe CACHE_FOLDER MEDIA_FOLDER EXTENSION [--failing-renames | --full-disk]
//
// An empty CACHE_FOLDER gives a host without a cache folder. With
// --failing-renames every rename fails during the scan (so no save can
// complete), with --full-disk every write does, with ENOSPC (the disk of a
// test that cannot mount one); both work again before the process ends.
// Prints result=,
// generated=, filtered=, accepted=, cachefile= and masterlist=.
#include <zorfoundation/FolderCache.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "foldercache/FolderCacheTestSupport.h"
#include "foundation/os/SystemCalls.h"
#include "support/FakeServicesManager.h"
#include "support/SystemCallFaults.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: foldercache_probe CACHE MEDIA EXTENSION [--failing-renames]\n",
               stderr);
    return 2;
  }
  namespace os = ZORFoundation::os;
  std::optional<zortest::FailingCall<&os::SystemCallTable::rename>> failingRenames;
  std::optional<zortest::NoRoomAfter> fullDisk;
  if (argc > 4 && std::strcmp(argv[4], "--failing-renames") == 0) failingRenames.emplace(zortest::Fault{});
  if (argc > 4 && std::strcmp(argv[4], "--full-disk") == 0) fullDisk.emplace(0);
  zortest::FakeServicesManager host;
  if (argv[1][0] != '\0') host.SetFolder(ZOR::Paths::kCacheFolderEntry, std::string(argv[1]));
  ZORFoundation::Initialize(&host);

  const UTF16String media = baltrun::utility::UTF8to16(argv[2]);
  fctest::CountingGenerator generator;
  fctest::NameFilter filter;
  zor::FolderMetadataSearch search(media, baltrun::utility::UTF8to16(argv[3]), false, generator);
  std::vector<UTF16String> accepted;
  const uint32_t result = search.GetFileList(filter, accepted);
  failingRenames.reset();
  fullDisk.reset();
  UTF16String cacheFile;
  const bool found =
      FolderRegistrar::FindFolder(media, baltrun::utility::UTF8to16(argv[3]), cacheFile) == 0;

  std::printf("result=%u\ngenerated=%d\nfiltered=%d\naccepted=%zu\ncachefile=%s\nmasterlist=%s\n",
              result, generator.Calls(), filter.Calls(), accepted.size(),
              found ? fctest::U8(cacheFile).c_str() : "none",
              fctest::U8(FolderRegistrar::FolderDataBase::Instance().MasterListPath()).c_str());
  ZORFoundation::Terminate(&host);
  return 0;
}
