// zor scan: list a folder's files of one extension with their metadata,
// regenerating it only for files that changed since the last scan, and
// describe WAV and BMP files with the library's header reader.
#include <zorfoundation/FolderCache.h>
#include <zorfoundation/Files.h>
#include <zorfoundation/IO.h>
#include <zorfoundation/MediaFileInfo.h>
#include <zorfoundation/app/Errors.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "Command.h"
#include "Media.h"
#include "Names.h"
#include "Progress.h"

namespace zortool {
namespace {

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

void DescribeWav(const zorfoundation::WAVDetails& details, Description& out) {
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
  if (details.truncated) out.emplace_back("truncated", "true");
  ZOR::FrameRate rate;
  uint32_t mode = 0;
  if (details.broadcast.hasBext && details.broadcast.hasIXMLTimecode &&
      zorfoundation::IXMLTimecodeFormat(details.broadcast.timecode, rate, mode)) {
    out.emplace_back("timecode", baltrun::utility::UTF16to8(
                                     zorfoundation::StartTimecode(details, rate, mode).GetString()));
  }
}

void DescribeBmp(const ZOR::BMPFileInfo& bmp, Description& out) {
  out.emplace_back("width", std::to_string(bmp.width));
  out.emplace_back("height", std::to_string(bmp.height));
  out.emplace_back("depth", std::to_string(bmp.bitCount));
  if (bmp.topDown) out.emplace_back("topdown", "true");
}

struct ListedFile {
  UTF16String path;
  Description description;
};
// By the bytes of their paths: the order `ls` gives in the C locale.
using Listing = std::map<std::string, ListedFile>;

// Accepts every file, collects its description from the record, and shows
// the progress: the search asks the filter about every file it lists, after
// the generator has run for those that changed.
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
    files[ZORPathToBytes(path)] = ListedFile{path, std::move(description)};
    progress_.Update(++seen_, static_cast<size_t>(generator_.calls), ScanProgress::Clock::now());
    return 0;
  }

  Listing files;

 private:
  const DescribingGenerator& generator_;
  ScanProgress& progress_;
  size_t seen_ = 0;
};

void PrintText(const Listing& files) {
  for (const auto& [bytes, file] : files) {
    std::string line = DisplayName(file.path);
    for (const auto& [key, value] : file.description) line += "  " + key + "=" + value;
    std::puts(line.c_str());
  }
}

// A value as a JSON number when it is a whole number, true for "true", else
// as text.
nlohmann::ordered_json JsonValue(const std::string& value) {
  if (auto number = ParseNumber<int64_t>(value)) return *number;
  if (value == "true") return true;
  return value;
}

void PrintJson(const Listing& files) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& [bytes, file] : files) {
    nlohmann::ordered_json entry;
    entry["path"] = DisplayName(file.path);
    for (const auto& [key, value] : file.description) entry[key] = JsonValue(value);
    list.push_back(std::move(entry));
  }
  std::puts(list.dump(2).c_str());
}

class ScanCommand final : public Command {
 public:
  void Define(CLI::App& app) override {
    app.add_option("FOLDER", folder_, "the folder to scan")->required()->type_name("");
    app.add_option("--ext", extension_, "the extension of the files to list: wav, .bmp")
        ->required()
        ->type_name("EXT");
    app.add_flag("--recursive", recursive_, "scan subfolders too");
    app.add_flag("--json", json_, "print a JSON array of objects");
    app.add_flag("-q,--quiet", quiet_, "show no progress on a terminal");
    app.footer(
        "Lists the files of FOLDER whose extension is EXT, each with its size and,\n"
        "for WAV and BMP files, its format. Metadata is kept in the cache folder\n"
        "($XDG_CACHE_HOME/zorfoundation) and regenerated only for files that\n"
        "changed since the last scan; standard error says how many were read from\n"
        "the cache and how many regenerated, and shows the progress of a long\n"
        "scan when it is a terminal.\n\n"
        "  zor scan ~/Music --ext wav --recursive\n");
  }

  void Run() override {
    const std::string ext =
        !extension_.empty() && extension_[0] == '.' ? extension_.substr(1) : extension_;
    if (ext.empty()) throw UsageError{"give --ext EXT"};
    const UTF16String folder = ZORPathFromBytes(folder_);
    if (!Korvanta::PathUtilities::IsFolder(folder)) {
      throw Failure{"no such folder '" + DisplayName(folder) + "'"};
    }

    const bool showProgress = !quiet_ && isatty(STDERR_FILENO) == 1;
    ScanProgress progress(showProgress ? stderr : nullptr, ScanProgress::Clock::now());
    DescribingGenerator generator;
    CollectFiles filter(generator, progress);
    zor::FolderMetadataSearch search(folder, ZORPathFromBytes(ext), recursive_ ? 1 : 0, generator);
    std::vector<UTF16String> accepted;
    const uint32_t result = search.GetFileList(filter, accepted);
    progress.Finish();

    if (json_) {
      PrintJson(filter.files);
    } else {
      PrintText(filter.files);
    }
    const size_t listed = filter.files.size();
    const size_t regenerated = static_cast<size_t>(generator.calls);
    std::fprintf(stderr, "%zu files: %zu read from the cache, %zu regenerated\n", listed,
                 listed - regenerated, regenerated);
    ReportCache(result);
  }

  // One line when the cache kept nothing for some folder: which folder or
  // file, what failed, and the system's reason. Every answer was still right.
  static void ReportCache(uint32_t result) {
    const zorfoundation::CacheFailure failure = zorfoundation::TakeCacheFailure();
    if (failure.result == ZOR::kResultSuccess && result == ZOR::kResultSuccess) return;
    const uint32_t what = failure.result != ZOR::kResultSuccess ? failure.result : result;
    std::string line = "zor scan: cache";
    if (!failure.path.empty()) line += " '" + DisplayName(failure.path) + "'";
    line += ": " + zorfoundation::ResultText(what);
    if (failure.systemError != 0) line += std::string(": ") + std::strerror(failure.systemError);
    std::fprintf(stderr, "%s: metadata was not kept (the files were read afresh)\n", line.c_str());
  }

 private:
  std::string folder_;
  std::string extension_;
  bool recursive_ = false;
  bool json_ = false;
  bool quiet_ = false;
};

}  // namespace

Description DescribeMediaFile(const UTF16String& path) {
  ZOR::MediaFileInfo info{};
  Korvanta::CFilePortEx port(Korvanta::kAccessRead, false);
  const uint32_t result =
      port.Open(path.c_str()) == 0 ? ZOR::ReadMediaFileInfo(port, info) : ZOR::kResultOpenFailed;
  Description out{{"size", std::to_string(info.fileSize)}};
  if (result != 0) return out;
  zorfoundation::WAVDetails details;
  if (info.format == ZOR::MediaFileFormat::kWAV && zorfoundation::ReadWAVDetails(port, details) == 0) {
    DescribeWav(details, out);
  }
  if (info.format == ZOR::MediaFileFormat::kBMP) DescribeBmp(info.bmp, out);
  return out;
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
