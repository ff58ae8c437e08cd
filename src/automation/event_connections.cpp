#include "automation/event_connections.h"

#include <algorithm>

namespace songvane::automation {

Status EventConnections::Advise(const Guid& events, std::shared_ptr<Dispatch> sink,
                                uint32_t& cookie) {
  cookie = 0;
  if (std::find(accepted_.begin(), accepted_.end(), events) == accepted_.end())
    return status::kNoConnection;
  if (!sink) return status::kFail;
  cookie = nextCookie_++;
  sinks_.push_back({cookie, std::move(sink)});
  return status::kOk;
}

Status EventConnections::Unadvise(uint32_t cookie) {
  auto it = std::find_if(sinks_.begin(), sinks_.end(),
                         [cookie](const Connection& c) { return c.cookie == cookie; });
  if (it == sinks_.end()) return status::kNoConnection;
  sinks_.erase(it);
  return status::kOk;
}

void EventConnections::Raise(DispId event, std::vector<Variant>& args) {
  // A copy: a sink that disconnects itself (or others) must not pull the list from
  // under this loop, and each sink stays alive until its call returns.
  const std::vector<Connection> now = sinks_;
  for (const Connection& c : now) {
    std::vector<Variant> copy = args;  // a sink may not reorder what the next one sees
    c.sink->Invoke(event, kMethod, copy, nullptr);
  }
}

}  // namespace songvane::automation
