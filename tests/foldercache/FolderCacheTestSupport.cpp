/*
 * Starts the library once per test process and supplies the generator, filter, clock, file and
 * child-process helpers that folder scans are checked with. The generator stores a file's name as
 * "Name" and the filter later reads it back, so a record that is lost or belongs to another file
 * shows as a rejection. RunProbe waits out the clock tick itself; a scan made inside the test
 * process needs WaitForTheNextClockTick called before it.
 */
#include "foldercache/FolderCacheTestSupport.h"

#include <zorfoundation/Files.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/FakeServicesManager.h"

namespace fctest {

const std::filesystem::path& SharedCacheFolder() {
  // Built once and left alive for the process: the library keeps using the
  // host and the folder until it is unloaded.
  static const std::filesystem::path* const folder = [] {
    static zortest::TempFolder root;
    static zortest::FakeServicesManager host;
    // Never deleted, so the returned reference outlives the destruction of statics at exit. The
    // host must answer this folder before Initialize runs.
    auto* cache = new std::filesystem::path(root.Path() / "cache");
    host.SetFolder(ZOR::Paths::kCacheFolderEntry, cache->string());
    ZORFoundation::Initialize(&host);
    return cache;
  }();
  return *folder;
}

int32_t CountingGenerator::operator()(const UTF16String& path, zor::MetadataList& metadata) {
  metadata.SetValue(u"Name", Korvanta::PathUtilities::ZORGetFileName(path));
  ++calls_;
  std::lock_guard<std::mutex> lock(mutex_);
  paths_.push_back(U8(path));
  return 0;
}

std::vector<std::string> CountingGenerator::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_ = 0;
  return std::exchange(paths_, {});
}

int32_t NameFilter::operator()(const UTF16String& path, zor::MetadataList& metadata) {
  ++calls_;
  UTF16String name;
  // A name that belongs to another file counts as missing metadata too, so WithoutMetadata() also
  // catches mixed-up records.
  if (metadata.GetValue(u"Name", name) != 0 ||
      name != Korvanta::PathUtilities::ZORGetFileName(path)) {
    ++withoutMetadata_;
    return 1;
  }
  return 0;
}

void WaitForTheNextClockTick() {
  // The kernel stamps file times from the coarse clock, which lags the fine
  // one by a tick or more: wait until it has passed the present moment.
  const auto now = [](clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return time.tv_sec * int64_t{1'000'000'000} + time.tv_nsec;
  };
  // Equal is not enough. With ticks at 8 and 12 ms and the present at 10, the coarse clock reads 8
  // until it jumps to 12 and ends the loop.
  for (const int64_t present = now(CLOCK_REALTIME); now(CLOCK_REALTIME_COARSE) <= present;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SetModified(const std::string& path, int64_t nanoseconds) {
  // 1'700'000'000'000'000'001 splits into 1'700'000'000 seconds and 1 nanosecond.
  const timespec time{static_cast<time_t>(nanoseconds / 1'000'000'000),
                      static_cast<long>(nanoseconds % 1'000'000'000)};
  // Access and modification time are both set; the kernel still moves the status-change time to
  // now.
  const timespec times[2] = {time, time};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat");
}

uint64_t Inode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::vector<UTF16String> WriteMedia(const zortest::TempFolder& folder,
                                    const std::vector<std::string>& names) {
  std::vector<UTF16String> paths;
  for (const std::string& name : names) paths.push_back(U16(folder.Write(name, name)));
  return paths;
}

UTF16String U16(const std::filesystem::path& path) {
  return baltrun::utility::UTF8to16(path.string());
}

std::string U8(const UTF16String& text) { return baltrun::utility::UTF16to8(text); }

std::string ProbeReport::Get(const std::string& name) const {
  auto found = values.find(name);
  if (found == values.end()) throw std::runtime_error("the probe did not report " + name);
  return found->second;
}

ProbeReport RunProbe(const std::string& cacheFolder, const std::string& media,
                     const std::string& extension, const std::vector<std::string>& options) {
  WaitForTheNextClockTick();
  std::vector<std::string> arguments = {cacheFolder, media, extension};
  arguments.insert(arguments.end(), options.begin(), options.end());
  // The probe is built beside the test programs.
  const std::filesystem::path probe =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "foldercache_probe";
  zortest::ProgramResult run = zortest::RunProgram(probe.string(), arguments);
  ProbeReport report;
  report.status = run.status;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first '=', so a value may hold more of them. Lines without one are skipped,
    // and a repeated name keeps its last value.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) report.values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return report;
}

}  // namespace fctest
