/*
 * Checks PropList, a sorted store that keeps texts, 64-bit integers and child lists under separate
 * sets of keys. Small tests fix the rules for lookup, null keys, equality and clearing. A long
 * random run then compares the list with std::map models, and the last test inserts children while
 * an iterator walks them. Two promises matter to code that holds on to results: a child's address
 * stays the same as entries are added, and the iterator of the walk stays usable across
 * CreateChild.
 */
#include <zorfoundation/CoreLibrary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using baltrun::proplist::PropList;

TEST(PropList, KeysOfEachKindLiveSideBySide) {
  PropList list;
  list.SetString("Name", u"first");
  list.SetString("Name", u"second");  // replaces
  // The integer and the child share the key with the text but do not displace it; the reads below
  // still find "second" and INT64_MIN.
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
  // Both variables start with values a lookup could not produce here, so a getter that cleared its
  // output before failing would be noticed. Callers can preset a default in the same way.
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
  // The output pointers are null too, so a null key has to be turned away before anything is
  // written through them.
  EXPECT_FALSE(list.GetString(nullptr, nullptr));
  EXPECT_FALSE(list.GetInt64(nullptr, nullptr));
  EXPECT_EQ(list.FindChild(nullptr), nullptr);
  // The setters above must not have filed their values under some substitute such as the empty
  // key, which is a valid key of its own.
  EXPECT_TRUE(list == PropList());
}

TEST(PropList, EqualityLooksIntoChildrenAndClearEmpties) {
  PropList a, b;
  for (PropList* list : {&a, &b}) {
    list->SetString("s", u"v");
    list->CreateChild("c")->SetInt64("n", 1);
  }
  EXPECT_TRUE(a == b);
  // FindChild gives access to the stored child itself, so this edit changes b, while a keeps its
  // own child with the value 1.
  b.FindChild("c")->SetInt64("n", 2);
  EXPECT_FALSE(a == b);
  a.Clear();
  EXPECT_TRUE(a == PropList());
  // The three views are checked as well, so that the result does not rest on the equality operator
  // alone.
  EXPECT_TRUE(a.Strings().empty() && a.Integers().empty() && a.Children().empty());
}

// Lists whose entries differ in a key alone are not equal, whatever the kind
// and wherever in the tree.
TEST(PropList, ListsThatDifferOnlyInAKeyAreUnequal) {
  struct Case {
    const char* name;
    void (*fill)(PropList&, const char* key);
  };
  const Case cases[] = {
      {"text", [](PropList& list, const char* key) { list.SetString(key, u"v"); }},
      {"integer", [](PropList& list, const char* key) { list.SetInt64(key, 1); }},
      {"child", [](PropList& list, const char* key) { list.CreateChild(key); }},
      {"in a child", [](PropList& list, const char* key) { list.CreateChild("c")->SetInt64(key, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pairs differ in the last byte at equal length, in length where one key begins the other,
    // and in being empty at all. Comparing in both directions catches a comparison that looks only
    // at the keys of one side.
    for (const auto& [mine, theirs] : {std::pair{"key", "kex"}, {"key", "keys"}, {"a", ""}}) {
      PropList a, b;
      for (PropList* list : {&a, &b}) list->SetString("same", u"s");
      c.fill(a, mine);
      c.fill(b, theirs);
      EXPECT_FALSE(a == b) << mine << " against " << theirs;
      EXPECT_FALSE(b == a) << theirs << " against " << mine;
    }
  }
}

// Keys in every order, repeated, of every kind, against plain maps: the
// views walk the same keys and values in the same order, and a child keeps
// its address however many entries move around it.
TEST(PropList, MatchesPlainMapsThroughRandomInsertions) {
  // The standard fixes the output of this generator for a given seed, so a failing step comes up
  // again on the next run.
  std::mt19937 random(15);
  PropList list;
  std::map<std::string, std::u16string> texts;
  std::map<std::string, int64_t> integers;
  // For each child key the model keeps the address CreateChild first returned and the integers the
  // child should hold.
  std::map<std::string, std::pair<PropList*, std::map<std::string, int64_t>>> children;
  auto expectSame = [&](int step) {
    SCOPED_TRACE(step);
    // The loops move a map iterator along with the view, so sizes must agree first; a longer view
    // would push that iterator past its end. The assertion leaves only this lambda, and the steps
    // go on.
    ASSERT_EQ(list.Strings().size(), texts.size());
    auto text = texts.begin();
    for (const auto& [key, value] : list.Strings()) {
      EXPECT_EQ(key, text->first);
      EXPECT_EQ(value, text->second);
      ++text;
    }
    ASSERT_EQ(list.Integers().size(), integers.size());
    EXPECT_TRUE(std::equal(list.Integers().begin(), list.Integers().end(), integers.begin(),
                           [](const auto& item, const auto& entry) {
                             return item.first == entry.first && item.second == entry.second;
                           }));
    ASSERT_EQ(list.Children().size(), children.size());
    auto child = children.begin();
    for (const auto& [key, record] : list.Children()) {
      EXPECT_EQ(key, child->first);
      EXPECT_EQ(record.get(), child->second.first);
      // Equal sizes, together with every expected name being found with its value, rule out extra
      // entries in the child.
      EXPECT_EQ(record->Integers().size(), child->second.second.size());
      for (const auto& [name, value] : child->second.second) {
        int64_t stored = 0;
        EXPECT_TRUE(record->GetInt64(name.c_str(), &stored) && stored == value);
      }
      ++child;
    }
  };
  // In every 3000 steps the numbers climb from 0 to 999, fall from 1000 to 1, then are random
  // below 1000; step 1250 gives 750. Keys sort as text, so "key 10" comes before "key 2" and even
  // the runs insert in the middle.
  for (int step = 0; step < 6000; ++step) {
    // Runs of ascending and descending keys between random ones.
    const int n = step % 3000 < 1000 ? step % 1000 : step % 3000 < 2000 ? 1000 - step % 1000
                                                                          : static_cast<int>(random() % 1000);
    const std::string key = "key " + std::to_string(n);
    switch (random() % 3) {
      case 0: {
        // Lengths run from 0 to 11, so empty texts are stored too.
        const std::u16string value(random() % 12, static_cast<char16_t>(u'a' + step % 26));
        list.SetString(key.c_str(), value);
        texts[key] = value;
        break;
      }
      case 1:
        list.SetInt64(key.c_str(), step);
        integers[key] = step;
        break;
      default: {
        PropList* child = list.CreateChild(key.c_str());
        // A new key gets a null address from the map, which marks the first creation. Both names
        // refer into the map entry, so the assignments below update the model.
        auto& [address, values] = children[key];
        if (address != nullptr) {
          EXPECT_EQ(child, address);
        }
        address = child;
        const std::string name = "n" + std::to_string(random() % 6);
        child->SetInt64(name.c_str(), step);
        values[name] = step;
      }
    }
    // The full comparison runs after steps 999, 1999 and so on up to 5999, since walking
    // everything at each step would be slow.
    if (step % 1000 == 999) expectSame(step);
  }
  list.Clear();
  EXPECT_TRUE(list == PropList());
  list.CreateChild("again")->SetString("after", u"a clear");
  UTF16String text;
  EXPECT_TRUE(list.FindChild("again")->GetString("after", &text) && text == u"a clear");
}

// A folder's files merged with their records in one walk: a record created
// just before the position of the walk's iterator is what that iterator
// names next.
TEST(PropList, AWalkCreatingWhatIsMissingSeesEachKeyOnce) {
  PropList records;
  for (const char* key : {"b", "d", "f"}) records.CreateChild(key);
  std::vector<std::string> found;
  auto record = records.Children().begin();
  for (const std::string file : {"a", "b", "c", "d", "e", "f", "g"}) {
    while (record != records.Children().end() && record->first < file) ++record;
    if (record == records.Children().end() || record->first != file) {
      PropList* created = records.CreateChild(file.c_str());
      // With "a", the iterator stood at "b" and must now name the new "a". With "g" it had reached
      // the end, and must now differ from the new end and name "g". The assertion comes before the
      // dereference below.
      ASSERT_NE(record, records.Children().end());
      EXPECT_EQ(record->second.get(), created);
    }
    found.emplace_back(record->first);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_EQ(records.Children().size(), 7u);
}
