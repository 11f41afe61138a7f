#include <zorfoundation/Files.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/os/SystemCalls.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

using namespace Korvanta::PathUtilities;
namespace fs = std::filesystem;

namespace {

UTF16String U16(const std::string& text) { return baltrun::utility::UTF8to16(text); }
std::string U8(const UTF16String& text) { return baltrun::utility::UTF16to8(text); }

using zortest::ScopedVariable;

// `path` is `head`, then `count` letters or digits, then `tail`.
bool HasShape(const std::string& path, const std::string& head, size_t count,
              const std::string& tail) {
  if (path.size() != head.size() + count + tail.size() || path.compare(0, head.size(), head) != 0 ||
      path.compare(path.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  return std::all_of(path.begin() + head.size(), path.end() - tail.size(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool IsEmptyFile(const std::string& path) {
  return fs::is_regular_file(path) && fs::file_size(path) == 0;
}

template <class Exception>
void ExpectThrowsWithText(const std::function<void()>& call, const char* text) {
  try {
    call();
    ADD_FAILURE() << "nothing thrown, expected: " << text;
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), text);
  }
}

constexpr char kUnableText[] = "PathUtilsException: file / directory could not be created";
constexpr char kNotFolderText[] = "PathUtilsException: Folder path is not valid";

}  // namespace

TEST(SpecialFolders, TempFolderIsTmpdirWhenItNamesAFolder) {
  zortest::TempFolder temp;
  temp.Write("file", "");
  struct Case {
    std::string tmpdir;
    std::string expected;
  };
  const Case cases[] = {
      {temp.Path().string(), temp.Path().string() + "/"},
      {temp.Path().string() + "//", temp.Path().string() + "/"},
      {temp.File("file"), "/tmp/"},
      {temp.File("missing"), "/tmp/"},
      {"", "/tmp/"},
  };
  for (const Case& c : cases) {
    ScopedVariable tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(U8(ZORGetTempFolder()), c.expected) << c.tmpdir;
  }
}

TEST(SpecialFolders, PreferencesFolderIsCreatedWhenMissing) {
  zortest::TempFolder temp;
  {
    ScopedVariable config("XDG_CONFIG_HOME", temp.File("xdg/config/"));
    EXPECT_EQ(U8(ZORGetPreferencesFolder()), temp.File("xdg/config"));
    EXPECT_TRUE(fs::is_directory(temp.File("xdg/config")));
  }
  {
    ScopedVariable config("XDG_CONFIG_HOME", "relative/is/ignored");
    ScopedVariable home("HOME", temp.File("home"));
    EXPECT_EQ(U8(ZORGetPreferencesFolder()), temp.File("home/.config"));
    EXPECT_TRUE(fs::is_directory(temp.File("home/.config")));
  }
  temp.Write("blocker", "");
  ScopedVariable config("XDG_CONFIG_HOME", temp.File("blocker/config"));
  ExpectThrowsWithText<UnableToCreateFile>([] { ZORGetPreferencesFolder(); }, kUnableText);
}

TEST(TempFileName, NameServesAsPrefixAndTheFileIsCreatedEmpty) {
  zortest::TempFolder temp;
  UTF16String name = u"pre";
  ZORGetTempFileName(U16(temp.Path().string()), name);
  const std::string path = U8(name);
  EXPECT_TRUE(HasShape(path, temp.Path().string() + "/preTemp_ZOR.", 6, "")) << path;
  EXPECT_TRUE(IsEmptyFile(path));

  UTF16String other = u"pre";
  ZORGetTempFileName(U16(temp.Path().string()), other);
  EXPECT_NE(other, name);
}

TEST(TempFileName, MissingFolderThrowsAndLeavesTheNameAlone) {
  zortest::TempFolder temp;
  UTF16String name = u"pre";
  ExpectThrowsWithText<UnableToCreateFile>(
      [&] { ZORGetTempFileName(U16(temp.File("missing")), name); }, kUnableText);
  EXPECT_EQ(name, u"pre");
}

TEST(TempFileName, DefaultFormLiesInTheTempFolderWithADoubleSlash) {
  zortest::TempFolder temp;
  ScopedVariable tmpdir("TMPDIR", temp.Path().string());
  const std::string path = U8(ZORGetTempFileName());
  EXPECT_TRUE(HasShape(path, temp.Path().string() + "//Temp_ZOR.", 6, "")) << path;
  EXPECT_TRUE(IsEmptyFile(path));
}

TEST(AutoFileName, EightUniqueCharactersBetweenBaseAndExtension) {
  zortest::TempFolder temp;
  std::set<UTF16String> seen;
  for (const std::string& folder : {temp.Path().string(), temp.Path().string() + "///"}) {
    for (int i = 0; i < 2; ++i) {
      const UTF16String path = GetAutoFileName(U16(folder), u"ZORCache", u".vpc");
      EXPECT_TRUE(HasShape(U8(path), temp.Path().string() + "/ZORCache", 8, ".vpc")) << U8(path);
      EXPECT_TRUE(IsEmptyFile(U8(path)));
      EXPECT_TRUE(seen.insert(path).second);
    }
  }
}

TEST(AutoFileName, ExtensionIsUsedAsGivenAndMayBeEmpty) {
  zortest::TempFolder temp;
  const std::string plain = U8(GetAutoFileName(U16(temp.Path().string()), u"", u""));
  EXPECT_TRUE(HasShape(plain, temp.Path().string() + "/", 8, "")) << plain;
  const std::string dotless = U8(GetAutoFileName(U16(temp.Path().string()), u"b", u"txt"));
  EXPECT_TRUE(HasShape(dotless, temp.Path().string() + "/b", 8, "txt")) << dotless;
}

TEST(AutoFileName, FolderMustBeAnExistingFolder) {
  zortest::TempFolder temp;
  temp.Write("file", "");
  const std::pair<std::string, int> cases[] = {
      {temp.File("file"), ENOTDIR}, {temp.File("missing"), ENOENT}, {std::string(), ENOENT}};
  for (const auto& [folder, error] : cases) {
    // Clang 14 cannot capture a structured binding: capture a name for it.
    ExpectThrowsWithText<NotAValidFolderPath>(
        [&path = folder] { GetAutoFileName(U16(path), u"b", u".x"); }, kNotFolderText);
    EXPECT_EQ(ZOR::LastSystemError(), error) << folder;
  }
}

TEST(AutoFileName, FailedCreationThrows) {
  zortest::TempFolder temp;
  ZORFoundation::os::ScopedSystemCall refuse(&ZORFoundation::os::SystemCallTable::mkstemps,
                                             +[](char*, int) {
                                               errno = EACCES;
                                               return -1;
                                             });
  ExpectThrowsWithText<UnableToCreateFile>(
      [&] { GetAutoFileName(U16(temp.Path().string()), u"b", u".x"); }, kUnableText);
  EXPECT_EQ(ZOR::LastSystemError(), EACCES);
  EXPECT_TRUE(fs::is_empty(temp.Path()));
}

TEST(AutoFileName, ThreadsCallingAtOnceNeverShareAPath) {
  zortest::TempFolder temp;
  constexpr int kThreads = 8;
  std::vector<std::vector<UTF16String>> results(kThreads);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 2; ++i) {
        results[t].push_back(GetAutoFileName(U16(temp.Path().string()), u"ZORCache", u".vpc"));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<UTF16String> all;
  for (const auto& paths : results) {
    for (const UTF16String& path : paths) {
      EXPECT_TRUE(IsEmptyFile(U8(path)));
      all.insert(path);
    }
  }
  EXPECT_EQ(all.size(), 2u * kThreads);
}

TEST(ModuleName, IsTheProgramsShortName) {
  EXPECT_EQ(U8(GetModuleName()), program_invocation_short_name);
}
