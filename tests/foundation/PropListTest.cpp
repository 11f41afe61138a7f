#include <zorfoundation/CoreLibrary.h>

#include <gtest/gtest.h>

using baltrun::proplist::PropList;

TEST(PropList, KeysOfEachKindLiveSideBySide) {
  PropList list;
  list.SetString("Name", u"first");
  list.SetString("Name", u"second");  // replaces
  list.SetInt64("Name", INT64_MIN);
  PropList* child = list.CreateChild("Name");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(list.CreateChild("Name"), child);  // found, not created again
  EXPECT_EQ(list.FindChild("Name"), child);

  UTF16String text;
  int64_t value = 0;
  EXPECT_TRUE(list.GetString("Name", &text));
  EXPECT_EQ(text, u"second");
  EXPECT_TRUE(list.GetInt64("Name", &value));
  EXPECT_EQ(value, INT64_MIN);
}

TEST(PropList, AbsentKeysLeaveTheValueUntouched) {
  PropList list;
  UTF16String text = u"kept";
  int64_t value = 7;
  EXPECT_FALSE(list.GetString("Missing", &text));
  EXPECT_FALSE(list.GetInt64("Missing", &value));
  EXPECT_EQ(text, u"kept");
  EXPECT_EQ(value, 7);
  EXPECT_EQ(list.FindChild("Missing"), nullptr);
}

TEST(PropList, ANullKeyNamesNothing) {
  PropList list;
  list.SetString(nullptr, u"x");
  list.SetInt64(nullptr, 1);
  EXPECT_EQ(list.CreateChild(nullptr), nullptr);
  EXPECT_FALSE(list.GetString(nullptr, nullptr));
  EXPECT_FALSE(list.GetInt64(nullptr, nullptr));
  EXPECT_EQ(list.FindChild(nullptr), nullptr);
  EXPECT_TRUE(list == PropList());
}

TEST(PropList, EqualityLooksIntoChildrenAndClearEmpties) {
  PropList a, b;
  for (PropList* list : {&a, &b}) {
    list->SetString("s", u"v");
    list->CreateChild("c")->SetInt64("n", 1);
  }
  EXPECT_TRUE(a == b);
  b.FindChild("c")->SetInt64("n", 2);
  EXPECT_FALSE(a == b);
  a.Clear();
  EXPECT_TRUE(a == PropList());
  EXPECT_TRUE(a.Strings().empty() && a.Integers().empty() && a.Children().empty());
}
