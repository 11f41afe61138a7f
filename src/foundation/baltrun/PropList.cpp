// baltrun property list: a tree of text, 64-bit values and child lists.
//
//   1. Texts: a length and the UTF-16 units in one block.
//   2. The key pool: the keys of texts and integers, kept once per tree.
//   3. Entries: one sorted array per list with its spare room (a gap) where
//      the last insertion happened, and the blocks of child lists.
//   4. The operations.
//
// A cache of a folder's files holds one child list per file, a few values
// each: every block of a record is one allocation the size of a few entries,
// and nothing is allocated per key.
#include <zorfoundation/CoreLibrary.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "foundation/baltrun/PropListBuilder.h"

namespace baltrun::proplist {

// ---- 1. Texts ---------------------------------------------------------------------
//
// A text of up to three units is kept in its entry; a longer one in a block
// of its own.

struct PropList::Text {
  uint32_t length;

  static Text* New(std::u16string_view units) {
    if (units.size() > UINT32_MAX) throw std::length_error("property list: text too long");
    void* block = ::operator new(sizeof(Text) + units.size() * sizeof(char16_t));
    Text* text = new (block) Text{static_cast<uint32_t>(units.size())};
    std::memcpy(text->Units(), units.data(), units.size() * sizeof(char16_t));
    return text;
  }
  static void Delete(Text* text) { ::operator delete(text); }

  char16_t* Units() { return reinterpret_cast<char16_t*>(this + 1); }
  std::u16string_view View() { return {Units(), length}; }

  // A text of at most kShortUnits units lives in the entry itself, in place
  // of the pointer to its block (a record's generated value is mostly such a
  // word): the lowest byte holds 1 (no block is at an odd address) and the
  // length times 2, and the units follow from the third byte on.
  static constexpr size_t kShortUnits = 3;

  static bool IsShort(const Entry& entry) { return (reinterpret_cast<uintptr_t>(entry.text) & 1) != 0; }

  static std::u16string_view ViewOf(const Entry& entry) {
    if (!IsShort(entry)) return entry.text->View();
    const auto* bytes = reinterpret_cast<const unsigned char*>(&entry.text);
    return {reinterpret_cast<const char16_t*>(bytes + 2), static_cast<size_t>(bytes[0] >> 1)};
  }

  // Stores `units` in `entry`, its old text released.
  static void Store(Entry& entry, std::u16string_view units) {
    if (!IsShort(entry) && entry.text != nullptr && entry.text->length == units.size()) {
      std::memcpy(entry.text->Units(), units.data(), units.size() * sizeof(char16_t));
      return;
    }
    Text* block = units.size() > kShortUnits ? New(units) : nullptr;
    Release(entry);
    if (block != nullptr) {
      entry.text = block;
      return;
    }
    unsigned char bytes[sizeof(Text*)] = {static_cast<unsigned char>(1 | units.size() << 1)};
    std::memcpy(bytes + 2, units.data(), units.size() * sizeof(char16_t));
    std::memcpy(&entry.text, bytes, sizeof bytes);
  }

  static void Release(Entry& entry) {
    if (!IsShort(entry)) Delete(entry.text);
    entry.text = nullptr;
  }
};

// ---- 2. The key pool --------------------------------------------------------------------

// Interns keys into blocks that live as long as the tree: each distinct key
// is stored once, and entries point at it. An open-addressing table finds a
// key that is already there. The child lists of one list mostly repeat the
// same keys in the same order (a cache's records), so the key that followed
// the last one asked for is tried first.
class PropList::KeyPool {
 public:
  const char* Intern(const char* key) {
    if (cycle_ != 0) {
      const size_t next = (last_ + 1) % cycle_;
      if (std::strcmp(recent_[next], key) == 0) {
        last_ = next;
        return recent_[next];
      }
    }
    const char* interned = Lookup(key);
    Remember(interned);
    return interned;
  }

 private:
  static constexpr size_t kRecent = 16;

  const char* Lookup(const char* key) {
    const size_t length = std::strlen(key);
    if ((count_ + 1) * 4 > slots_.size() * 3) Rehash();
    size_t slot = Hash(key, length) & (slots_.size() - 1);
    for (; slots_[slot] != nullptr; slot = (slot + 1) & (slots_.size() - 1)) {
      if (std::strcmp(slots_[slot], key) == 0) return slots_[slot];
    }
    slots_[slot] = Store(key, length);
    ++count_;
    return slots_[slot];
  }

  // Makes `key` the last one asked for in the cycle of recent keys, adding it
  // when it is not there (a full cycle starts again).
  void Remember(const char* key) {
    for (size_t i = 0; i < cycle_; ++i) {
      if (recent_[i] == key) {
        last_ = i;
        return;
      }
    }
    if (cycle_ == kRecent) cycle_ = 0;
    last_ = cycle_++;
    recent_[last_] = key;
  }

  static constexpr size_t kFirstBlock = 256, kLargestBlock = 64 * 1024;

  static size_t Hash(const char* key, size_t length) {
    uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(key[i])) * 1099511628211u;
    return static_cast<size_t>(hash);
  }

  void Rehash() {
    std::vector<const char*> old(std::max<size_t>(16, slots_.size() * 2), nullptr);
    old.swap(slots_);
    for (const char* key : old) {
      if (key == nullptr) continue;
      size_t slot = Hash(key, std::strlen(key)) & (slots_.size() - 1);
      while (slots_[slot] != nullptr) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = key;
    }
  }

  const char* Store(const char* key, size_t length) {
    if (room_ < length + 1) {
      const size_t size = std::max(length + 1, std::min(kLargestBlock, kFirstBlock << blocks_.size()));
      blocks_.push_back(std::make_unique<char[]>(size));
      free_ = blocks_.back().get();
      room_ = size;
    }
    char* stored = free_;
    std::memcpy(stored, key, length + 1);
    free_ += length + 1;
    room_ -= length + 1;
    return stored;
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  size_t room_ = 0;
  std::vector<const char*> slots_;
  size_t count_ = 0;
  const char* recent_[kRecent] = {};
  size_t cycle_ = 0;  // the recent keys in recent_
  size_t last_ = 0;   // the one asked for last
};

// ---- 3. Entries ---------------------------------------------------------------------

namespace {

// Entries that a child list made through CreateChild has room for in its own
// block: a folder cache's record holds a modification time and a value.
constexpr uint32_t kChildEntries = 2;

int Compare(const char* left, const char* right) { return std::strcmp(left, right); }

}  // namespace

uint32_t PropList::Begin(Kind kind) const {
  return kind == kText ? 0 : kind == kInteger ? texts_ : texts_ + integers_;
}

uint32_t PropList::End(Kind kind) const {
  return kind == kText ? texts_ : kind == kInteger ? texts_ + integers_ : size_;
}

// Looks at the last entry first: lists are mostly built in key order.
uint32_t PropList::Find(Kind kind, const char* key, bool* found) const {
  uint32_t low = Begin(kind), high = End(kind);
  *found = false;
  if (low == high || Compare(At(high - 1).key, key) < 0) return high;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const int order = Compare(At(middle).key, key);
    if (order == 0) {
      *found = true;
      return middle;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Moves the spare room to `position`, shifting the entries in between.
void PropList::MoveGap(uint32_t position) {
  const uint32_t room = capacity_ - size_;
  if (position < gap_) {
    std::memmove(entries_ + position + room, entries_ + position, (gap_ - position) * sizeof(Entry));
  } else if (position > gap_) {
    std::memmove(entries_ + gap_, entries_ + gap_ + room, (position - gap_) * sizeof(Entry));
  }
  gap_ = position;
}

// Moves the entries to a block of `capacity`, keeping the spare room where it is.
void PropList::Grow(uint32_t capacity) {
  auto* grown = static_cast<Entry*>(::operator new(capacity * sizeof(Entry)));
  const uint32_t after = size_ - gap_;
  if (size_ != 0) {
    std::memcpy(grown, entries_, gap_ * sizeof(Entry));
    std::memcpy(grown + capacity - after, entries_ + capacity_ - after, after * sizeof(Entry));
  }
  if (!InlineEntries()) ::operator delete(entries_);
  entries_ = grown;
  capacity_ = capacity;
  flags_ &= ~kInline;
}

void PropList::MakeRoom() {
  if (size_ < capacity_) return;
  if (capacity_ > UINT32_MAX / 3 * 2) throw std::length_error("property list: too many entries");
  Grow(std::max<uint32_t>(4, capacity_ + capacity_ / 2));
}

// Takes a place made by MakeRoom: nothing here can fail.
PropList::Entry& PropList::Insert(Kind kind, uint32_t position) {
  MoveGap(position);
  Entry& entry = entries_[gap_++];
  ++size_;
  if (kind == kText) ++texts_;
  if (kind == kInteger) ++integers_;
  return entry;
}

PropList::KeyPool& PropList::Keys() {
  if (keys_ == nullptr) {
    keys_ = new KeyPool;
    flags_ |= kOwnsKeys;
  }
  return *keys_;
}

// One block: the list, room for `capacity` entries, and its key.
PropList* PropList::NewChild(KeyPool* keys, const char* key, uint32_t capacity) {
  const size_t keyBytes = std::strlen(key) + 1;
  void* block = ::operator new(sizeof(PropList) + capacity * sizeof(Entry) + keyBytes);
  PropList* child = new (block) PropList;
  child->keys_ = keys;
  child->entries_ = reinterpret_cast<Entry*>(child + 1);
  child->capacity_ = capacity;
  child->flags_ = kInline;
  std::memcpy(child->entries_ + capacity, key, keyBytes);
  return child;
}

const char* PropList::KeyOf(const PropList* child, uint32_t capacity) {
  return reinterpret_cast<const char*>(reinterpret_cast<const Entry*>(child + 1) + capacity);
}

void PropList::DeleteChild(PropList* child) {
  child->~PropList();
  ::operator delete(child);
}

void PropList::ReleaseEntries() {
  for (uint32_t i = 0; i < size_; ++i) {
    Entry& entry = At(i);
    if (i < texts_) {
      Text::Release(entry);
    } else if (i >= texts_ + integers_) {
      DeleteChild(entry.child);
    }
  }
  if (!InlineEntries()) {
    ::operator delete(entries_);
    entries_ = nullptr;
    capacity_ = 0;
  }
  size_ = gap_ = texts_ = integers_ = 0;
}

void PropList::Reserve(uint32_t more) {
  if (more > capacity_ - size_) Grow(size_ + more);
}

PropList::Item<std::u16string_view> PropList::ItemOf(const Entry& entry, std::u16string_view*) {
  return {KeyText(entry.key), Text::ViewOf(entry)};
}

// ---- 4. The operations ------------------------------------------------------------------

PropList::PropList() = default;

PropList::~PropList() {
  ReleaseEntries();
  if ((flags_ & kOwnsKeys) != 0) delete keys_;
}

bool PropList::GetString(const char* key, UTF16String* value) const {
  if (key == nullptr) return false;
  bool found;
  const uint32_t position = Find(kText, key, &found);
  if (found && value != nullptr) value->assign(Text::ViewOf(At(position)));
  return found;
}

void PropList::SetString(const char* key, UTF16String value) {
  if (key != nullptr) SetText(key, value);
}

void PropList::SetText(const char* key, std::u16string_view value) {
  bool found;
  const uint32_t position = Find(kText, key, &found);
  if (found) {
    Text::Store(At(position), value);
    return;
  }
  PropListBuilder::InsertString(*this, position, key, value);
}

bool PropList::GetInt64(const char* key, int64_t* value) const {
  if (key == nullptr) return false;
  bool found;
  const uint32_t position = Find(kInteger, key, &found);
  if (found && value != nullptr) *value = At(position).integer;
  return found;
}

void PropList::SetInt64(const char* key, int64_t value) {
  if (key == nullptr) return;
  bool found;
  const uint32_t position = Find(kInteger, key, &found);
  if (found) {
    At(position).integer = value;
    return;
  }
  PropListBuilder::InsertInteger(*this, position, key, value);
}

PropList* PropList::FindChild(const char* key) const {
  if (key == nullptr) return nullptr;
  bool found;
  const uint32_t position = Find(kChild, key, &found);
  return found ? At(position).child : nullptr;
}

PropList* PropList::CreateChild(const char* key) {
  return key == nullptr ? nullptr : CreateChild(key, kChildEntries);
}

PropList* PropList::CreateChild(const char* key, uint32_t capacity) {
  bool found;
  const uint32_t position = Find(kChild, key, &found);
  if (found) return At(position).child;
  return PropListBuilder::InsertChild(*this, position, key, capacity);
}

void PropList::Clear() { ReleaseEntries(); }

bool PropList::operator==(const PropList& other) const {
  if (texts_ != other.texts_ || integers_ != other.integers_ || size_ != other.size_) return false;
  for (uint32_t i = 0; i < size_; ++i) {
    const Entry& mine = At(i);
    const Entry& theirs = other.At(i);
    if (Compare(mine.key, theirs.key) != 0) return false;
    const bool same = i < texts_                 ? Text::ViewOf(mine) == Text::ViewOf(theirs)
                      : i < texts_ + integers_ ? mine.integer == theirs.integer
                                               : *mine.child == *theirs.child;
    if (!same) return false;
  }
  return true;
}

// ---- The loader's access ------------------------------------------------------------

void PropListBuilder::Reserve(PropList& list, uint32_t more) { list.Reserve(more); }

void PropListBuilder::InsertString(PropList& list, uint32_t position, const char* key,
                                   std::u16string_view value) {
  list.MakeRoom();
  PropList::Entry made{list.Keys().Intern(key), {nullptr}};
  PropList::Text::Store(made, value);
  list.Insert(PropList::kText, position) = made;
}

void PropListBuilder::InsertInteger(PropList& list, uint32_t position, const char* key, int64_t value) {
  list.MakeRoom();
  const char* interned = list.Keys().Intern(key);
  PropList::Entry& entry = list.Insert(PropList::kInteger, position);
  entry.key = interned;
  entry.integer = value;
}

PropList* PropListBuilder::InsertChild(PropList& list, uint32_t position, const char* key,
                                       uint32_t capacity) {
  list.MakeRoom();
  PropList* child = PropList::NewChild(&list.Keys(), key, capacity);
  PropList::Entry& entry = list.Insert(PropList::kChild, position);
  entry.key = PropList::KeyOf(child, capacity);
  entry.child = child;
  return child;
}

void PropListBuilder::AppendString(PropList& list, const char* key, std::u16string_view value) {
  InsertString(list, list.size_, key, value);
}

void PropListBuilder::AppendInteger(PropList& list, const char* key, int64_t value) {
  InsertInteger(list, list.size_, key, value);
}

PropList* PropListBuilder::AppendChild(PropList& list, const char* key, uint32_t capacity) {
  return InsertChild(list, list.size_, key, capacity);
}

void PropListBuilder::ShrinkToFit(PropList& list) {
  if (!list.InlineEntries() && list.capacity_ > list.size_) list.Grow(list.size_);
}

PropList* PropListBuilder::CreateChild(PropList& list, const char* key, uint32_t capacity) {
  return list.CreateChild(key, capacity);
}

void PropListBuilder::SetString(PropList& list, const char* key, std::u16string_view value) {
  list.SetText(key, value);
}

}  // namespace baltrun::proplist
