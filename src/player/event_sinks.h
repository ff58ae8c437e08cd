// The Player's connected event sinks, called in connection order.
//
// Sinks may connect, disconnect or call back into the Player from inside any event,
// so an event goes to the sinks connected when it was raised, minus those that were
// disconnected meanwhile; a sink connected meanwhile gets the next event. A failure
// thrown by a sink reaches whoever raised the event; later sinks miss that event.
//
// Threading: user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "songvane/player.h"

namespace songvane::player {

class EventSinks {
 public:
  // A sink already connected, or nullptr, is ignored.
  void Connect(PlayerEvents* sink);
  // A sink not connected is ignored.
  void Disconnect(PlayerEvents* sink);
  bool Empty() const noexcept { return entries_.empty(); }

  template <class Call>
  void Raise(Call&& call) {
    if (entries_.empty()) return;
    // The usual few sinks are copied without allocating.
    constexpr std::size_t kInline = 8;
    if (entries_.size() <= kInline) {
      std::array<Entry, kInline> snapshot;
      const std::size_t count = entries_.size();
      for (std::size_t i = 0; i < count; ++i) snapshot[i] = entries_[i];
      for (std::size_t i = 0; i < count; ++i)
        if (StillConnected(snapshot[i])) call(*snapshot[i].sink);
    } else {
      const std::vector<Entry> snapshot = entries_;
      for (const Entry& e : snapshot)
        if (StillConnected(e)) call(*e.sink);
    }
  }

 private:
  struct Entry {
    PlayerEvents* sink = nullptr;
    uint64_t id = 0;  // a reconnected sink gets a new id
  };
  bool StillConnected(const Entry& e) const noexcept;

  std::vector<Entry> entries_;
  uint64_t nextId_ = 1;
};

}  // namespace songvane::player
