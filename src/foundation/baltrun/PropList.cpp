// baltrun property list: a tree of text, 64-bit values and child lists.
#include <zorfoundation/CoreLibrary.h>

#include <algorithm>

namespace baltrun::proplist {

PropList::PropList() = default;
PropList::~PropList() = default;

bool PropList::GetString(const char* key, UTF16String* value) const {
  if (key == nullptr) return false;
  auto found = strings_.find(std::string_view(key));
  if (found == strings_.end()) return false;
  if (value != nullptr) *value = found->second;
  return true;
}

void PropList::SetString(const char* key, const UTF16String& value) {
  if (key == nullptr) return;
  strings_.insert_or_assign(std::string(key), value);
}

bool PropList::GetInt64(const char* key, int64_t* value) const {
  if (key == nullptr) return false;
  auto found = integers_.find(std::string_view(key));
  if (found == integers_.end()) return false;
  if (value != nullptr) *value = found->second;
  return true;
}

void PropList::SetInt64(const char* key, int64_t value) {
  if (key == nullptr) return;
  integers_.insert_or_assign(std::string(key), value);
}

PropList* PropList::FindChild(const char* key) const {
  if (key == nullptr) return nullptr;
  auto found = children_.find(std::string_view(key));
  return found == children_.end() ? nullptr : found->second.get();
}

PropList* PropList::CreateChild(const char* key) {
  if (key == nullptr) return nullptr;
  auto [position, inserted] = children_.try_emplace(std::string(key));
  if (inserted) position->second = std::make_unique<PropList>();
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
