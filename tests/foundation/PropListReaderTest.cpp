/*
 * Compares two ways of loading a property list file. ReadWrittenFile takes only text in the form
 * the writer produces, while LoadWithTree reads through a tree. The first test saves a large list
 * built by FillWritten and wants both readers to give back an equal one. The second hands
 * ReadWrittenFile hand-made files that it must refuse, and checks that a refusal leaves the output
 * list empty.
 */
#include "foundation/baltrun/PropListReader.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/baltrun/PropListFileInternal.h"
#include "support/TempFolder.h"

namespace {

using baltrun::proplist::PropList;
namespace utils = baltrun::proplist::utils;

// Every kind of text, integer and nesting the writer writes, with values
// longer than the reader's block and records that straddle its edges.
void FillWritten(PropList& list) {
  list.SetString("", u"the empty key");
  // An XML parser turns a bare carriage return, or one before a line feed, into a single line
  // feed. These line ends survive only if the writer escapes them and both readers undo that.
  list.SetString("Lines", u"one\ntwo\r\nthree\r");
  list.SetString("Markup", u"<dict> & </key> \"quoted\" 'single' ]]> &#13;");
  // XML 1.0 does not allow U+0001 or U+001F as characters, so a value holding them tests how
  // writer and readers agree beyond plain XML.
  list.SetString("Controls", u"\u0001\u001F\t");
  list.SetString("K\xC3\xA4se \x01<&>\r", u"K\u00e4se \U0001F600");
  list.SetString("Long", UTF16String(600 * 1024, u'&'));
  list.SetInt64("Max", INT64_MAX);
  list.SetInt64("Min", INT64_MIN);
  for (int i = 0; i < 5000; ++i) {
    PropList* record = list.CreateChild(("clip_" + std::to_string(i) + ".mov").c_str());
    record->SetString("Codec", u"mov");
    record->SetInt64("DateModified", 1700000000000000000 + i);
    // Records 0, 1000, 2000, 3000 and 4000 also get a child with nothing in it, which must come
    // back as an empty list and not vanish.
    if (i % 1000 == 0) record->CreateChild("Empty");
  }
  PropList* deep = list.CreateChild("Deep");
  // With "Deep" itself this makes 256 children nested in one another; the text at the bottom shows
  // that no level was lost.
  for (int level = 0; level < 255; ++level) deep = deep->CreateChild("Level");
  deep->SetString("Bottom", u"reached");
}

TEST(PropListReader, TakesWhatTheWriterWritesAndReadsItAsTheTreeReaderDoes) {
  zortest::TempFolder folder;
  const std::string path = folder.File("written.plist");
  PropList written;
  FillWritten(written);
  utils::SavePropList(baltrun::utility::UTF8to16(path), written);
  PropList streamed, tree;
  ASSERT_TRUE(utils::ReadWrittenFile(path, streamed));
  utils::LoadWithTree(path, tree);
  EXPECT_TRUE(streamed == written);
  EXPECT_TRUE(tree == written);
}

// What the writer does not write goes to the tree reader, which reads it
// (or finds the damage) itself.
TEST(PropListReader, LeavesEveryOtherFileToTheTreeReader) {
  zortest::TempFolder folder;
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n\t<dict>\n";
  const std::string tail = "\t</dict>\n</plist>\n";
  struct Case {
    const char* name;
    std::string contents;
  };
  // The NUL case passes its length, 32, because a string built from a plain literal would end at
  // the zero byte: 12 bytes of key, 8 of opening tag, 3 of value and 9 of closing tag.
  const Case cases[] = {
      {"another frame", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>"},
      {"a comment", head + "<!-- note --><key>a</key><string>b</string>" + tail},
      {"CDATA", head + "<key>a</key><string><![CDATA[<b>]]></string>" + tail},
      {"an empty element tag", head + "<key>a</key><string/>" + tail},
      {"a hexadecimal reference", head + "<key>a</key><string>&#x1F600;</string>" + tail},
      {"a key twice", head + "<key>a</key><string>1</string><key>a</key><string>2</string>" + tail},
      {"keys out of order", head + "<key>b</key><string>1</string><key>a</key><string>2</string>" + tail},
      {"kinds out of order", head + "<key>a</key><integer>1</integer><key>b</key><string>2</string>" + tail},
      {"a key of two kinds", head + "<key>a</key><string>1</string><key>a</key><integer>2</integer>" + tail},
      {"a value of another type", head + "<key>a</key><real>1.5</real>" + tail},
      {"a bad integer", head + "<key>a</key><integer>0x10</integer>" + tail},
      {"a NUL byte", head + std::string("<key>a</key><string>x\0y</string>", 32) + tail},
      {"text outside a value", head + "<key>a</key>stray<string>b</string>" + tail},
      {"more after the end", head + tail + "<plist/>"},
      {"cut short", head + "<key>a</key><string>b</string><key>c</key><dict><key>d</key>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write("other.plist", c.contents);
    PropList streamed;
    EXPECT_FALSE(utils::ReadWrittenFile(path, streamed));
    // Several cases hold good entries before the point of refusal, such as "a" in the file cut
    // short. None of them may stay behind in the list.
    EXPECT_TRUE(streamed == PropList());
  }
}

}  // namespace
