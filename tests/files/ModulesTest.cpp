#include <zorfoundation/Files.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/TempFolder.h"

using namespace Korvanta;
namespace fs = std::filesystem;

namespace {

UTF16String U16(const std::string& text) { return baltrun::utility::UTF8to16(text); }

struct ModuleCloser {
  void operator()(ZORModule* module) const { ZORUnloadLibrary(module); }
};
using ModuleHolder = std::unique_ptr<ZORModule, ModuleCloser>;

ModuleHolder Load(const std::string& path) {
  return ModuleHolder(ZORLoadLibraryW(U16(path).c_str(), nullptr, 0));
}

constexpr char kGreeting[] = "hello from the module\n";

// The resource's first bytes as text (the data carries no length; the
// resources read here all hold the greeting), or "(null)" when there is none.
std::string Resource(ZORModuleRef module, const UTF16String& name) {
  unsigned char* data = ZORGetResourceData(module, 0, name);
  if (data == nullptr) return "(null)";
  std::string text(reinterpret_cast<char*>(data), sizeof kGreeting - 1);
  ZORFreeResource(module, 0, data);
  return text;
}

// The test module and its resources, copied into a fresh folder beside a
// file that no resource name may reach.
class ModuleCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path built = ZORTEST_MODULE;
    fs::copy_file(built, temp_.Path() / built.filename());
    fs::copy(built.parent_path() / "zortest_module.resources",
             temp_.Path() / "zortest_module.resources", fs::copy_options::recursive);
    temp_.Write("outside.txt", "secret\n");
    ASSERT_EQ(mkfifo(temp_.File("zortest_module.resources/pipe").c_str(), 0600), 0);
  }
  std::string ModulePath() const { return temp_.File("zortest_module.so"); }

  zortest::TempFolder temp_;
};

}  // namespace

TEST_F(ModuleCopy, LoadsAndFindsExportedFunctions) {
  ModuleHolder module = Load(ModulePath());
  ASSERT_NE(module, nullptr);
  auto add = reinterpret_cast<int (*)(int, int)>(ZORGetProcAddress(module.get(), "ZorTestAdd"));
  auto name = reinterpret_cast<const char* (*)()>(ZORGetProcAddress(module.get(), "ZorTestName"));
  ASSERT_NE(add, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_STREQ(name(), "zortest");
  EXPECT_EQ(ZORGetProcAddress(module.get(), "NoSuchFunction"), nullptr);
  EXPECT_EQ(ZORGetProcAddress(module.get(), "malloc"), nullptr);  // its C library's, not its own
  EXPECT_EQ(ZORGetProcAddress(module.get(), nullptr), nullptr);
  EXPECT_EQ(ZORGetProcAddress(nullptr, "ZorTestAdd"), nullptr);
}

TEST_F(ModuleCopy, WhatIsNoModuleDoesNotLoad) {
  for (const std::string& path : {temp_.File("outside.txt"), temp_.File("missing.so"),
                                  temp_.File("zortest_module.resources"),
                                  temp_.File("zortest_module.resources/pipe"),  // never waited on
                                  std::string()}) {
    EXPECT_EQ(Load(path), nullptr) << path;
  }
  EXPECT_EQ(ZORLoadLibraryW(nullptr, nullptr, 0), nullptr);
  EXPECT_TRUE(ZORUnloadLibrary(nullptr));
}

TEST_F(ModuleCopy, RelativePathIsTakenFromTheCurrentFolder) {
  const fs::path saved = fs::current_path();
  fs::current_path(temp_.Path());
  ModuleHolder module = Load("zortest_module.so");
  ModuleHolder searched = Load("libc.so.6");  // a bare name is not searched for
  fs::current_path(saved);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(searched, nullptr);
  EXPECT_EQ(Resource(module.get(), u"greeting.txt"), kGreeting);
}

TEST_F(ModuleCopy, ResourcesAreTheFilesOfTheResourceFolder) {
  ModuleHolder module = Load(ModulePath());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(ZORLoadResource(module.get(), u""), 0);
  struct Case {
    const char16_t* name;
    const char* expected;
  };
  const Case cases[] = {
      {u"greeting.txt", kGreeting},
      {u"empty.bin", "(null)"},           // zero length
      {u"missing.txt", "(null)"},
      {u"pipe", "(null)"},                // not a regular file, and never waited on
      {u"sub", "(null)"},                 // a folder
      {u"sub/nested.txt", "(null)"},      // names with `/` reach no resource
      {u"../outside.txt", "(null)"},
      {u"..", "(null)"},
      {u".", "(null)"},
      {u"", "(null)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resource(module.get(), c.name), c.expected) << baltrun::utility::UTF16to8(c.name);
  }
  EXPECT_EQ(Resource(module.get(), UTF16String(u"greeting.txt\0x", 14)), "(null)");
  EXPECT_EQ(Resource(nullptr, u"greeting.txt"), "(null)");
  ZORFreeResource(module.get(), 0, nullptr);
}

TEST_F(ModuleCopy, ModuleWithoutResourceFolderHasNoResourceMap) {
  fs::remove_all(temp_.Path() / "zortest_module.resources");
  ModuleHolder module = Load(ModulePath());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(ZORLoadResource(module.get(), u""), kNoResourceMap);
  EXPECT_EQ(ZORLoadResource(nullptr, u""), kNoResourceMap);
  EXPECT_EQ(Resource(module.get(), u"greeting.txt"), "(null)");
}
