// The locked view on one file's record.
#include <zorfoundation/FolderCache.h>

#include <array>
#include <string_view>

namespace zor {
namespace {

// The stamp's keys hold the search's integers; a text under one of them
// would give the key two kinds of value, which a cache file cannot hold.
bool IsStampKey(std::string_view key) {
  constexpr std::array<std::string_view, 4> kStampKeys{kDateModifiedKey, kFileSizeKey,
                                                       kFileInodeKey, kDateStatusChangedKey};
  for (std::string_view stampKey : kStampKeys) {
    if (key == stampKey) return true;
  }
  return false;
}

}  // namespace

MetadataList::MetadataList(baltrun::proplist::PropList* list) : list_(list) {}

uint32_t MetadataList::GetValue(const UTF16String& key, UTF16String& value) const {
  ZOR::CriticalRegionGuard view(region_);
  if (list_ == nullptr) return ZOR::kResultNoSuchValue;
  const bool present = list_->GetString(baltrun::utility::UTF16to8(key).c_str(), &value);
  return present ? ZOR::kResultSuccess : ZOR::kResultNoSuchValue;
}

uint32_t MetadataList::SetValue(const UTF16String& key, const UTF16String& value) {
  ZOR::CriticalRegionGuard view(region_);
  if (list_ == nullptr) return ZOR::kResultNoSuchValue;
  const UTF8String name = baltrun::utility::UTF16to8(key);
  if (IsStampKey(name)) return ZOR::kResultInvalidArgument;
  list_->SetString(name.c_str(), value);
  dirty_ = true;
  return ZOR::kResultSuccess;
}

bool MetadataList::IsDirty() const {
  ZOR::CriticalRegionGuard view(region_);
  return dirty_;
}

}  // namespace zor
