// zor scan: list a folder's files of one extension with their metadata,
// regenerating it only for files that changed since the last scan.
#include <zorfoundation/FolderCache.h>
#include <zorfoundation/Files.h>

#include <unistd.h>

#include <cstdio>
#include <map>

#include "Command.h"
#include "Media.h"

namespace zor {
namespace {

// Stores each file's description in its cache record.
class DescribeFiles final : public FolderMetadataGeneratorFunc {
 public:
  int32_t operator()(const UTF16String& path, MetadataList& metadata) override {
    ++calls;
    for (const auto& [key, value] : DescribeMediaFile(path)) {
      metadata.SetValue(baltrun::utility::UTF8to16(key), baltrun::utility::UTF8to16(value));
    }
    return 0;
  }
  int calls = 0;
};

// Accepts every file and collects its description from the record.
class CollectFiles final : public FileFilterFunc {
 public:
  explicit CollectFiles(bool showProgress) : showProgress_(showProgress) {}
  int32_t operator()(const UTF16String& path, MetadataList& metadata) override {
    Description description;
    for (const char* key : {"size", "channels", "rate", "bits", "format", "width", "height",
                            "depth"}) {
      UTF16String value;
      if (metadata.GetValue(baltrun::utility::AsciiToUTF16(key), value) == 0) {
        description.emplace_back(key, baltrun::utility::UTF16to8(value));
      }
    }
    files.emplace(baltrun::utility::UTF16to8(path), std::move(description));
    if (showProgress_) std::fprintf(stderr, "\rscanning: %zu files", files.size());
    return 0;
  }
  std::map<std::string, Description> files;

 private:
  bool showProgress_;
};

// Text with the characters JSON must escape escaped.
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void PrintText(const std::map<std::string, Description>& files) {
  for (const auto& [path, description] : files) {
    std::string line = path;
    for (const auto& [key, value] : description) line += "  " + key + "=" + value;
    std::puts(line.c_str());
  }
}

void PrintJson(const std::map<std::string, Description>& files) {
  std::puts("[");
  size_t left = files.size();
  for (const auto& [path, description] : files) {
    std::string line = "  {\"path\": " + JsonText(path);
    for (const auto& [key, value] : description) {
      bool number = key != "format";
      line += ", " + JsonText(key) + ": " + (number ? value : JsonText(value));
    }
    line += --left > 0 ? "}," : "}";
    std::puts(line.c_str());
  }
  std::puts("]");
}

int RunScan(const std::vector<std::string>& words) {
  Arguments arguments(words, {"ext"}, {"recursive", "json"});
  if (arguments.Positional().size() != 1) throw UsageError{"give one FOLDER"};
  auto extension = arguments.Value("ext");
  if (!extension || extension->empty() || *extension == ".") throw UsageError{"give --ext EXT"};
  std::string ext = (*extension)[0] == '.' ? extension->substr(1) : *extension;
  const std::string& folder = arguments.Positional()[0];
  UTF16String folder16 = baltrun::utility::UTF8to16(folder);
  if (!Korvanta::PathUtilities::IsFolder(folder16)) throw Failure{"no such folder '" + folder + "'"};

  DescribeFiles generator;
  CollectFiles filter(isatty(STDERR_FILENO) == 1);
  FolderMetadataSearch search(folder16, baltrun::utility::UTF8to16(ext),
                              arguments.Has("recursive") ? 1 : 0, generator);
  std::vector<UTF16String> accepted;
  uint32_t result = search.GetFileList(filter, accepted);
  if (isatty(STDERR_FILENO) == 1) std::fputs("\r\033[K", stderr);

  if (arguments.Has("json")) {
    PrintJson(filter.files);
  } else {
    PrintText(filter.files);
  }
  const size_t regenerated = static_cast<size_t>(generator.calls);
  std::fprintf(stderr, "%zu files: %zu read from the cache, %zu regenerated\n",
               filter.files.size(), filter.files.size() - regenerated, regenerated);
  if (result == ZOR::kResultRegistrationFailed) {
    std::fputs("zor scan: no cache file could be assigned: metadata was not kept\n", stderr);
  } else if (result == ZOR::kResultWriteFailed) {
    std::fputs("zor scan: the cache file could not be saved: metadata was not kept\n", stderr);
  }
  return kSuccess;
}

}  // namespace

const Command& ScanCommand() {
  static const Command command{
      "scan", "list a folder's files with metadata kept in the folder cache",
      "usage: zor scan FOLDER --ext EXT [--recursive] [--json]\n\n"
      "Lists the files of FOLDER whose extension is EXT, each with its size and,\n"
      "for WAV and BMP files, its format. Metadata is kept in the cache folder\n"
      "($XDG_CACHE_HOME/zorfoundation) and regenerated only for files that\n"
      "changed since the last scan; standard error says how many were read from\n"
      "the cache and how many regenerated.\n\n"
      "  --recursive  scan subfolders too\n"
      "  --json       print a JSON array of objects\n\n"
      "  zor scan ~/Music --ext wav --recursive\n",
      &RunScan};
  return command;
}

}  // namespace zor
