#include "support/FakeServicesManager.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace zortest {
namespace {

std::atomic<FakeServicesManager*> gCurrent{nullptr};

template <uint32_t N>
void Entry(char16_t* buffer, uint32_t* count) {
  if (FakeServicesManager* fake = gCurrent.load()) {
    fake->AnswerEntry(N, buffer, count);
  } else if (buffer == nullptr && count != nullptr) {
    *count = 0;
  }
}

template <uint32_t... N>
constexpr std::array<ZOR::Paths::FolderEntry, sizeof...(N)> MakeTable(
    std::integer_sequence<uint32_t, N...>) {
  return {&Entry<N>...};
}

std::array<ZOR::Paths::FolderEntry, FakeServicesManager::kEntryCount> gTable =
    MakeTable(std::make_integer_sequence<uint32_t, FakeServicesManager::kEntryCount>());

uint32_t CheckedEntry(uint32_t entry) {
  if (entry >= FakeServicesManager::kEntryCount) throw std::out_of_range("no such table entry");
  return entry;
}

int CountOf(const std::map<std::string, int>& counts, const std::string& service) {
  auto found = counts.find(service);
  return found == counts.end() ? 0 : found->second;
}

}  // namespace

FakeServicesManager::FakeServicesManager() {
  FakeServicesManager* none = nullptr;
  if (!gCurrent.compare_exchange_strong(none, this)) {
    throw std::logic_error("only one FakeServicesManager may exist at a time");
  }
}

FakeServicesManager::~FakeServicesManager() { gCurrent.store(nullptr); }

void FakeServicesManager::SetFolder(uint32_t entry, std::u16string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  folders_[CheckedEntry(entry)] = std::move(text);
}

void FakeServicesManager::SetFolder(uint32_t entry, const std::string& utf8) {
  SetFolder(entry, baltrun::utility::UTF8to16(utf8));
}

void FakeServicesManager::SetEntryFault(uint32_t entry, EntryFault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_[CheckedEntry(entry)] = fault;
}

void FakeServicesManager::Refuse(const std::string& service, uint32_t code, bool scribble) {
  std::lock_guard<std::mutex> lock(mutex_);
  refusals_[service] = Refusal{code, scribble};
}

void FakeServicesManager::SetReleaseResult(uint32_t result) {
  std::lock_guard<std::mutex> lock(mutex_);
  releaseResult_ = result;
}

int FakeServicesManager::EntryCalls(uint32_t entry) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entryCalls_[CheckedEntry(entry)];
}

int FakeServicesManager::AcquireCalls(const std::string& service) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return CountOf(acquireCalls_, service);
}

int FakeServicesManager::ReleaseCalls(const std::string& service) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return CountOf(releaseCalls_, service);
}

int FakeServicesManager::Held(const std::string& service) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return CountOf(held_, service);
}

ZOR::Paths::FolderEntry* FakeServicesManager::Table() { return gTable.data(); }

uint32_t FakeServicesManager::QueryInterface(const Korvanta::_VGUID&, void** out) {
  if (out != nullptr) *out = nullptr;
  return ZOR::kResultNoInterface;
}

int32_t FakeServicesManager::AddRef() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ++references_;
}

int32_t FakeServicesManager::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  return --references_;
}

uint32_t FakeServicesManager::AcquireService(const char* name, uint32_t version, void** service) {
  if (name == nullptr || service == nullptr) return ZOR::kResultNullPointer;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key(name);
  ++acquireCalls_[key];
  if (auto refusal = refusals_.find(key); refusal != refusals_.end()) {
    if (refusal->second.scribble) *service = kScribble;
    return refusal->second.code;
  }
  if (key == kHostServiceName && version == kHostServiceVersion) {
    *service = reinterpret_cast<void*>(gTable.data());
  } else if (key == kLexelServiceName && version == kLexelServiceVersion) {
    *service = &dictionary_;
  } else {
    return ZOR::kResultNotFound;
  }
  ++held_[key];
  return ZOR::kResultSuccess;
}

uint32_t FakeServicesManager::ReleaseService(const char* name, uint32_t version, void** service) {
  if (name == nullptr || service == nullptr) return ZOR::kResultNullPointer;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key(name);
  ++releaseCalls_[key];
  const bool known = (key == kHostServiceName && version == kHostServiceVersion) ||
                     (key == kLexelServiceName && version == kLexelServiceVersion);
  if (!known) return ZOR::kResultNotFound;
  --held_[key];
  *service = nullptr;
  return releaseResult_;
}

void FakeServicesManager::AnswerEntry(uint32_t entry, char16_t* buffer, uint32_t* count) {
  if (count == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ++entryCalls_[entry];
  const std::u16string& text = folders_[entry];
  const EntryFault fault = faults_[entry];
  if (buffer == nullptr) {
    *count = fault == EntryFault::kHugeLength ? 0xFFFFFFFFu : static_cast<uint32_t>(text.size());
    return;
  }
  const size_t capacity = *count;
  if (capacity == 0) return;
  if (fault == EntryFault::kNoTerminator) {
    std::fill(buffer, buffer + capacity, u'#');
    std::copy_n(text.data(), std::min(text.size(), capacity), buffer);
    return;
  }
  const size_t length = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), length, buffer);
  buffer[length] = u'\0';
}

}  // namespace zortest
