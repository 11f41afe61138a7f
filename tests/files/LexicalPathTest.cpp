#include "files/LexicalPath.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/WorkingFolder.h"
#include "support/TempFolder.h"

namespace {

using ZORFoundation::files::AbsoluteNormalPath;
using ZORFoundation::files::LexicallyNormalPath;

TEST(LexicalPath, FoldsDotsAndSlashesByTextAlone) {
  const struct Case {
    const char16_t* path;
    const char16_t* normal;
  } cases[] = {
      {u"/", u"/"},          {u"//", u"/"},           {u"/a", u"/a"},
      {u"/a/", u"/a"},       {u"/a//b/./c/", u"/a/b/c"}, {u"/a/b/../c", u"/a/c"},
      {u"/a/b/../../..", u"/"}, {u"/..", u"/"},       {u"/./.", u"/"},
      {u"/a/.b/..c/...", u"/a/.b/..c/..."},           {u"/a#mov", u"/a#mov"},
      {u"a/b", u""},         {u"./a", u""},           {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LexicallyNormalPath<char16_t>(c.path), c.normal)
        << baltrun::utility::UTF16to8(c.path);
  }
  EXPECT_EQ(LexicallyNormalPath<char>("/caf\xE9//x/../"), "/caf\xE9") << "bytes stay as they are";
}

TEST(LexicalPath, ARelativePathIsTakenAgainstTheWorkingFolder) {
  zortest::TempFolder root;
  std::filesystem::create_directories(root.Path() / "a" / "b");
  const zortest::WorkingFolder in(root.Path() / "a");
  const UTF16String a = baltrun::utility::UTF8to16(root.File("a"));
  EXPECT_EQ(AbsoluteNormalPath(u"."), a);
  EXPECT_EQ(AbsoluteNormalPath(u"./b/"), a + u"/b");
  EXPECT_EQ(AbsoluteNormalPath(u"../a/b/.."), a);
  EXPECT_EQ(AbsoluteNormalPath(u""), u"");
}

}  // namespace
