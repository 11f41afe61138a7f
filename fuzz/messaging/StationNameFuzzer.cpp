// Station names are arbitrary text from plug-ins, and each thread remembers
// the stations it addressed by name lately. Drives the registry and the
// station utilities with names of every length and byte and checks each
// broadcast by name against a model: it reaches exactly the listeners of the
// station that bears that name now.
//
// Input: [name count 1..6], then per name [length 0..63] and its bytes, then
// operations, each an opcode byte and a name-index byte.
#include <zorfoundation/Messaging.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace registry = ZOR::StationRegistry;
namespace utils = ZOR::StationUtils;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A message that says which name it was sent to.
struct NamedMessage : ZOR::Message {
  explicit NamedMessage(const std::string& to) : to(to) {}
  const std::string& to;
};

// Listens only to the station of its own name.
class Ear : public ZOR::Listener {
 public:
  const std::string* name = nullptr;
  int heard = 0;

 protected:
  void ListenToMessage(const ZOR::Message& message) override {
    Check(static_cast<const NamedMessage&>(message).to == *name);
    ++heard;
  }
};

// What the registry should hold for one name.
struct Expected {
  bool registered = false;
  bool created = false;
  std::set<size_t> ears;  // indices of the ears attached to its station
};

constexpr size_t kMaxNames = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* at = data;
  const uint8_t* const end = data + size;
  if (at == end) return 0;
  const size_t count = *at++ % kMaxNames + 1;
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    const size_t length = at < end ? *at++ % 64 : 0;
    const size_t taken = std::min<size_t>(length, static_cast<size_t>(end - at));
    names.emplace_back(reinterpret_cast<const char*>(at), taken);
    at += taken;
  }

  registry::Terminate();
  static Ear ears[kMaxNames];  // ears[i] listens to names[i]
  std::vector<int> heard(count, 0);
  std::map<std::string, Expected> model;
  for (size_t i = 0; i < count; ++i) {
    ears[i].name = &names[i];
    ears[i].heard = 0;
  }

  for (; at + 1 < end; at += 2) {
    const size_t i = at[1] % count;
    const std::string& name = names[i];
    Expected& expected = model[name];
    switch (at[0] % 6) {
      case 0:
        registry::RegisterStation(name, nullptr);
        if (!expected.registered) expected = {true, false, {}};
        break;
      case 1:
        utils::AddListener(name, &ears[i]);
        if (expected.registered) {
          expected.created = true;
          expected.ears.insert(i);
        }
        break;
      case 2:
        utils::RemoveListener(name, &ears[i]);
        if (expected.registered) {
          expected.created = true;
          expected.ears.erase(i);
        }
        break;
      case 3: {
        utils::BroadcastMessage(name, NamedMessage(name));
        if (expected.registered) {
          expected.created = true;
          for (size_t ear : expected.ears) ++heard[ear];
        }
        break;
      }
      case 4:
        registry::DisposeStation(name);  // no retains: deleted at once when created
        if (expected.created) expected = {};
        break;
      case 5:
        registry::Terminate();
        model.clear();
        break;
    }
    for (size_t k = 0; k < count; ++k) Check(ears[k].heard == heard[k]);
  }
  registry::Terminate();  // detaches every ear
  return 0;
}
