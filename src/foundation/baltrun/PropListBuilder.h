// What the library's own builders of large lists (the property-list loader,
// the folder cache's records) need of a PropList beyond its public
// operations: room made once for a list's entries, and a child list made
// with room for its own, so that a list takes one block.
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <cstdint>
#include <string_view>

namespace baltrun::proplist {

class PropListBuilder {
 public:
  // Room for `more` entries, so that adding them allocates nothing.
  static void Reserve(PropList& list, uint32_t more);
  // Gives back the spare room of a list that has all its entries.
  static void ShrinkToFit(PropList& list);
  // CreateChild, a new child with room for `capacity` entries.
  static PropList* CreateChild(PropList& list, const char* key, uint32_t capacity);
  // SetString without a UTF16String in between.
  static void SetString(PropList& list, const char* key, std::u16string_view value);

  // For a list built in the order of a file (its texts, then its integers,
  // then its children, each kind in ascending key order, every key new): an
  // entry added at the end, where it belongs, without looking for its key.
  static void AppendString(PropList& list, const char* key, std::u16string_view value);
  static void AppendInteger(PropList& list, const char* key, int64_t value);
  static PropList* AppendChild(PropList& list, const char* key, uint32_t capacity);

  // A new entry of `key`, which `list` lacks, at `position`, where it
  // belongs among the entries of its kind (the list's own insertions).
  static void InsertString(PropList& list, uint32_t position, const char* key, std::u16string_view value);
  static void InsertInteger(PropList& list, uint32_t position, const char* key, int64_t value);
  static PropList* InsertChild(PropList& list, uint32_t position, const char* key, uint32_t capacity);
};

}  // namespace baltrun::proplist
