// Event connections: which ids connect, who receives an event, and by-reference
// arguments that sinks write.
#include "automation/event_connections.h"

#include <gtest/gtest.h>

#include "automation/table_dispatch.h"

namespace songvane::automation {
namespace {

constexpr Guid kEvents{0xAAAAAAAA, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
// Differs from kEvents in the last byte only, so a comparison that stops early would take the two
// for the same id.
constexpr Guid kOldEvents{0xAAAAAAAA, 1, 2, {3, 4, 5, 6, 7, 8, 9, 11}};

// Built once and kept for the whole run, so a sink may refer to it for as long as it lives. The
// ids 1 and 2 are the numbers the tests pass to Raise().
const TypeDescription& TickEvents() {
  static const TypeDescription type = [] {
    TypeDescription t;
    t.name = "Ticks";
    t.kind = TypeKind::kDispatchInterface;
    t.guid = kEvents;
    t.members = {
        {"Tick", MemberKind::kMethod, 1, {}, TypeRef::Void(), ""},
        {"Moved",
         MemberKind::kMethod,
         2,
         {ParamInfo::ByRef("Where", TypeRef::Int32())},
         TypeRef::Void(),
         ""},
    };
    return t;
  }();
  return type;
}

// A sink that writes down "name(args)" for every event it gets.
std::shared_ptr<CallbackSink> Recorder(std::vector<std::string>& log, const std::string& who,
                                       int32_t writeInto = 0) {
  return std::make_shared<CallbackSink>(TickEvents(),
                                        [&log, who, writeInto](const MemberInfo& e, Call& c) {
                                          std::string line = who + ":" + e.name;
                                          // Tick has no argument, so reading c.Int(0) is only
                                          // valid behind this check.
                                          if (!e.params.empty()) {
                                            line += "(" + std::to_string(c.Int(0)) + ")";
                                            // The value is logged before it is overwritten, so the
                                            // log shows what the sink received. Zero means leave
                                            // the argument alone and can't be written.
                                            if (writeInto) c.Int(0) = writeInto;
                                          }
                                          log.push_back(line);
                                        });
}

TEST(EventConnections, ConnectsOnlyForTheEventIdsItRaises) {
  EventConnections events({kEvents, kOldEvents});
  std::vector<std::string> log;
  // c starts at 7 so that the check for 0 below proves that a refused Advise() clears the cookie.
  uint32_t a = 0, b = 0, c = 7;
  EXPECT_EQ(events.Advise(kEvents, Recorder(log, "a"), a), status::kOk);
  EXPECT_EQ(events.Advise(kOldEvents, Recorder(log, "b"), b), status::kOk);
  EXPECT_EQ(events.Advise(ids::kIDispatch, Recorder(log, "c"), c), status::kNoConnection);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(events.Advise(kEvents, nullptr, c), status::kFail);
  EXPECT_NE(a, b);

  std::vector<Variant> none;
  events.Raise(1, none);
  // One Raise() reaches the sinks of both ids, in the order they connected.
  EXPECT_EQ(log, (std::vector<std::string>{"a:Tick", "b:Tick"}));

  EXPECT_EQ(events.Unadvise(a), status::kOk);
  // A cookie is good for one Unadvise(); the second use is answered like an unknown number.
  EXPECT_EQ(events.Unadvise(a), status::kNoConnection);
  EXPECT_EQ(events.Unadvise(12345), status::kNoConnection);
  log.clear();
  events.Raise(1, none);
  EXPECT_EQ(log, (std::vector<std::string>{"b:Tick"}));
}

TEST(EventConnections, ByReferenceArgumentsReachTheRaisersVariable) {
  EventConnections events({kEvents});
  std::vector<std::string> log;
  uint32_t cookie = 0;
  events.Advise(kEvents, Recorder(log, "first", 7), cookie);
  events.Advise(kEvents, Recorder(log, "second"), cookie);
  int32_t position = 3;
  // Refers to position instead of copying it, which is how the 7 gets back to the raiser.
  std::vector<Variant> args = {Variant::Ref(position)};
  events.Raise(2, args);
  EXPECT_EQ(position, 7);
  // The second sink sees what the first one wrote.
  EXPECT_EQ(log, (std::vector<std::string>{"first:Moved(3)", "second:Moved(7)"}));
}

TEST(EventConnections, ASinkThatDisconnectsDuringAnEventDoesNotDisturbTheOthers) {
  EventConnections events({kEvents});
  std::vector<std::string> log;
  uint32_t quitter = 0, stayer = 0;
  // Captures by reference because the cookie is only filled in by the Advise() below, before the
  // first event.
  auto quitting = std::make_shared<CallbackSink>(TickEvents(), [&](const MemberInfo&, Call&) {
    log.push_back("quitter");
    // Drops the last reference to the sink while its own callback is running, so Raise() has to
    // keep the sink alive and its walk over the connections intact.
    events.Unadvise(quitter);
  });
  events.Advise(kEvents, quitting, quitter);
  quitting.reset();  // the connection holds the only reference now
  events.Advise(kEvents, Recorder(log, "stayer"), stayer);
  std::vector<Variant> none;
  events.Raise(1, none);
  events.Raise(1, none);
  // The quitter hears only the first event. The stayer hears both, so it wasn't skipped when the
  // entry before it went away.
  EXPECT_EQ(log, (std::vector<std::string>{"quitter", "stayer:Tick", "stayer:Tick"}));
  EXPECT_EQ(events.Count(), 1u);
}

}  // namespace
}  // namespace songvane::automation
