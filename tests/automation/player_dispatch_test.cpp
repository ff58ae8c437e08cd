// The Player through its dispatch object: every slot by name and by DISPID, optional
// and by-reference arguments, the default members, the about box, interface ids,
// event connections and the class factory.
#include "automation/player_dispatch.h"

#include <gtest/gtest.h>

#include <map>

#include "automation/automation_fixture.h"

namespace songvane::automation::testing {
namespace {

// Drives a Player through its dispatch object and checks that this gives the same as the native
// one. Each Slot row describes one member; the main test runs every row twice, by name and by
// DISPID, on separate Players from NewPlayer(), and compares status, result, trace and final
// state. The other tests cover left-out and by-reference arguments, default members, errors,
// interface ids, sinks and creation through CreateInstance. The fixture's events, helper and
// dialog record what happened, so a test reads them after the call it checks.
struct Slot {
  std::string name;
  uint16_t kind;
  // The id that the row's name must resolve to, and the one passed to Invoke in the second run.
  // The get and put rows of an option share one id, so only kind tells them apart.
  DispId dispid;
  // Run() copies these before each call, so both runs of a row start from the same values.
  std::vector<Variant> args;
  // Matched as a substring of the trace lines and of one extra line built from the returned value,
  // such as "result 3".
  std::string expect;  // part of a line of the outcome that shows the right member ran
  // Set for Play alone: the Player is already playing when the row starts, so it is paused first
  // and AfterPlay then comes from the call being checked.
  bool pausedFirst = false;
};

// Every slot of _Player in order, with the DISPID hosts use, arguments to call it
// with, and what it must do from a playing module (the fake's song has 3 positions).
std::vector<Slot> PlayerSlots() {
  const uint16_t get = kPropertyGet;
  const uint16_t put = kPropertyPut;
  // The order matters, because row i is compared with table.members[i]. Positions count from 1 in
  // automation and from 0 in the engine: SetPosition 3 expects MIDASsetPosition(1,2), and
  // FastForward by 1 from the first position expects index 1.
  return {
      {"About", kMethod, -552, {}, "about 1"},
      {"Load", kMethod, 0x600300AA, {Variant("/m/other.xm")}, "MIDASloadModule(/m/other.xm)"},
      {"CloseModule", kMethod, 0x600300AB, {}, "event AfterClose"},
      {"Play", kMethod, 0x600300AC, {}, "event AfterPlay", true},
      {"StopPlay", kMethod, 0x600300AE, {}, "event AfterStop"},
      {"Pause", kMethod, 0x600300AF, {}, "event AfterPause"},
      {"FastForward", kMethod, 0x600300B0, {Variant(int32_t{1})}, "MIDASsetPosition(1,1)"},
      {"Rewind", kMethod, 0x600300B1, {Variant(int32_t{1})}, "MIDASsetPosition(1,0)"},
      {"SetPosition", kMethod, 0x600300B2, {Variant(int32_t{3})}, "MIDASsetPosition(1,2)"},
      {"ShowLoad", kMethod, 0x600300B3, {Variant(int32_t{77})}, "dialog owner 77"},
      {"ShowConfig", kMethod, 0x600300B4, {Variant(int32_t{sovaConfigMixing})}, "config 4"},
      // /m/song.xm is no file on this disk: Delete refuses it without calling the shell.
      {"Delete", kMethod, 0x600300B5, {}, "result False"},
      {"Copy", kMethod, 0x600300B6, {}, "copy"},
      {"Move", kMethod, 0x600300B7, {}, "move"},
      {"Rename", kMethod, 0x600300B8, {}, "window Rename"},
      {"Instruments", get, 0x6803009B, {}, "result Object Instruments"},
      {"FileList", get, 0x6803009A, {}, "result Object FileList"},
      {"Title", get, 0x68030099, {}, "result \"Fake Song\""},
      {"Length", get, 0x68030098, {}, "result 3"},
      {"Patterns", get, 0x68030097, {}, "result 2"},
      {"Channels", get, 0x68030096, {}, "result 4"},
      {"FileName", get, 0x68030095, {}, "result \"/m/song.xm\""},
      {"CurrentPosition", get, 0x68030094, {}, "result 1"},
      {"CurrentPattern", get, 0x68030093, {}, "result 1"},
      {"CurrentRow", get, 0x68030092, {}, "result 1"},
      {"DisplayInitFailure", get, 0x68030091, {}, "result True"},
      {"DisplayInitFailure", put, 0x68030091, {Variant(false)}, "changed DisplayInitFailure"},
      {"DisplayLoadFailure", get, 0x68030090, {}, "result True"},
      {"DisplayLoadFailure", put, 0x68030090, {Variant(false)}, "changed DisplayLoadFailure"},
      {"AllowMultiOpen", get, 0x6803008F, {}, "result False"},
      {"AllowMultiOpen", put, 0x6803008F, {Variant(true)}, "changed AllowMultiOpen"},
      {"AutoPlay", get, 0x6803008E, {}, "result True"},
      {"AutoPlay", put, 0x6803008E, {Variant(false)}, "changed AutoPlay"},
      {"UnloadEngineOnClose", get, 0x6803008D, {}, "result True"},
      {"UnloadEngineOnClose", put, 0x6803008D, {Variant(false)}, "changed UnloadEngineOnClose"},
      {"ShowHelp", kMethod, 0x600300C8, {Variant(int32_t{sovaHelpUsing})}, "help 8"},
  };
}

// Runs one slot and gathers what can be seen of it, so that two runs compare field by field.
// Anything put into Outcome has to be equal for two different Players, so an address, for example,
// must stay out of it.
class PlayerDispatchTest : public AutomationTest {
 protected:
  struct Outcome {
    Status status;
    std::string result;
    std::vector<std::string> trace;
    std::string after;  // the Player's state after the call
  };

  // Takes a new Player for each run, so a slot that closes the module or moves the position cannot
  // affect the next run. The two ways differ only in the lookup: InvokeByName starts from the
  // name, while Invoke gets the row's DISPID directly.
  Outcome Run(const Slot& slot, bool byName) {
    PlayerDispatch& p = NewPlayer();
    if (slot.pausedFirst) {
      // The pause goes through the native object, and the two clears after it drop the calls and
      // events it caused, so the trace holds only what the slot itself did.
      p.GetPlayer().Pause();
      fake::ClearCalls();
      events.clear();
    }
    std::vector<Variant> args = slot.args;
    Variant result;
    Status s = byName ? InvokeByName(p, slot.name, slot.kind, args, &result)
                      : p.Invoke(slot.dispid, slot.kind, args, &result);
    // State is read from the native Player and not through dispatch, so a getter slot that answers
    // wrongly cannot give the same wrong state to both runs unnoticed.
    Player& native = p.GetPlayer();
    // Flags print as 0 or 1, and the five options run together: the defaults in the table give
    // options=11011, and after DisplayInitFailure is put to false the text is options=01011.
    std::string after =
        native.FileName() + " loaded=" + std::to_string(native.IsLoaded()) +
        " playing=" + std::to_string(native.IsPlaying()) +
        " paused=" + std::to_string(native.IsPaused()) +
        " position=" + std::to_string(native.CurrentPosition()) +
        " options=" + std::to_string(native.DisplayInitFailure()) +
        std::to_string(native.DisplayLoadFailure()) + std::to_string(native.AllowMultiOpen()) +
        std::to_string(native.AutoPlay()) + std::to_string(native.UnloadEngineOnClose()) +
        " engine=" + std::to_string(native.EngineOpen());
    return {s, result.Describe(), Trace(), after};
  }
};

// Walks the handwritten rows and the library's type table side by side, so a member that is added,
// dropped, renamed or moved in only one of them fails here.
TEST_F(PlayerDispatchTest, EverySlotGivesTheSameResultByNameAndByDispId) {
  const std::vector<Slot> slots = PlayerSlots();
  const TypeDescription& table = PlayerInterfaceType();
  // Both sizes are asserted and not just expected, since the loop indexes table.members with the
  // row's index. The 36 counts the get and the put of an option as two slots.
  ASSERT_EQ(slots.size(), 36u);
  ASSERT_EQ(table.members.size(), slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    const Slot& slot = slots[i];
    // The number is needed beside the name, because a get and a put share theirs:
    // DisplayInitFailure is both 26 and 27.
    SCOPED_TRACE(std::to_string(i + 1) + " " + slot.name);
    EXPECT_EQ(table.members[i].name, slot.name);
    EXPECT_EQ(InvokeKindOf(table.members[i].kind), slot.kind);

    DispId id = 0;
    ASSERT_EQ(NewPlayer(false).GetIdOfName(slot.name, id), status::kOk);
    EXPECT_EQ(id, slot.dispid);

    const Outcome byName = Run(slot, true);
    const Outcome byId = Run(slot, false);
    EXPECT_EQ(byName.status, status::kOk) << StatusText(byName.status);
    EXPECT_EQ(byId.status, byName.status);
    EXPECT_EQ(byId.result, byName.result);
    EXPECT_EQ(byId.trace, byName.trace);
    EXPECT_EQ(byId.after, byName.after);
    // The returned value becomes one more line, so expect may name a side effect or a result: the
    // CloseModule row finds its event in the trace, the Length row finds "result 3" here.
    std::vector<std::string> outcome = byName.trace;
    outcome.push_back("result " + byName.result);
    EXPECT_TRUE(std::any_of(outcome.begin(), outcome.end(), [&](const std::string& line) {
      return line.find(slot.expect) != std::string::npos;
    })) << ::testing::PrintToString(outcome);
  }
}

// Spot checks that the slots reach the right native members (the comparison above
// only shows that both ways agree).
TEST_F(PlayerDispatchTest, SlotsReachTheirNativeMembers) {
  PlayerDispatch& p = NewPlayer();
  // Checks the status of each call itself, so the lines below can ignore the return value, as the
  // put and the two Show calls do.
  auto call = [&](const std::string& name, uint16_t kind, std::vector<Variant> args = {}) {
    Variant result;
    EXPECT_EQ(InvokeByName(p, name, kind, args, &result), status::kOk) << name;
    return result;
  };
  EXPECT_EQ(call("Title", kPropertyGet), Variant("Fake Song"));
  EXPECT_EQ(call("FileName", kPropertyGet), Variant("/m/song.xm"));
  EXPECT_EQ(call("Channels", kPropertyGet), Variant(int32_t{4}));
  EXPECT_EQ(call("AutoPlay", kPropertyGet), Variant(true));
  // An integer 0 is passed for a Boolean property and has to be converted to false.
  call("AutoPlay", kPropertyPut, {Variant(int32_t{0})});
  EXPECT_FALSE(p.GetPlayer().AutoPlay());
  // The lower-case name must find the same member. Both kinds are sent together, as a late-bound
  // caller does when it cannot tell a method call from a property read.
  EXPECT_EQ(call("autoplay", kPropertyGet | kMethod), Variant(false));
  EXPECT_EQ(call("Load", kMethod, {Variant("/m/b.xm")}), Variant(true));
  EXPECT_EQ(p.GetPlayer().FileName(), "/m/b.xm");
  EXPECT_FALSE(p.GetPlayer().IsPlaying());  // AutoPlay was put to false
  call("ShowConfig", kMethod, {Variant(int32_t{sovaConfigFadeout})});
  call("ShowHelp", kMethod, {Variant(int32_t{sovaHelpDesigns})});
  // The whole list is compared, so a second dialog call would fail as well as a wrong argument.
  EXPECT_EQ(helper->ConfigDialogCalls(), std::vector<int32_t>{sovaConfigFadeout});
  EXPECT_EQ(helper->HelpTopicCalls(), std::vector<int32_t>{sovaHelpDesigns});
}

TEST_F(PlayerDispatchTest, OptionalArgumentsLeftOutTakeTheirDefaults) {
  struct Case {
    std::string name;
    // Either an empty list or a Missing() placeholder, which stands in the argument's place
    // without giving a value.
    std::vector<Variant> leftOut;
    std::vector<Variant> explicitDefault;
  };
  const std::vector<Case> cases = {
      {"FastForward", {}, {Variant(int32_t{1})}},
      {"FastForward", {Variant::Missing()}, {Variant(int32_t{1})}},
      {"Rewind", {}, {Variant(int32_t{1})}},
      {"ShowLoad", {}, {Variant(int32_t{0})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " with " + std::to_string(c.leftOut.size()) + " argument(s)");
    std::vector<Variant> args = c.leftOut;
    ASSERT_EQ(InvokeByName(NewPlayer(), c.name, kMethod, args, nullptr), status::kOk);
    // Saved before the next NewPlayer(), since the second run's trace is compared with this one.
    const auto leftOut = Trace();
    args = c.explicitDefault;
    ASSERT_EQ(InvokeByName(NewPlayer(), c.name, kMethod, args, nullptr), status::kOk);
    EXPECT_EQ(Trace(), leftOut);
    // Two empty traces would be equal too, so this makes sure that the call did something.
    EXPECT_FALSE(leftOut.empty());
  }
  // And the default is really 0 and 1, not just the same as some other value.
  std::vector<Variant> none;
  EXPECT_EQ(InvokeByName(NewPlayer(), "ShowLoad", kMethod, none, nullptr), status::kOk);
  EXPECT_EQ(dialog->owner, 0);
  EXPECT_EQ(InvokeByName(NewPlayer(), "FastForward", kMethod, none, nullptr), status::kOk);
  // A step of 1 from engine index 0 gives index 1. The exact list also shows that no call from
  // setting up the Player is left in the record.
  EXPECT_EQ(fake::CallsExceptPlayStatus(), std::vector<std::string>{"MIDASsetPosition(1,1)"});
}

TEST_F(PlayerDispatchTest, ByReferenceArgumentsAndEventArguments) {
  PlayerDispatch& p = NewPlayer(false);
  // Load takes the caller's variable and leaves it as it was.
  std::string file = "/m/ref.xm";
  // The Variant refers to file and holds no text of its own, so file has to stay alive while args
  // is in use.
  std::vector<Variant> args = {Variant::Ref(file)};
  Variant loaded;
  ASSERT_EQ(InvokeByName(p, "Load", kMethod, args, &loaded), status::kOk);
  EXPECT_EQ(loaded, Variant(true));
  EXPECT_EQ(p.GetPlayer().FileName(), "/m/ref.xm");
  EXPECT_EQ(file, "/m/ref.xm");

  // SetPosition reads through the reference.
  int32_t position = 3;
  args = {Variant::Ref(position)};
  // Drops the engine calls made by the Load above, so the exact list below holds just the move.
  fake::ClearCalls();
  ASSERT_EQ(InvokeByName(p, "SetPosition", kMethod, args, nullptr), status::kOk);
  EXPECT_EQ(fake::CallsExceptPlayStatus(), std::vector<std::string>{"MIDASsetPosition(1,2)"});

  // A sink that writes into PositionChange's argument writes the Player's member.
  std::vector<std::string> writerLog;
  uint32_t cookie = 0;
  // The recorder's 7 is the value it writes into the arguments of the events it gets; cookie
  // identifies the connection for Unadvise.
  ASSERT_EQ(p.Advise(ids::kPlayerEvents, EventRecorder(writerLog, 7), cookie), status::kOk);
  // Stopping raises the position and row changes, and each hands its member to the sink by
  // reference, so the 7 written there is what the getters return afterwards.
  p.GetPlayer().StopPlay();
  EXPECT_EQ(p.GetPlayer().CurrentPosition(), 7);
  EXPECT_EQ(p.GetPlayer().CurrentRow(), 7);
  // Disconnects the sink while writerLog still exists, since the Player belongs to the fixture and
  // outlives this local.
  EXPECT_EQ(p.Unadvise(cookie), status::kOk);
}

TEST_F(PlayerDispatchTest, DefaultMembersAndTheAboutBox) {
  PlayerDispatch& p = NewPlayer();
  p.GetPlayer().FileList()->AddFile("/m/a.xm");
  p.GetPlayer().FileList()->AddFile("/m/b.xm");
  // One mask serves both plain reads and default members that take an index, so get() needs no
  // kind for each call.
  const uint16_t callOrRead = kMethod | kPropertyGet;
  auto get = [&](Dispatch& object, DispId id, std::vector<Variant> args = {}) {
    Variant result;
    EXPECT_EQ(object.Invoke(id, callOrRead, args, &result), status::kOk);
    return result;
  };

  std::shared_ptr<Dispatch> instruments = get(p, 0x6803009B).Object();
  std::shared_ptr<Dispatch> fileList = get(p, 0x6803009A).Object();
  // Asserted, since both pointers are dereferenced from here on.
  ASSERT_TRUE(instruments && fileList);
  EXPECT_EQ(instruments->TypeName(), "Instruments");
  EXPECT_EQ(get(p, 0x6803009B).Object(), instruments);  // the same object every time

  // Items count from 1: index 2 is the second instrument, and index 2 of the file list is the
  // second file added above.
  std::shared_ptr<Dispatch> second =
      get(*instruments, dispids::kValue, {Variant(int32_t{2})}).Object();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->TypeName(), "Instrument");
  EXPECT_EQ(get(*second, dispids::kValue), Variant("Lead"));
  // Asking again for an index gives the same object, so a caller can compare the objects it holds.
  EXPECT_EQ(get(*instruments, dispids::kValue, {Variant(int32_t{2})}).Object(), second);
  EXPECT_EQ(get(*fileList, dispids::kValue, {Variant(int32_t{2})}), Variant("/m/b.xm"));

  // An Instrument kept across closing the module keeps its text.
  p.GetPlayer().CloseModule();
  EXPECT_EQ(get(*second, dispids::kValue), Variant("Lead"));
  // This list was fetched while the module was open, yet it reads 0 now: the list follows the
  // Player, while an Instrument keeps its own text.
  EXPECT_EQ(get(*instruments, 0x60030003), Variant(int32_t{0}));

  std::vector<Variant> none;
  // The caller wants no value here, so the null result pointer has to be accepted.
  EXPECT_EQ(p.Invoke(dispids::kAboutBox, kMethod, none, nullptr), status::kOk);
  EXPECT_EQ(helper->AboutCount(), 1);
}

TEST_F(PlayerDispatchTest, FailuresComeBackAsErrorInfo) {
  struct Case {
    std::string member;
    std::vector<Variant> args;
    int32_t number;
  };
  // Negating -2147483648 gives 2147483648, one more than the largest int32, so the call has to
  // report an error and not wrap around.
  const std::vector<Case> cases = {
      {"Rewind", {Variant(INT32_MIN)}, 6},  // negating it overflows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    std::vector<Variant> args = c.args;
    ErrorInfo error;
    EXPECT_EQ(InvokeByName(NewPlayer(), c.member, kMethod, args, nullptr, &error),
              status::kException);
    EXPECT_EQ(error.number, c.number);
    EXPECT_FALSE(error.description.empty());
  }
  // A list out of range, reached through the object the Player hands out.
  PlayerDispatch& p = NewPlayer();
  std::vector<Variant> none;
  Variant list;
  ASSERT_EQ(InvokeByName(p, "Instruments", kPropertyGet, none, &list), status::kOk);
  // Index 2 works in the test of the default members, so 3 is the first index past the end.
  std::vector<Variant> three = {Variant(int32_t{3})};
  ErrorInfo error;
  // Id 0 is the standard DISPID_VALUE, so this calls the list's default member with the index.
  EXPECT_EQ(list.Object()->Invoke(0, kMethod, three, nullptr, &error), status::kException);
  EXPECT_EQ(error.number, 9);
}

TEST_F(PlayerDispatchTest, AnswersToItsInterfaceIdsAndEventIds) {
  PlayerDispatch& p = NewPlayer(false);
  for (const Guid& id :
       {ids::kPlayerInterface, ids::kPlayerInterfaceV0, ids::kIDispatch, ids::kIUnknown}) {
    SCOPED_TRACE(id.ToString());
    std::shared_ptr<Dispatch> same;
    EXPECT_EQ(p.QueryInterface(id, same), status::kOk);
    // Compares addresses, so an answer that merely forwards to the Player would fail.
    EXPECT_EQ(same.get(), &p);
  }
  // kPlayerEvents is refused although the Player raises these events: sinks implement that
  // interface, and the Player takes its id in Advise.
  for (const Guid& id :
       {ids::kInstruments, ids::kPlayerEvents, ids::kPlayerClass, ids::kConstants}) {
    SCOPED_TRACE(id.ToString());
    std::shared_ptr<Dispatch> none;
    EXPECT_EQ(p.QueryInterface(id, none), status::kNoInterface);
  }
  uint32_t cookie = 0;
  std::vector<std::string> log;
  // The reverse case: an interface that the Player implements is no source of events to connect
  // to.
  EXPECT_EQ(p.Advise(ids::kPlayerInterface, EventRecorder(log), cookie), status::kNoConnection);
}

TEST_F(PlayerDispatchTest, ASinkForTheEarlierEventIdGetsTheSameEvents) {
  // Both sinks have to be connected before the module is loaded, or they would miss BeforeLoad, so
  // the test calls Load itself.
  PlayerDispatch& p = NewPlayer(false);
  std::vector<std::string> current, earlier;
  uint32_t a = 0, b = 0;
  ASSERT_EQ(p.Advise(ids::kPlayerEvents, EventRecorder(current), a), status::kOk);
  ASSERT_EQ(p.Advise(ids::kPlayerEventsV0, EventRecorder(earlier), b), status::kOk);
  Player& native = p.GetPlayer();
  native.Load("/m/song.xm");
  // Sets what the engine reports next, and advancing the site lets the Player notice it. The row
  // given as 9 comes out as RowChange(10), since automation counts rows from 1.
  fake::SetPlayStatus(2, 1, 9, 1);
  site->AdvanceBy(100);
  native.Pause();
  native.StopPlay();
  native.CloseModule();
  // Compares order and arguments of the whole logs; the checks after it show that the expected
  // events are in them.
  EXPECT_EQ(earlier, current);
  EXPECT_EQ(current.front(), "BeforeLoad");
  EXPECT_NE(std::find(current.begin(), current.end(), "ModuleRestart"), current.end());
  EXPECT_NE(std::find(current.begin(), current.end(), "RowChange(10)"), current.end());
  EXPECT_EQ(current.back(), "AfterClose");
}

// Every member of every interface the library lists is found on the object that
// implements it: called with one argument too many, each answers "bad parameter
// count" (the member was found; no handler runs), never "member not found". A type
// added to the library without an object to implement it fails here too.
TEST_F(PlayerDispatchTest, EveryMemberTheLibraryListsDispatches) {
  PlayerDispatch& p = NewPlayer(false);
  std::shared_ptr<Dispatch> extras;
  ASSERT_EQ(p.QueryInterface(ids::kPlayerExInterface, extras), status::kOk);
  // Three objects are built around nullptr. That works only as long as the argument count is
  // checked before a handler runs.
  std::map<std::string, std::shared_ptr<Dispatch>> objects = {
      {"_Player", player},
      {"_PlayerEx", extras},
      {"Instruments", std::make_shared<InstrumentsDispatch>(nullptr)},
      {"Instrument", std::make_shared<InstrumentDispatch>(nullptr)},
      {"FileList", std::make_shared<FileListDispatch>(nullptr)},
      {"__Player", EventRecorder(events)},
  };
  size_t members = 0;
  for (const TypeDescription& type : PlayerLibrary().types) {
    // A type without members has nothing to call, so it needs no entry in objects.
    if (type.members.empty()) continue;
    SCOPED_TRACE(type.name);
    // Has to come before objects[type.name], which would insert an empty pointer for an unknown
    // name.
    ASSERT_EQ(objects.count(type.name), 1u) << "no object implements " << type.name;
    Dispatch& object = *objects[type.name];
    ASSERT_NE(DescriptionOf(object), nullptr);
    // Ties the object to the type it stands for, so an object filed under the wrong name is
    // noticed.
    EXPECT_EQ(DescriptionOf(object)->members, type.members);
    for (const MemberInfo& member : type.members) {
      SCOPED_TRACE(member.name);
      // One argument more than the member declares: a member without parameters gets one, a member
      // with two gets three.
      std::vector<Variant> args(member.params.size() + 1, Variant(int32_t{1}));
      Variant result;
      EXPECT_EQ(object.Invoke(member.dispid, InvokeKindOf(member.kind), args, &result),
                status::kBadParamCount);
      DispId id = 0;
      EXPECT_EQ(object.GetIdOfName(member.name, id), status::kOk);
      EXPECT_EQ(id, member.dispid);
      ++members;
    }
  }
  // Guards against a loop that passes because a type lost members: the fixed counts add up to 66,
  // and _PlayerEx adds its own.
  EXPECT_EQ(members, 36u + 3u + 1u + 9u + 17u + PlayerExInterfaceType().members.size());
  // The recorder was called too, so an empty log shows that the refused calls did not get as far
  // as recording an event.
  EXPECT_TRUE(events.empty());
}

// Works without the fixture, because it needs a registry that starts empty: creation fails first
// and then succeeds with the same registry once the companions are in it.
TEST(ClassFactory, CreatesOnlyThePlayer) {
  // Declared first and so destroyed last, after object has let go of the Player.
  fake::ScopedFakeEngine engine;
  auto site = std::make_shared<HeadlessSite>(HeadlessSite::Clock::kVirtual);
  ComponentRegistry registry;
  std::shared_ptr<Dispatch> object;
  ErrorInfo error;
  // Without its companions the Player cannot be created: the failure is reported.
  EXPECT_EQ(CreateInstance(ids::kPlayerClass, site, registry, object, &error), status::kException);
  EXPECT_EQ(error.number, 429);
  EXPECT_EQ(object, nullptr);

  registry.Register<Helper>(class_names::kHelper, [] { return std::make_shared<MemoryHelper>(); });
  registry.Register<MessageService>(class_names::kMessageService, [] {
    return std::make_shared<companions::RecordingMessageService>();
  });
  // The factory below captures this pointer by value, so the queue lives at least as long as the
  // registry entry.
  auto answers = std::make_shared<scripted::AnswerQueue>();
  registry.Register<FileDialog>(class_names::kFileDialog, [answers] {
    return std::make_shared<scripted::ScriptedFileDialog>(answers);
  });
  registry.Register<ShellFunc>(class_names::kShellFunc,
                               [] { return std::make_shared<RecordingShellFunc>(); });
  ASSERT_EQ(CreateInstance(ids::kPlayerClass, site, registry, object), status::kOk);
  EXPECT_EQ(object->TypeName(), "_Player");
  DispId id = 0;
  EXPECT_EQ(object->GetIdOfName("load", id), status::kOk);
  EXPECT_EQ(id, 0x600300AA);

  // The library knows all these ids, but none of them is a class to create. The answer differs
  // from the kException above, where the class was known and its creation failed.
  for (const Guid& id : {ids::kInstruments, ids::kInstrument, ids::kFileList, ids::kConstants,
                         ids::kPlayerInterface, ids::kLibrary}) {
    SCOPED_TRACE(id.ToString());
    std::shared_ptr<Dispatch> none;
    EXPECT_EQ(CreateInstance(id, site, registry, none), status::kClassNotAvailable);
    EXPECT_EQ(none, nullptr);
  }
}

}  // namespace
}  // namespace songvane::automation::testing
