/*
 * Keeps the sink list free of nulls and duplicates, and numbers each connection so that Raise can
 * check its snapshot against the live list.
 */
#include "player/event_sinks.h"

#include <algorithm>

namespace songvane::player {

void EventSinks::Connect(PlayerEvents* sink) {
  if (sink == nullptr) return;
  if (std::any_of(entries_.begin(), entries_.end(),
                  [sink](const Entry& e) { return e.sink == sink; }))
    return;
  entries_.push_back({sink, nextId_++});
}

void EventSinks::Disconnect(PlayerEvents* sink) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [sink](const Entry& e) { return e.sink == sink; });
  if (it != entries_.end()) entries_.erase(it);
}

bool EventSinks::StillConnected(const Entry& e) const noexcept {
  // Compares ids, not pointers: a sink removed and reconnected during an event waits for the next
  // one.
  return std::any_of(entries_.begin(), entries_.end(),
                     [&e](const Entry& c) { return c.id == e.id; });
}

}  // namespace songvane::player
