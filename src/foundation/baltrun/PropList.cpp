// baltrun property list: a tree of text, 64-bit values and child lists.
#include <zorfoundation/CoreLibrary.h>

#include <algorithm>
#include <utility>

namespace baltrun::proplist {

PropList::PropList() = default;
PropList::~PropList() = default;

namespace {

template <class Map, class Value>
bool Lookup(const Map& map, const char* key, Value* value) {
  if (key == nullptr) return false;
  auto found = map.find(std::string_view(key));
  if (found == map.end()) return false;
  if (value != nullptr) *value = found->second;
  return true;
}

// Hints at the end: lists are loaded from files in key order, and a wrong
// hint costs one comparison.
template <class Map, class Value>
void Assign(Map& map, const char* key, Value&& value) {
  if (key != nullptr) map.insert_or_assign(map.end(), std::string(key), std::forward<Value>(value));
}

}  // namespace

bool PropList::GetString(const char* key, UTF16String* value) const {
  return Lookup(strings_, key, value);
}
void PropList::SetString(const char* key, UTF16String value) { Assign(strings_, key, std::move(value)); }

bool PropList::GetInt64(const char* key, int64_t* value) const {
  return Lookup(integers_, key, value);
}
void PropList::SetInt64(const char* key, int64_t value) { Assign(integers_, key, value); }

PropList* PropList::FindChild(const char* key) const {
  if (key == nullptr) return nullptr;
  auto found = children_.find(std::string_view(key));
  return found == children_.end() ? nullptr : found->second.get();
}

PropList* PropList::CreateChild(const char* key) {
  if (key == nullptr) return nullptr;
  auto position = children_.try_emplace(children_.end(), std::string(key));
  if (position->second == nullptr) position->second = std::make_unique<PropList>();
  return position->second.get();
}

void PropList::Clear() {
  strings_.clear();
  integers_.clear();
  children_.clear();
}

bool PropList::operator==(const PropList& other) const {
  auto sameChild = [](const auto& left, const auto& right) {
    return left.first == right.first && *left.second == *right.second;
  };
  return strings_ == other.strings_ && integers_ == other.integers_ &&
         std::equal(children_.begin(), children_.end(), other.children_.begin(),
                    other.children_.end(), sameChild);
}

}  // namespace baltrun::proplist
