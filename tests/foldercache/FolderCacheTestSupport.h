// Fixtures shared by the folder cache's tests: one cache folder per test
// process, counting generators and filters, media files with chosen times,
// and the probe program that runs a scan in a process of its own.
#pragma once

#include <zorfoundation/FolderCache.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace fctest {

// The cache folder of this test process. The library is started once, with
// a fake host that answers this folder; the registrar reads it only once, so
// every test of the process shares it (and uses media folders of its own).
const std::filesystem::path& SharedCacheFolder();

// Writes "Name" = the file's name; counts its calls.
class CountingGenerator final : public zor::FolderMetadataGeneratorFunc {
 public:
  int32_t operator()(const UTF16String& path, zor::MetadataList& metadata) override;
  int Calls() const { return calls_.load(); }
  // The paths generated, in call order; then forgets them and the count.
  std::vector<std::string> Take();

 private:
  std::atomic<int> calls_{0};
  std::mutex mutex_;
  std::vector<std::string> paths_;  // guarded by mutex_
};

// Accepts every file whose "Name" metadata is present and names it; counts
// its calls and the files it saw without that metadata.
class NameFilter final : public zor::FileFilterFunc {
 public:
  int32_t operator()(const UTF16String& path, zor::MetadataList& metadata) override;
  int Calls() const { return calls_.load(); }
  int WithoutMetadata() const { return withoutMetadata_.load(); }

 private:
  std::atomic<int> calls_{0};
  std::atomic<int> withoutMetadata_{0};
};

// Waits until the file-system clock has passed the present moment, so that files
// written before the call are not "racy" for a scan after it (a scan does not
// trust a file whose status changed in the tick the scan began).
void WaitForTheNextClockTick();

// Sets the modification time of `path` to `nanoseconds` since the epoch.
void SetModified(const std::string& path, int64_t nanoseconds);
// The inode of `path` (an atomic save gives the file a new one); 0 when missing.
uint64_t Inode(const std::string& path);
// The full paths, as UTF-16, of files `names` written into `folder`.
std::vector<UTF16String> WriteMedia(const zortest::TempFolder& folder,
                                    const std::vector<std::string>& names);
UTF16String U16(const std::filesystem::path& path);
std::string U8(const UTF16String& text);

// Runs the probe (built beside the test programs, see FolderCacheProbe.cpp):
// a scan of `media` for `extension` in a new process whose host answers
// `cacheFolder`, with the probe's `options`. Its report, one "name=value" per
// line: result, generated, filtered, accepted, cachefile (the media folder's
// cache file, or "none"), masterlist, and more with some options.
struct ProbeReport {
  int status = -1;
  std::map<std::string, std::string> values;
  std::string Get(const std::string& name) const;
  int Count(const std::string& name) const { return std::stoi(Get(name)); }
  uint32_t Result() const { return static_cast<uint32_t>(std::stoul(Get("result"))); }
};
ProbeReport RunProbe(const std::string& cacheFolder, const std::string& media,
                     const std::string& extension, const std::vector<std::string>& options = {});

}  // namespace fctest
