// zorfoundation — broadcasters, listeners, named stations and message identifiers.
//
// In-process publish/subscribe. A `ZOR::Broadcaster` sends a `ZOR::Message`
// to every `ZOR::Listener` attached to it, newest listener first; both sides
// keep a list of the other, so whichever is destroyed first detaches itself.
// A `ZOR::Station` is a named relay (a broadcaster and a listener at once)
// owned by `ZOR::StationRegistry`, which creates stations lazily, counts
// retains and deletes a disposed station when its last retain is released.
// `ZOR::StationUtils` addresses stations by name, so that senders and
// receivers never hold station pointers. A message type is named by a text
// and identified by a 32-bit hash of it (`HashMessageTypeNameToMessageID`).
//
//   constexpr ZOR::MessageID kProgress = ZOR::HashMessageTypeNameToMessageID("Progress");
//
//   struct ProgressView : ZOR::Listener {
//     int updates = 0;
//     void ListenToMessage(const ZOR::Message& message) override {
//       if (message.Type() == kProgress) ++updates;
//     }
//   };
//
//   ZOR::StationRegistry::RegisterStation("encoder/progress", nullptr);  // default factory
//   ProgressView view;
//   ZOR::StationUtils::AddListener("encoder/progress", &view);
//   ZOR::StationUtils::BroadcastMessage("encoder/progress", ZOR::Message(kProgress));
//   // view.updates == 1
//   ZOR::StationUtils::RemoveListener("encoder/progress", &view);
//   ZOR::StationRegistry::DisposeStation("encoder/progress");  // deleted: count is 0
//
// Threading. A broadcaster and its listeners are used from one thread at a
// time; nothing in them locks. The registry and the message-identifier table
// may be used from any thread: each serialises itself with its own re-entrant
// critical region. A station utility holds the station it found for the length
// of its call, so a disposal or `Terminate` on another thread defers that
// station's deletion until the call ends. A raw pointer from `FindStation`
// has no such hold: retain the station while using the pointer.
//
// Reentrancy. A listener may, while it handles a message, add or remove
// listeners, destroy itself or others, broadcast again, or destroy or dispose
// the broadcaster or station that is delivering to it: delivery then carries
// on over the listeners still attached, or stops when the broadcaster is gone.
//
// Error contract. Nothing here returns a result code. Unknown station names
// make every operation a no-op (`FindStation` answers null); an exception
// thrown by a listener is caught by the broadcaster, handed to the hook set
// with `zorfoundation::SetListenerExceptionHook` when there is one, and goes
// no further; an
// exception from a station factory leaves the registry unlocked and reaches
// the caller. A message-identifier clash shows only as `false` from
// `IsUniqueMessageID`.
#pragma once

#include <zorfoundation/Foundation.h>

#include <cstdint>
#include <list>

namespace ZOR {

// ---- Messages -------------------------------------------------------------

// The identifier of a message type, hashed from its name.
using MessageID = uint32_t;

// What a broadcaster passes to its listeners, always by constant reference.
// The messaging classes never look inside it: senders and receivers agree on
// its type identifier and on any payload carried by a derived class.
class ZORFOUNDATION_EXPORT Message {
 public:
  explicit Message(MessageID type = 0) : type_(type) {}
  virtual ~Message();

  MessageID Type() const { return type_; }

 private:
  MessageID type_;
};

class Listener;

// ---- Broadcaster ----------------------------------------------------------

// Sends messages to the listeners attached to it, most recently added first.
// A removed listener leaves a tombstone that a later broadcast erases.
// Copying copies the broadcasting flag only: a copy starts with no listeners.
class ZORFOUNDATION_EXPORT Broadcaster {
 public:
  Broadcaster() = default;
  Broadcaster(const Broadcaster& other) : broadcasting_(other.broadcasting_) {}
  // Copies the flag only; keeps its own listeners.
  Broadcaster& operator=(const Broadcaster& other) {
    broadcasting_ = other.broadcasting_;
    return *this;
  }
  // Detaches every listener still attached (each forgets this broadcaster).
  virtual ~Broadcaster();

  // Calls `ProcessMessage` on each attached listener whose listening flag is
  // set, newest first; does nothing while broadcasting is stopped. Listeners
  // added during the broadcast first hear the next one; an exception from a
  // listener goes to the listener-exception hook (or nowhere) and delivery
  // goes on.
  virtual void BroadcastMessage(const Message& message);

  // Attaches the listener at the front and links it back to this
  // broadcaster. Null, or a listener already attached: nothing.
  void AddListener(Listener* listener);
  // Detaches the first entry of the listener, leaving a tombstone. When
  // `tellListener` is true the listener also forgets this broadcaster
  // (`RemoveBroadcaster`). Pass false only when the listener drops its own
  // link, as its destructor does: otherwise it keeps a link that this
  // broadcaster no longer knows about. Null: nothing.
  void RemoveListener(Listener* listener, bool tellListener = true);
  // True while the listener is attached; false for null.
  bool HasListener(const Listener* listener) const;
  // Reserved for derived classes: does nothing.
  void CleanListeners(std::list<Listener*>& listeners);

  void StartBroadcasting() { broadcasting_ = true; }
  void StopBroadcasting() { broadcasting_ = false; }
  bool IsBroadcasting() const { return broadcasting_; }

 protected:
  // True while a broadcast of this very message object runs over this
  // broadcaster (on the calling thread's stack).
  bool IsBroadcastingMessage(const Message& message) const;

 private:
  struct Walk;

  std::list<Listener*> listeners_;  // newest first; null entries are tombstones
  Walk* walks_ = nullptr;           // innermost running broadcast, linked outward
  bool broadcasting_ = true;
};

// ---- Listener -------------------------------------------------------------

// Receives the messages of every broadcaster it is attached to. Derived
// classes do their work in `ListenToMessage`. Copying copies the listening
// flag only: a copy starts attached to nothing.
class ZORFOUNDATION_EXPORT Listener {
 public:
  Listener() = default;
  Listener(const Listener& other) : listening_(other.listening_) {}
  // Copies the flag only; keeps its own broadcasters.
  Listener& operator=(const Listener& other) {
    listening_ = other.listening_;
    return *this;
  }
  // Leaves every broadcaster it is attached to.
  virtual ~Listener();

  // The entry a broadcaster calls: hands the message to `MessageDispatch`.
  void ProcessMessage(const Message& message) { MessageDispatch(message); }

  // Appends the broadcaster to this listener's own list, duplicates
  // included; null: nothing. One side of the link only:
  // `Broadcaster::AddListener` calls it.
  void AddBroadcaster(Broadcaster* broadcaster);
  // Removes every entry of the broadcaster from this listener's own list.
  // One side of the link only: `Broadcaster::RemoveListener` and the
  // broadcaster's destructor call it.
  void RemoveBroadcaster(Broadcaster* broadcaster);
  // True while the broadcaster is in this listener's list.
  bool HasBroadcaster(const Broadcaster* broadcaster) const;

  // A listener that is not listening stays attached and receives nothing.
  void StartListening() { listening_ = true; }
  void StopListening() { listening_ = false; }
  bool IsListening() const { return listening_; }

 protected:
  // Routes a message; by default to `ListenToMessage`. Override it to send
  // messages elsewhere.
  virtual void MessageDispatch(const Message& message);
  // The receiver's work.
  virtual void ListenToMessage(const Message& message) = 0;

 private:
  std::list<Broadcaster*> broadcasters_;  // in the order attached
  bool listening_ = true;
};

// ---- Stations and the registry ----------------------------------------------

// A named relay: whatever it hears as a listener it broadcasts to its own
// listeners. Stations are created and deleted by the registry only. A station
// never relays a message it is relaying already, so a ring of stations
// delivers a message once around instead of recursing without end.
class ZORFOUNDATION_EXPORT Station : public Broadcaster, public Listener {
 public:
  explicit Station(const UTF8String& name) : name_(name) {}
  ~Station() override;

  const UTF8String& Name() const { return name_; }

 protected:
  // Relays the message to this station's listeners.
  void ListenToMessage(const Message& message) override;

 private:
  UTF8String name_;
};

// Makes the station for a registered name; called once, on first use.
using StationFactory = Station* (*)(const UTF8String& name);

// `new Station(name)`.
ZORFOUNDATION_EXPORT Station* DefaultStationFactory(const UTF8String& name);

// The name that means no station.
inline const UTF8String kNoStation{};

// The process-wide table of named stations. Every operation but
// `UniqueStationID` holds the registry's re-entrant region for its whole run,
// so a station's destructor or a factory may call back into the registry.
namespace StationRegistry {

// Registers a ready-made station under its own name and takes ownership of
// it: true. Null, or a name already registered: false, and the caller keeps
// the station.
ZORFOUNDATION_EXPORT bool RegisterStation(Station* station);
// Registers a name whose station `factory` (null: `DefaultStationFactory`)
// makes on first use. A name already registered keeps its first factory.
ZORFOUNDATION_EXPORT void RegisterStation(const UTF8String& name, StationFactory factory);
// The named station, created now if it has not been; null for an unknown
// name. The pointer stays valid until the station is deleted.
ZORFOUNDATION_EXPORT Station* FindStation(const UTF8String& name);
// Counts one more retain of a registered name, created yet or not.
ZORFOUNDATION_EXPORT void RetainStation(const UTF8String& name);
// Counts one retain less of a created station; deletes the station when the
// count reaches 0 with a disposal pending. The count is unsigned and not
// checked: a release at 0 leaves 4294967295, and only `Terminate` then
// deletes the station. Unknown or not yet created: nothing.
ZORFOUNDATION_EXPORT void ReleaseStation(const UTF8String& name);
// Deletes a created station at once when its count is 0, else marks it to be
// deleted by the release that brings the count to 0. Its name may then be
// registered again. Unknown or not yet created: nothing.
ZORFOUNDATION_EXPORT void DisposeStation(const UTF8String& name);
// Empties the table and deletes every created station, in name order,
// whatever its count; the deletions run outside the region.
ZORFOUNDATION_EXPORT void Terminate();
// A fresh name from a process-wide counter: "Station #1", "Station #2", ...
// Safe from any thread; not compared with registered names.
ZORFOUNDATION_EXPORT UTF8String UniqueStationID();
// Registers the next `UniqueStationID` name not registered yet with the
// default factory and returns it.
ZORFOUNDATION_EXPORT UTF8String RegisterUniqueStation();

}  // namespace StationRegistry

// ---- Station utilities ------------------------------------------------------

// One-call operations on a station addressed by name. Each finds the station
// as `StationRegistry::FindStation` does (creating a registered one) and
// holds it until it returns. Each thread remembers the stations it addressed
// lately: a remembered name is found without the registry's region, any
// other under it for the lookup only. Unknown names: nothing.
namespace StationUtils {

ZORFOUNDATION_EXPORT void StartBroadcasting(const UTF8String& name);
ZORFOUNDATION_EXPORT void StopBroadcasting(const UTF8String& name);
// The station's virtual `BroadcastMessage`, on the calling thread.
ZORFOUNDATION_EXPORT void BroadcastMessage(const UTF8String& name, const Message& message);
ZORFOUNDATION_EXPORT void AddListener(const UTF8String& name, Listener* listener);
// Detaches the listener, which also forgets the station. Null: nothing.
ZORFOUNDATION_EXPORT void RemoveListener(const UTF8String& name, Listener* listener);
ZORFOUNDATION_EXPORT void RetainStation(const UTF8String& name);
ZORFOUNDATION_EXPORT void ReleaseStation(const UTF8String& name);
// The library has no UI thread: retains the station as `RetainStation` does
// and delivers nothing. Each call needs its own `ReleaseStation`.
ZORFOUNDATION_EXPORT void PostMessageToUIThread(const UTF8String& name, const Message& message);
// Moves the listener from the first station to the second (to the front of
// its list, also when both names are equal). An empty name or a null
// listener: nothing.
ZORFOUNDATION_EXPORT void SwitchStation(const UTF8String& from, const UTF8String& to,
                                        Listener* listener);

}  // namespace StationUtils

// ---- Message identifiers ----------------------------------------------------

// h = h * 5 + c over the bytes of the text, each byte taken as a signed
// 8-bit value, modulo 2^32. Null counts as the empty text.
//   ""     => 0
//   "ab"   => 583          (97, then 97 * 5 + 98)
//   "\xFF" => 4294967295   (0xFF counts as -1)
constexpr MessageID HashMessageTypeNameToMessageID(const char* name) {
  MessageID hash = 0;
  for (; name != nullptr && *name != '\0'; ++name) {
    const auto signedByte = static_cast<int8_t>(static_cast<unsigned char>(*name));
    hash = hash * 5u + static_cast<MessageID>(signedByte);
  }
  return hash;
}

// Claims `id` for the type name in the process-wide table: true when the id
// was free (the name is stored) or is held by this very name; false when
// another name holds it (the first name stays). Null counts as "".
ZORFOUNDATION_EXPORT bool IsUniqueMessageID(MessageID id, const char* name);
// Empties the table: any name may then claim any identifier.
ZORFOUNDATION_EXPORT void ClearMessageIDMap();

}  // namespace ZOR
