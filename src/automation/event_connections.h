// The event connections of one object: sinks connected by the id of an event
// interface the object raises (its current id or an earlier one), each receiving every
// event as a method call with the event's DISPID.
#pragma once

#include <memory>
#include <vector>

#include "songvane/automation.h"

namespace songvane::automation {

class EventConnections {
 public:
  // `accepted`: the event interface ids that connections may be made for.
  explicit EventConnections(std::vector<Guid> accepted) : accepted_(std::move(accepted)) {}

  // kNoConnection for an id not accepted; kFail for a null sink.
  Status Advise(const Guid& events, std::shared_ptr<Dispatch> sink, uint32_t& cookie);
  // kNoConnection for a cookie that is not connected.
  Status Unadvise(uint32_t cookie);

  // Calls every sink connected now, in connection order. A sink may connect or
  // disconnect sinks meanwhile: those connected when the event started get it. What a
  // sink writes into a by-reference argument is seen by the next sink and the raiser.
  // A sink's failure status is ignored, as event raisers do.
  void Raise(DispId event, std::vector<Variant>& args);

  size_t Count() const noexcept { return sinks_.size(); }

 private:
  struct Connection {
    uint32_t cookie;
    std::shared_ptr<Dispatch> sink;
  };
  std::vector<Guid> accepted_;
  std::vector<Connection> sinks_;
  uint32_t nextCookie_ = 1;
};

}  // namespace songvane::automation
