// The default host: XDG folders through the library's folder queries, and the
// dictionary service.
#include "DefaultHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/TempFolder.h"

namespace {

TEST(DefaultHost, AnswersTheXdgFoldersAndTheDictionary) {
  zortest::TempFolder folder;
  // The last argument, 1, overwrites a value inherited from the caller's environment, so the test
  // never touches the user's real folders.
  setenv("XDG_CACHE_HOME", folder.File("cache").c_str(), 1);
  setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
  {
    zorhost::DefaultHost host;
    ASSERT_EQ(ZORFoundation::Initialize(&host), 0u);
    EXPECT_EQ(ZOR::Paths::CacheFolder(), folder.File16("cache/zorfoundation"));
    EXPECT_EQ(ZOR::Paths::ReadersFolder(), folder.File16("data/zorfoundation/readers"));
    EXPECT_EQ(ZOR::Paths::WritersFolder(), folder.File16("data/zorfoundation/writers"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("cache/zorfoundation")));

    ASSERT_EQ(ZOR::InitLexelDict(&host), 0u);
    const auto* dictionary = static_cast<const zorhost::Dictionary*>(ZOR::GetDictionary());
    // Stops the test here on null, since the lookups below dereference the pointer.
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->Lookup("InvalidTimecode"), u"invalid timecode");
    // A key without an entry comes back as its own text.
    EXPECT_EQ(dictionary->Lookup("NoSuchKey"), u"NoSuchKey");
    EXPECT_EQ(ZOR::TerminateLexelDict(&host), 0u);

    void* unknown = nullptr;
    EXPECT_EQ(host.AcquireService("Korv Host Service", 3, &unknown), ZOR::kResultNotFound);
    // A failed request leaves the caller's pointer null.
    EXPECT_EQ(unknown, nullptr);
    ZORFoundation::Terminate(&host);
  }
  // Asked after Terminate and after the host's scope has ended, so the answer can't come from the
  // host.
  EXPECT_EQ(ZOR::Paths::CacheFolder(), u"");
  unsetenv("XDG_CACHE_HOME");
  unsetenv("XDG_DATA_HOME");
}

// With an explicit root the folders sit directly beneath it: "cache" here, against
// "cache/zorfoundation" under the XDG variables.
TEST(DefaultHost, PutsEveryFolderUnderAGivenRoot) {
  zortest::TempFolder folder;
  zorhost::DefaultHost host(folder.Path().string());
  ZORFoundation::Initialize(&host);
  EXPECT_EQ(ZOR::Paths::CacheFolder(), folder.File16("cache"));
  EXPECT_EQ(ZOR::Paths::SystemPresetsFolder(), folder.File16("presets"));
  EXPECT_EQ(ZOR::Paths::PostEncoderCommandsFolder(), folder.File16("post-encoder-commands"));
  ZORFoundation::Terminate(&host);
}

}  // namespace
