// ScanFolder over real folders and the real cache: lambdas, metadata in the
// same pass, filters, names that are not UTF-8, bad input and a throwing
// generator.
#include <zorfoundation/app/FolderScan.h>
#include <zorfoundation/FolderCache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "foldercache/FolderCacheTestSupport.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using zorfoundation::Metadata;
using zorfoundation::ScannedFile;

// Runs scans over a temporary media folder and judges the cache by how often the generator is
// called. Scan wraps ScanFolder with a counting generator and returns a map that is easy to
// compare, so a test can scan twice and see from generated_ whether the second pass used stored
// metadata. Tests that need another generator, an error code or an exception call ScanFolder
// directly.
class FolderScanTest : public ::testing::Test {
 protected:
  void SetUp() override { fctest::SharedCacheFolder(); }

  // Scans `folder` for .wav files with a generator that writes each file's
  // name and counts its calls; returns name => metadata "name".
  std::map<std::string, std::string> Scan(const fs::path& folder,
                                          zorfoundation::ScanOptions options = {}) {
    // Files written just before the scan could otherwise count as racy and be generated again,
    // which would upset the exact counts the tests expect.
    fctest::WaitForTheNextClockTick();
    const auto files = zorfoundation::ScanFolder(
        folder, "wav",
        [this](const fs::path& file, Metadata& metadata) {
          ++generated_;
          metadata.Set("name", file.filename().string());
        },
        std::move(options));
    std::map<std::string, std::string> found;
    for (const ScannedFile& file : files) {
      // Keys are relative to the scanned folder, so a nested file appears as "sub/e.wav". "(none)"
      // makes a file that came back without its metadata show up in the comparison.
      found[file.path.lexically_relative(folder).string()] =
          file.metadata.Get("name").value_or("(none)");
    }
    return found;
  }

  zortest::TempFolder media_;
  // Runs on across the Scan calls of one test, so expectations are totals; each test gets a new
  // fixture and starts at 0.
  int generated_ = 0;
};

TEST_F(FolderScanTest, ARescanReadsEveryFileWithItsMetadataFromTheCache) {
  // Only a.wav and b.wav match at the top level: c.txt has another extension, d.WAV differs in
  // case, and sub/e.wav needs a recursive scan.
  for (const char* name : {"a.wav", "b.wav", "c.txt", "d.WAV", "sub/e.wav"}) media_.Write(name, "x");
  const std::map<std::string, std::string> top{{"a.wav", "a.wav"}, {"b.wav", "b.wav"}};
  EXPECT_EQ(Scan(media_.Path()), top);
  EXPECT_EQ(generated_, 2);
  EXPECT_EQ(Scan(media_.Path()), top);
  EXPECT_EQ(generated_, 2) << "an unchanged file was generated again";

  auto all = top;
  all["sub/e.wav"] = "e.wav";
  EXPECT_EQ(Scan(media_.Path(), {.recursive = true}), all);
  // The recursive scan adds one call, for sub/e.wav; a.wav and b.wav still come from the cache, so
  // 2 becomes 3.
  EXPECT_EQ(generated_, 3);

  // The filter decides by metadata, so it also shows that cached metadata reaches it without a
  // generator call.
  const auto onlyB = [](const fs::path&, const Metadata& metadata) {
    return metadata.Get("name") == "b.wav";
  };
  EXPECT_EQ(Scan(media_.Path(), {.recursive = true, .filter = onlyB}),
            (std::map<std::string, std::string>{{"b.wav", "b.wav"}}));
  EXPECT_EQ(generated_, 3);
}

TEST_F(FolderScanTest, NamesThatAreNotUtf8ComeBackAsTheirBytes) {
  const fs::path folder = media_.Path() / "caf\xE9";
  media_.Write("caf\xE9/t\xFFk.wav", "x");
  // The extension is given with its dot here and without it in Scan; both forms match.
  const auto files = zorfoundation::ScanFolder(folder, ".wav", [](const fs::path& file, Metadata& m) {
    m.Set("bytes", file.filename().native());
  });
  // An ASSERT, because the lines below index files[0].
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path, folder / "t\xFFk.wav");
  EXPECT_TRUE(fs::exists(files[0].path));
  // A value is UTF-8 text: the stray bytes became U+FFFD.
  EXPECT_EQ(files[0].metadata.Get("bytes"), "t\xEF\xBF\xBDk.wav");
  EXPECT_EQ(files[0].metadata.Get("missing"), std::nullopt);
}

TEST_F(FolderScanTest, BadInputIsRefusedAndRegistersNothing) {
  media_.Write("file.wav", "x");
  const struct {
    fs::path folder;
    const char* extension;
    std::errc error;
  } cases[] = {
      {"", "wav", std::errc::invalid_argument},
      {media_.Path(), "", std::errc::invalid_argument},
      {media_.Path(), ".", std::errc::invalid_argument},
      {media_.Path(), "a/b", std::errc::invalid_argument},
      {media_.Path() / "missing", "wav", std::errc::no_such_file_or_directory},
      {media_.Path() / "file.wav", "wav", std::errc::not_a_directory},
  };
  int calls = 0;
  const auto generator = [&](const fs::path&, Metadata&) { ++calls; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string() + " " + c.extension);
    std::error_code error;
    // This overload reports through `error` and returns an empty result; the one below throws the
    // same code with the folder as path1.
    EXPECT_TRUE(zorfoundation::ScanFolder(c.folder, c.extension, generator, {}, error).empty());
    EXPECT_EQ(error, c.error);
    try {
      zorfoundation::ScanFolder(c.folder, c.extension, generator);
      ADD_FAILURE() << "accepted";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), c.error);
      EXPECT_EQ(e.path1(), c.folder);
    }
    UTF16String cacheFile;
    // A refused scan must not leave a registration behind, whichever of the two overloads refused
    // it.
    EXPECT_NE(FolderRegistrar::FindFolder(zorfoundation::ToLibraryPath(c.folder), u"wav", cacheFile),
              ZOR::kResultSuccess);
  }
  // Counts across both overloads and all cases, so validation has to come before the first
  // generator call.
  EXPECT_EQ(calls, 0);
}

// A generator that throws reaches the caller as it was thrown; the files
// generated before it keep their records, and the next scan generates the rest.
TEST_F(FolderScanTest, AGeneratorsExceptionPassesThroughAndTheCacheStaysWhole) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) media_.Write(name, "x");
  int calls = 0;
  const auto throwOnSecond = [&](const fs::path& file, Metadata& metadata) {
    // The first call completes and its file is recorded; the second throws before setting
    // anything, and the third file is never reached.
    if (++calls == 2) throw std::runtime_error("probe failed");
    metadata.Set("name", file.filename().string());
  };
  fctest::WaitForTheNextClockTick();  // so that no file is racy
  try {
    zorfoundation::ScanFolder(media_.Path(), "wav", throwOnSecond);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "probe failed");
  }
  const auto found = Scan(media_.Path());
  EXPECT_EQ(found, (std::map<std::string, std::string>{
                       {"a.wav", "a.wav"}, {"b.wav", "b.wav"}, {"c.wav", "c.wav"}}));
  // Of three files one was recorded before the exception, so this scan generates the other two.
  // generated_ counts only the generator inside Scan, not the calls of throwOnSecond.
  EXPECT_EQ(generated_, 2) << "the file generated before the exception was generated again";
  EXPECT_EQ(Scan(media_.Path()), found);
  EXPECT_EQ(generated_, 2);
}

}  // namespace
