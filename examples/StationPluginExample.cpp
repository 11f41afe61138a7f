// A plug-in that reports progress through a named station, and a host-side
// view that listens to it. Neither holds a pointer to the other: they meet
// only through the station's name.
#include <zorfoundation.h>

#include <cstdio>

namespace {

constexpr const char* kProgressStation = "example/encoder/progress";
constexpr ZOR::MessageID kProgress = ZOR::HashMessageTypeNameToMessageID("EncoderProgress");
constexpr ZOR::MessageID kFinished = ZOR::HashMessageTypeNameToMessageID("EncoderFinished");

// A message with a payload: senders and receivers agree on the type.
struct ProgressMessage : ZOR::Message {
  explicit ProgressMessage(int percent) : ZOR::Message(kProgress), percent(percent) {}
  int percent;
};

// The host's view of the encoder.
class ProgressView final : public ZOR::Listener {
 public:
  void ListenToMessage(const ZOR::Message& message) override {
    if (message.Type() == kProgress) {
      ++updates_;
      std::printf("progress %d%%\n", static_cast<const ProgressMessage&>(message).percent);
    } else if (message.Type() == kFinished) {
      std::printf("encoder finished: %d updates seen\n", updates_);
    }
  }

 private:
  int updates_ = 0;
};

// The plug-in side: it only knows the station's name.
void EncodeSomething() {
  for (int percent : {25, 50, 75, 100}) {
    ZOR::StationUtils::BroadcastMessage(kProgressStation, ProgressMessage(percent));
  }
  ZOR::StationUtils::BroadcastMessage(kProgressStation, ZOR::Message(kFinished));
}

}  // namespace

int main() {
  ZOR::StationRegistry::RegisterStation(kProgressStation, nullptr);  // default factory
  ProgressView view;
  ZOR::StationUtils::AddListener(kProgressStation, &view);

  EncodeSomething();

  ZOR::StationUtils::RemoveListener(kProgressStation, &view);
  ZOR::StationRegistry::DisposeStation(kProgressStation);
  ZOR::StationRegistry::Terminate();
  return 0;
}
