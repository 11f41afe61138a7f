/*
 * Checks that MetadataList reads and writes text values directly in the PropList it is given,
 * becomes dirty through a successful write but not through a read, and answers kResultNoSuchValue
 * when the value or the list is missing.
 */
#include <zorfoundation/FolderCache.h>

#include <gtest/gtest.h>

namespace {

using baltrun::proplist::PropList;

TEST(MetadataList, ReadsAndWritesTextValuesOfItsList) {
  PropList record;
  record.SetString("Codec", u"ProRes");
  zor::MetadataList metadata(&record);
  EXPECT_FALSE(metadata.IsDirty());

  UTF16String value = u"untouched";
  EXPECT_EQ(metadata.GetValue(u"Codec", value), ZOR::kResultSuccess);
  EXPECT_EQ(value, u"ProRes");
  EXPECT_FALSE(metadata.IsDirty()) << "reading marks nothing";

  EXPECT_EQ(metadata.SetValue(u"Dur\u00e9e", u"12 s"), ZOR::kResultSuccess);
  EXPECT_TRUE(metadata.IsDirty());
  UTF16String written;
  // Asks the record itself, to show that the write reached the caller's list. The key is split
  // before "e", a hex digit that the escape would otherwise take in.
  ASSERT_TRUE(record.GetString("Dur\xC3\xA9" "e", &written)) << "keys are stored in UTF-8";
  EXPECT_EQ(written, u"12 s");
}

TEST(MetadataList, MissingValuesAndMissingListsAreNoSuchValue) {
  PropList record;
  record.SetInt64("Frames", 25);  // a 64-bit value is no text value
  zor::MetadataList withList(&record);
  zor::MetadataList withoutList(nullptr);

  struct Case {
    const char* name;
    zor::MetadataList& metadata;
    const char16_t* key;
  } cases[] = {
      {"absent key", withList, u"Codec"},
      {"key of another kind", withList, u"Frames"},
      {"no list", withoutList, u"Codec"},
  };
  for (const Case& c : cases) {
    UTF16String value = u"untouched";
    EXPECT_EQ(c.metadata.GetValue(c.key, value), ZOR::kResultNoSuchValue) << c.name;
    EXPECT_EQ(value, u"untouched") << c.name;
  }
  // A write without a list fails and must not mark anything as changed.
  EXPECT_EQ(withoutList.SetValue(u"Codec", u"x"), ZOR::kResultNoSuchValue);
  EXPECT_FALSE(withoutList.IsDirty());
}

}  // namespace
