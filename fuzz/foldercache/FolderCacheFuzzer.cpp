// Fuzz target: master lists and cache files written by anyone, read by the
// registrar and a search.
//
// The input is a master list and a cache file, split at the first NUL byte.
// In both, "@CACHE@", "@A@" and "@B@" stand for the cache folder and the two
// media folders, so that entries can name real places. The master list
// replaces the cache folder's; the cache file is written as
// "ZORCacheAAAAAAAA.vpc". Folder b was scanned before, and its cache file is
// put back as "ZORCacheBBBBBBBB.vpc" before each input; a file outside the
// cache folder has a cache file's name too. Each input then gets a process's first look at the folder
// and a scan of folder a, which must:
//   - never crash, hang or read outside a buffer (ASan, UBSan);
//   - never write outside the cache folder;
//   - never change folder b's cache file, whatever the master list says.
#include <zorfoundation/Files.h>
#include <zorfoundation/FolderCache.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <zorfoundation/app/Library.h>
#include "foldercache/FolderCacheInternal.h"

namespace {

namespace fs = std::filesystem;

struct Describe final : zor::FolderMetadataGeneratorFunc {
  int32_t operator()(const UTF16String& path, zor::MetadataList& metadata) override {
    metadata.SetValue(u"Name", Korvanta::PathUtilities::ZORGetFileName(path));
    return 0;
  }
};

struct AcceptAll final : zor::FileFilterFunc {
  int32_t operator()(const UTF16String&, zor::MetadataList&) override { return 0; }
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Scan(const std::string& folder) {
  Describe generate;
  AcceptAll accept;
  zor::FolderMetadataSearch search(baltrun::utility::UTF8to16(folder), u"mov", false, generate);
  std::vector<UTF16String> accepted;
  search.GetFileList(accept, accepted);
}

// What every input starts from: the folders, and b scanned once.
struct World {
  World() {
    char pattern[] = "/tmp/zorfuzz-foldercache-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root = pattern;
    library = std::make_unique<zorfoundation::Library>(zorfoundation::Library::Options{
        .cacheFolder = root / "cache", .dataFolder = root});
    cache = root / "cache";
    for (const char* name : {"a/1.mov", "a/2.mov", "b/3.mov", "b/4.mov"}) {
      fs::create_directories((root / name).parent_path());
      Write(root / name, name);
    }
    victim = root / "elsewhere" / "ZORCacheCCCCCCCC.vpc";
    fs::create_directories(victim.parent_path());
    Write(victim, "not the cache's");
    usleep(20'000);  // so that b's records are not racy
    Scan((root / "b").string());
    UTF16String file;
    FolderRegistrar::FindFolder(baltrun::utility::UTF8to16((root / "b").string()), u"mov", file);
    bRecords = Read(baltrun::utility::UTF16to8(file));
    bCacheFile = cache / "ZORCacheBBBBBBBB.vpc";
  }
  ~World() {
    library.reset();
    fs::remove_all(root);
  }

  std::string Expand(std::string text) const {
    const std::pair<std::string, std::string> places[] = {
        {"@CACHE@", cache.string()},
        {"@A@", (root / "a").string()},
        {"@B@", (root / "b").string()},
    };
    for (const auto& [name, place] : places) {
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
        text.replace(at, name.size(), place);
        at += place.size();
      }
    }
    return text;
  }

  fs::path root, cache, victim, bCacheFile;
  std::string bRecords;
  std::unique_ptr<zorfoundation::Library> library;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string masterList = world.Expand(input.substr(0, split));
  const std::string cacheFile =
      split == std::string::npos ? std::string() : world.Expand(input.substr(split + 1));

  for (const fs::directory_entry& item : fs::directory_iterator(world.cache)) {
    if (item.path().filename() != "MasterFolderList.lock") fs::remove_all(item.path());
  }
  Write(world.cache / "MasterFolderList.xml", masterList);
  Write(world.cache / "ZORCacheAAAAAAAA.vpc", cacheFile);
  Write(world.bCacheFile, world.bRecords);

  ZORFoundation::foldercache::Internals::ReloadForTesting();
  Scan((world.root / "a").string());
  UTF16String found;
  FolderRegistrar::FindFolder(baltrun::utility::UTF8to16((world.root / "b").string()), u"mov",
                              found);

  if (Read(world.victim) != "not the cache's") std::abort();          // written outside
  if (Read(world.bCacheFile) != world.bRecords) std::abort();         // b's records touched
  for (const char* name : {"a/1.mov", "a/2.mov", "b/3.mov", "b/4.mov"}) {
    if (Read(world.root / name) != name) std::abort();                // media written
  }
  return 0;
}
