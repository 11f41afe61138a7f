// Listeners and stations that record what happens to them, shared by the
// messaging tests.
#pragma once

#include <zorfoundation/Messaging.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zortest {

using Log = std::vector<std::string>;

// Logs its name for every message it hears, then runs its one-shot action.
class Scripted : public ZOR::Listener {
 public:
  Scripted(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
  std::function<void()> action;

 protected:
  void ListenToMessage(const ZOR::Message&) override {
    log_.push_back(name_);
    // Taken out first: the action may destroy this listener.
    if (auto run = std::exchange(action, nullptr)) run();
  }

 private:
  std::string name_;
  Log& log_;
};

// What became of the stations made by MakeCounted.
struct Census {
  int made = 0;
  int deleted = 0;
  Log deletedNames;
};
inline Census census;

// A station that counts itself in `census` and runs `onDelete` as it goes.
class CountedStation : public ZOR::Station {
 public:
  explicit CountedStation(const UTF8String& name) : Station(name) { ++census.made; }
  ~CountedStation() override {
    ++census.deleted;
    census.deletedNames.push_back(Name());
    if (onDelete) onDelete();
  }
  std::function<void()> onDelete;
};

inline ZOR::Station* MakeCounted(const UTF8String& name) { return new CountedStation(name); }

}  // namespace zortest
