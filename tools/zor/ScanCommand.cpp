// zor scan: list a folder's files of one extension with their metadata,
// regenerating it only for files that changed since the last scan, and
// describe WAV and BMP files with the library's header reader.
#include <zorfoundation/FolderCache.h>
#include <zorfoundation/Files.h>
#include <zorfoundation/IO.h>
#include <zorfoundation/MediaFileInfo.h>
#include <zorfoundation/app/Errors.h>

#include <nlohmann/json.hpp>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "Command.h"
#include "Media.h"
#include "Names.h"
#include "Progress.h"

namespace zortool {
namespace {

// The owner and mode of a cache folder that failed its judgement, so that
// the user sees which rule it broke: "owner nobody, mode 0777".
std::string OwnerAndMode(const UTF16String& folder) {
  struct stat info;
  if (lstat(ZORPathToBytes(folder).c_str(), &info) != 0) return {};
  std::string owner = std::to_string(info.st_uid);
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    owner = found->pw_name;
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return "owner " + owner + ", mode " + mode;
}

std::string Hex(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// The frames a WAV file holds: its whole blocks times the frames a block
// holds, or its "fact" count when the format does not say; nullopt when
// neither does.
std::optional<uint64_t> FramesOf(const zorfoundation::WAVDetails& details) {
  if (details.samplesPerBlock != 0) return details.blockCount * details.samplesPerBlock;
  if (details.hasFact) return details.factFrames;
  return std::nullopt;
}

void DescribeWav(const zorfoundation::WAVDetails& details, bool full, Description& out) {
  const ZOR::WAVFileInfo& wav = details.info;
  out.emplace_back("channels", std::to_string(wav.channels));
  out.emplace_back("rate", std::to_string(wav.sampleRate));
  out.emplace_back("bits", std::to_string(wav.bitsPerSample));
  if (wav.formatTag == 0xFFFE) {  // extensible
    out.emplace_back("validbits", std::to_string(wav.validBits));
    out.emplace_back("channelmask", Hex(wav.channelMask, 1));
  }
  if (wav.sampleFormat == 3) {
    out.emplace_back("format", "float");
  } else if (wav.sampleFormat != 1) {
    out.emplace_back("format", Hex(wav.sampleFormat, 4));
  }
  if (wav.rf64) out.emplace_back("rf64", "true");
  const std::optional<uint64_t> frames = FramesOf(details);
  if (frames) out.emplace_back("seconds", Shortest(static_cast<double>(*frames) / wav.sampleRate));
  if (details.truncated) out.emplace_back("truncated", "true");
  ZOR::FrameRate rate;
  uint32_t mode = 0;
  if (details.broadcast.hasBext && details.broadcast.hasIXMLTimecode &&
      zorfoundation::IXMLTimecodeFormat(details.broadcast.timecode, rate, mode)) {
    out.emplace_back("timecode", baltrun::utility::UTF16to8(
                                     zorfoundation::StartTimecode(details, rate, mode).GetString()));
  }
  if (!full) return;
  if (frames) out.emplace_back("frames", std::to_string(*frames));
  out.emplace_back("blockalign", std::to_string(wav.blockAlign));
  out.emplace_back("byterate", std::to_string(wav.byteRate));
  out.emplace_back("dataoffset", std::to_string(wav.dataOffset));
  out.emplace_back("datasize", std::to_string(wav.dataSize));
}

void DescribeBmp(const ZOR::BMPFileInfo& bmp, bool full, Description& out) {
  out.emplace_back("width", std::to_string(bmp.width));
  out.emplace_back("height", std::to_string(bmp.height));
  out.emplace_back("depth", std::to_string(bmp.bitCount));
  if (bmp.topDown) out.emplace_back("topdown", "true");
  if (!full) return;
  out.emplace_back("headersize", std::to_string(bmp.headerSize));
  out.emplace_back("compression", std::to_string(bmp.compression));
  out.emplace_back("pixeloffset", std::to_string(bmp.pixelDataOffset));
}

// The value of `key` in `description`, or null.
const std::string* Find(const Description& description, std::string_view key) {
  for (const auto& [name, value] : description) {
    if (name == key) return &value;
  }
  return nullptr;
}

// Accepts every file, collects its description from the record, and shows
// the progress: the search asks the filter about every file it lists, after
// the generator has run for those that changed. A record that says the file
// could not be read is not trusted, nor one of a WAV file that an older zor
// described (without its seconds): the file is described again, so that a
// file readable again (or by another user) is shown as it is, and an old
// cache as this zor describes.
class CollectFiles final : public zor::FileFilterFunc {
 public:
  CollectFiles(const DescribingGenerator& generator, ScanProgress& progress)
      : generator_(generator), progress_(progress) {}

  int32_t operator()(const UTF16String& path, zor::MetadataList& metadata) override {
    Description description;
    for (const char* key : kDescriptionKeys) {
      UTF16String value;
      if (metadata.GetValue(baltrun::utility::AsciiToUTF16(key), value) == 0) {
        description.emplace_back(key, baltrun::utility::UTF16to8(value));
      }
    }
    const bool olderWav =
        Find(description, "channels") != nullptr && Find(description, "seconds") == nullptr;
    if (Find(description, "error") != nullptr || olderWav) description = DescribeMediaFile(path);
    if (Find(description, "error") != nullptr) ++unreadable;
    files[ZORPathToBytes(path)] = DescribedFile{path, std::move(description)};
    progress_.Update(++seen_, static_cast<size_t>(generator_.calls), ScanProgress::Clock::now());
    return 0;
  }

  // By the bytes of their paths: the order `ls` gives in the C locale.
  std::map<std::string, DescribedFile> files;
  size_t unreadable = 0;

 private:
  const DescribingGenerator& generator_;
  ScanProgress& progress_;
  size_t seen_ = 0;
};

// A value as a JSON number when it is a whole number (or the seconds),
// true for "true", else as text.
nlohmann::ordered_json JsonValue(const std::string& key, const std::string& value) {
  if (auto number = ParseNumber<int64_t>(value)) return *number;
  if (key == "seconds") {
    if (auto seconds = ParseNumber<double>(value)) return *seconds;
  }
  if (value == "true") return true;
  return value;
}

class ScanCommand final : public Command {
 public:
  void Define(CLI::App& app) override {
    app.add_option("FOLDER", folder_, "the folder to scan")->required()->type_name("");
    app.add_option("--ext", extension_, "the extension of the files to list: wav, .bmp")
        ->required()
        ->type_name("EXT");
    app.add_flag("--recursive", recursive_, "scan subfolders too (links to folders are not)");
    app.add_flag("--no-follow", noFollow_, "leave out symbolic links to files");
    app.add_flag("--json", json_, "print a JSON array of objects");
    app.add_flag("-q,--quiet", quiet_, "show no progress on a terminal");
    app.footer(
        "Lists the regular files of FOLDER whose extension is EXT, each with its size\n"
        "and, for WAV and BMP files, its format (a WAV file's length in seconds, a\n"
        "damaged file's reason). A symbolic link to a file is listed under its own\n"
        "name with its target's metadata, unless --no-follow; dangling links, link\n"
        "loops, FIFOs, devices and sockets are left out. Metadata is kept in the\n"
        "cache folder ($XDG_CACHE_HOME/zorfoundation) and regenerated only for files\n"
        "that changed since the last scan; standard error says how many were read\n"
        "from the cache and how many regenerated, and shows the progress of a long\n"
        "scan when it is a terminal.\n\n"
        "Names are shown with \\\\ for a backslash, \\n, \\t and \\xNN for control\n"
        "characters, and \\xNN for each byte that is not UTF-8; in JSON such a name\n"
        "also has \"path_bytes\". A file that cannot be read shows error=REASON, and\n"
        "a folder that cannot be listed is named on standard error with its reason;\n"
        "either makes the exit status 1, and the others are listed all the same.\n\n"
        "  zor scan ~/Music --ext wav --recursive\n");
  }

  void Run() override {
    const std::string ext =
        !extension_.empty() && extension_[0] == '.' ? extension_.substr(1) : extension_;
    if (ext.empty()) throw UsageError{"give --ext EXT"};
    const UTF16String folder = ZORPathFromBytes(folder_);
    if (!Korvanta::PathUtilities::IsFolder(folder)) {
      throw Failure{Korvanta::PathUtilities::ExistsOnDisk(folder)
                        ? "'" + DisplayName(folder) + "' is not a folder"
                        : "no such folder '" + DisplayName(folder) + "'"};
    }

    const bool showProgress = !quiet_ && isatty(STDERR_FILENO) == 1;
    ScanProgress progress(showProgress ? stderr : nullptr, ScanProgress::Clock::now());
    DescribingGenerator generator;
    CollectFiles filter(generator, progress);
    zor::FolderMetadataSearch search(folder, ZORPathFromBytes(ext), recursive_ ? 1 : 0, generator);
    using Kinds = zor::FolderMetadataSearch::FileKinds;
    search.SetFileKinds(noFollow_ ? Kinds::kRegular : Kinds::kRegularAndLinks);
    std::vector<UTF16String> accepted;
    const uint32_t result = search.GetFileList(filter, accepted);
    progress.Finish();

    std::vector<DescribedFile> listed;
    listed.reserve(filter.files.size());
    for (auto& [bytes, file] : filter.files) listed.push_back(std::move(file));
    PrintListing(listed, json_);
    const size_t regenerated = static_cast<size_t>(generator.calls);
    std::fprintf(stderr, "%s: %zu read from the cache, %zu regenerated\n",
                 Count(listed.size(), "file").c_str(), listed.size() - regenerated, regenerated);
    ReportCache(result, listed.size() == regenerated && regenerated != 0);
    // One line for each folder that could not be listed and for the
    // unreadable files; the last is the failure's own.
    std::vector<std::string> problems;
    for (const auto& unlisted : search.UnlistedFolders()) {
      problems.push_back("cannot list the folder '" + DisplayName(unlisted.path) +
                         "': " + std::strerror(unlisted.systemError));
    }
    if (filter.unreadable != 0) {
      problems.push_back(Count(filter.unreadable, "file") + " could not be read");
    }
    if (problems.empty()) return;
    for (size_t i = 0; i + 1 < problems.size(); ++i) {
      std::fprintf(stderr, "zor scan: %s\n", problems[i].c_str());
    }
    throw Failure{problems.back()};
  }

  // One line when the cache kept nothing for some folder: which folder or
  // file, what failed, and the system's reason. Every answer was still
  // right; `afresh` says that none came from the cache.
  static void ReportCache(uint32_t result, bool afresh) {
    const zorfoundation::CacheFailure failure = zorfoundation::TakeCacheFailure();
    if (failure.result == ZOR::kResultSuccess && result == ZOR::kResultSuccess) return;
    const uint32_t what = failure.result != ZOR::kResultSuccess ? failure.result : result;
    std::string line = "zor scan: cache";
    if (!failure.path.empty()) line += " '" + DisplayName(failure.path) + "'";
    line += what == ZOR::kResultOpenFailed ? std::string(": the folder could not be made or opened")
                                           : ": " + zorfoundation::ResultText(what);
    if (failure.systemError != 0) {
      line += std::string(": ") + std::strerror(failure.systemError);
    } else if (what == ZOR::kResultCacheFolderUnsafe) {
      if (const std::string facts = OwnerAndMode(failure.path); !facts.empty()) line += ": " + facts;
    }
    std::fprintf(stderr, "%s: metadata was not kept%s\n", line.c_str(),
                 afresh ? " (the files were read afresh)" : "");
  }

 private:
  std::string folder_;
  std::string extension_;
  bool recursive_ = false;
  bool noFollow_ = false;
  bool json_ = false;
  bool quiet_ = false;
};

}  // namespace

Description DescribeMediaFile(const UTF16String& path, bool full) {
  // The library's file port opens no symbolic link, so that none swapped in
  // is followed; a link that was asked for is read at its target.
  UTF16String file = path;
  std::error_code error;
  const std::filesystem::path named = ZORPathToBytes(path);
  if (std::filesystem::is_symlink(named, error)) {
    const std::filesystem::path target = std::filesystem::canonical(named, error);
    if (!error) file = ZORPathFromBytes(target.native());
  }
  Korvanta::CFilePortEx port(Korvanta::kAccessRead, false);
  if (const uint32_t opened = port.Open(file.c_str()); opened != 0) {
    const int why = ZOR::LastSystemError();
    return {{"error", why != 0 ? std::strerror(why) : zorfoundation::ResultText(opened)}};
  }
  ZOR::MediaFileInfo info{};
  uint32_t result = ZOR::ReadMediaFileInfo(port, info);
  Description out{{"size", std::to_string(info.fileSize)}};
  if (result == ZOR::kResultUnknownFormat) {
    if (full) out.emplace_back("type", "other");
    return out;
  }
  zorfoundation::WAVDetails details;
  if (result == 0 && info.format == ZOR::MediaFileFormat::kWAV) {
    result = zorfoundation::ReadWAVDetails(port, details);
  }
  if (full && result == 0) {
    out.emplace_back("type", info.format == ZOR::MediaFileFormat::kWAV ? "wav" : "bmp");
  }
  if (result != 0) {
    out.emplace_back("damaged", zorfoundation::ResultText(result));
  } else if (info.format == ZOR::MediaFileFormat::kWAV) {
    DescribeWav(details, full, out);
  } else if (info.format == ZOR::MediaFileFormat::kBMP) {
    DescribeBmp(info.bmp, full, out);
  }
  return out;
}

void PrintListing(const std::vector<DescribedFile>& files, bool json) {
  if (!json) {
    for (const DescribedFile& file : files) {
      std::string line = DisplayName(file.path);
      for (const auto& [key, value] : file.description) line += "  " + key + "=" + value;
      WriteStandardOutput(line + '\n');
    }
    return;
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DescribedFile& file : files) {
    nlohmann::ordered_json entry;
    const std::string bytes = ZORPathToBytes(file.path);
    if (HasNonUtf8Bytes(file.path)) {
      entry["path"] = DisplayName(file.path);
      entry["path_bytes"] = std::vector<unsigned char>(bytes.begin(), bytes.end());
    } else {
      entry["path"] = bytes;
    }
    for (const auto& [key, value] : file.description) entry[key] = JsonValue(key, value);
    list.push_back(std::move(entry));
  }
  WriteStandardOutput(list.dump(2) + "\n");
}

int32_t DescribingGenerator::operator()(const UTF16String& path, zor::MetadataList& metadata) {
  ++calls;
  for (const auto& [key, value] : DescribeMediaFile(path)) {
    metadata.SetValue(baltrun::utility::UTF8to16(key), baltrun::utility::UTF8to16(value));
  }
  return 0;
}

std::unique_ptr<Command> MakeScanCommand() { return std::make_unique<ScanCommand>(); }

}  // namespace zortool
