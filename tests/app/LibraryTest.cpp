// zorfoundation::Library and its default host: the folders it answers from
// options, the XDG variables and the home folder, and the dictionary.
#include <zorfoundation/app/Library.h>
#include <zorfoundation/app/Paths.h>
#include <zorfoundation/FolderCache.h>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/DefaultHost.h"
#include "support/FakeServicesManager.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

using zortest::ScopedVariable;

// The cache folder under the running user's home folder in the user database.
std::string HomeCache() {
  const struct passwd* entry = getpwuid(getuid());
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') return "";
  return std::string(entry->pw_dir) + "/.cache/zorfoundation";
}

// Where the cache goes for each setting of the options and the variables:
// never a shared fixed folder, whatever HOME holds.
TEST(LibraryTest, TheCacheFolderComesFromOptionsXdgOrTheHomeFolder) {
  zortest::TempFolder folder;
  const std::string dir = folder.Path().string();
  const struct {
    const char* name;
    std::string option;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string cache;
  } cases[] = {
      {"an option", dir + "/mine", dir + "/xdg", dir, dir + "/mine"},
      {"XDG_CACHE_HOME", "", dir + "/xdg", dir, dir + "/xdg/zorfoundation"},
      {"a relative XDG_CACHE_HOME", "", "xdg", dir, dir + "/.cache/zorfoundation"},
      {"HOME", "", std::nullopt, dir, dir + "/.cache/zorfoundation"},
      {"no HOME", "", std::nullopt, std::nullopt, HomeCache()},
      {"an empty HOME", "", "", "", HomeCache()},
      {"a relative HOME", "", std::nullopt, "home", HomeCache()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedVariable xdg("XDG_CACHE_HOME", c.xdg);
    const ScopedVariable home("HOME", c.home);
    const zorfoundation::Library library({.cacheFolder = c.option});
    EXPECT_EQ(library.CacheFolder(), c.cache);
    // The query makes the folder: asked only where it lies in the test's own.
    if (c.cache.starts_with(dir)) {
      EXPECT_EQ(ZOR::Paths::CacheFolder(), zorfoundation::ToLibraryPath(c.cache));
    }
  }
  EXPECT_EQ(ZOR::Paths::CacheFolder(), u"");  // terminated with the Library
}

TEST(LibraryTest, TheDefaultHostAnswersEveryFolderAndTheDictionary) {
  zortest::TempFolder folder;
  const zorfoundation::Library library(
      {.cacheFolder = folder.Path() / "cache", .dataFolder = folder.Path()});
  EXPECT_EQ(ZOR::Paths::CacheFolder(), folder.File16("cache"));
  EXPECT_TRUE(fs::is_directory(folder.Path() / "cache"));  // made when asked for
  EXPECT_EQ((fs::status(folder.Path() / "cache").permissions() & fs::perms::all),
            fs::perms::owner_all);
  EXPECT_EQ(ZOR::Paths::ReadersFolder(), folder.File16("readers"));
  EXPECT_EQ(ZOR::Paths::WritersFolder(), folder.File16("writers"));
  EXPECT_EQ(ZOR::Paths::SystemPresetsFolder(), folder.File16("presets"));
  EXPECT_EQ(ZOR::Paths::PostEncoderCommandsFolder(), folder.File16("post-encoder-commands"));
}

TEST(LibraryTest, TheDictionaryAnswersItsTextsAndOnlyKnownServices) {
  zorfoundation::detail::DefaultHost host({});
  ASSERT_EQ(ZOR::InitLexelDict(&host), 0u);
  const auto* dictionary = static_cast<const zorfoundation::detail::Dictionary*>(ZOR::GetDictionary());
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary->Lookup("InvalidTimecode"), u"invalid timecode");
  EXPECT_EQ(dictionary->Lookup("NoSuchKey"), u"NoSuchKey");
  EXPECT_EQ(ZOR::TerminateLexelDict(&host), 0u);
  void* unknown = nullptr;
  EXPECT_EQ(host.AcquireService("Korv Host Service", 3, &unknown), ZOR::kResultNotFound);
  EXPECT_EQ(unknown, nullptr);
}

// A cache folder that others may write is used only when the options say
// it is shared on purpose. Each case runs in a child process of its own, for
// a process judges its cache folder once.
TEST(LibraryTest, ASharedCacheFolderIsUsedOnlyWhenTheOptionsSaySo) {
  zortest::TempFolder folder;
  for (const bool share : {false, true}) {
    SCOPED_TRACE(share ? "shared on purpose" : "not meant to be shared");
    const fs::path shared = folder.Path() / (share ? "shared" : "unshared");
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);  // 0777
    EXPECT_EXIT(
        {
          const zorfoundation::Library library({.cacheFolder = shared, .shareCacheFolder = share});
          UTF16String cacheFile;
          const uint32_t result = FolderRegistrar::RegisterFolder(
              zorfoundation::ToLibraryPath(shared), u"wav", cacheFile);
          std::exit(result == (share ? ZOR::kResultSuccess : ZOR::kResultCacheFolderUnsafe) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(fs::is_empty(shared), !share);
  }
}

// Inside a host that installed its services first, a Library changes
// nothing and stops nothing.
TEST(LibraryTest, AHostsOwnServicesStayInstalled) {
  zortest::TempFolder folder;
  zortest::FakeServicesManager host;
  host.SetFolder(ZOR::Paths::kCacheFolderEntry, folder.File("hosts"));
  ZORFoundation::Initialize(&host);
  {
    const zorfoundation::Library library;
    EXPECT_EQ(library.CacheFolder(), fs::path());
    EXPECT_EQ(ZOR::Paths::CacheFolder(), folder.File16("hosts"));
  }
  EXPECT_EQ(ZOR::Paths::CacheFolder(), folder.File16("hosts"));
  ZORFoundation::Terminate(&host);
}

}  // namespace
