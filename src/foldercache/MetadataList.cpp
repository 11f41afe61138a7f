// The locked view on one file's record.
#include <zorfoundation/FolderCache.h>

namespace zor {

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
  list_->SetString(baltrun::utility::UTF16to8(key).c_str(), value);
  dirty_ = true;
  return ZOR::kResultSuccess;
}

bool MetadataList::IsDirty() const {
  ZOR::CriticalRegionGuard view(region_);
  return dirty_;
}

}  // namespace zor
