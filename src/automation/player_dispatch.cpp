/*
 * Puts a Player behind the automation interface and describes the type library around it. Calls
 * come in through Invoke, where the rows of Table are tried first and then those of the _PlayerEx
 * object in extras_. Events go the other way: the Player calls the EventAdapter, which raises them
 * by DISPID on the sinks held in connections_. The same tables that drive dispatch also feed
 * PlayerLibrary and, through it, the printed IDL, so a changed row shows in both. CreateInstance
 * builds the Player and its wrapper together from a class id.
 */
#include "automation/player_dispatch.h"

#include "automation/idl_printer.h"
#include "songvane/companions.h"
#include "songvane/error.h"

namespace songvane::automation {

namespace {

constexpr auto kMethodKind = MemberKind::kMethod;

// Used for each required _Player argument and for the value of each put, so hosts see them as [in,
// out] pointers, as in "[in, out] BSTR* FileName" for Load.
ParamInfo ByRef(std::string name, TypeRef type) {
  return ParamInfo::ByRef(std::move(name), std::move(type));
}

// Fixed to Int32, the type of each optional argument in this table. The default also reaches the
// IDL: Amount, declared with 1, prints defaultvalue(1).
ParamInfo OptionalByRef(std::string name, int32_t defaultValue) {
  return ParamInfo::OptionalByRef(std::move(name), TypeRef::Int32(), defaultValue);
}

// Each value's own name doubles as its help string, so the IDL shows the name twice, as in
// [helpstring("sovaConfigAll")] before sovaConfigAll. The values keep the order of the list passed
// in.
TypeDescription EnumType(std::string name, Guid guid,
                         std::vector<std::pair<std::string, int32_t>> values) {
  TypeDescription t;
  t.name = std::move(name);
  t.kind = TypeKind::kEnum;
  t.guid = guid;
  for (auto& [member, value] : values) t.values.push_back({member, value, member});
  return t;
}

}  // namespace

// Built once, on the first call, and shared by every PlayerDispatch, so the handlers capture
// nothing and reach their object through d. The order of the rows is the slot order, and compiled
// hosts call by slot: a row that is moved, or inserted before the end, shifts every slot after it.
// The DISPIDs are written out in each row and do not follow from its place.
const InterfaceTable<PlayerDispatch>& PlayerDispatch::Table() {
  using T = InterfaceTable<PlayerDispatch>;
  static const T table = [] {
    TypeDescription t;
    t.name = "_Player";
    t.kind = TypeKind::kDualInterface;
    t.guid = ids::kPlayerInterface;
    t.flags = kHidden | kNonExtensible | kOleAutomation;
    const auto none = TypeRef::Void();
    const auto boolean = TypeRef::Bool();
    const auto int32 = TypeRef::Int32();
    const auto string = TypeRef::String();
    const auto value = ByRef("value", boolean);  // the put of an option
    return T(
        t,
        {
            T::Method("About", dispids::kAboutBox, {}, none, "",
                      [](PlayerDispatch& d, Call&) { d.GetPlayer().About(); }),
            T::Method(
                "Load", 0x600300AA, {ByRef("FileName", string)}, boolean, "Loads a module.",
                [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().Load(c.String(0))); }),
            T::Method("CloseModule", 0x600300AB, {}, none, "Closes the current module.",
                      [](PlayerDispatch& d, Call&) { d.GetPlayer().CloseModule(); }),
            T::Method("Play", 0x600300AC, {}, none, "Plays the loaded module.",
                      [](PlayerDispatch& d, Call&) { d.GetPlayer().Play(); }),
            T::Method("StopPlay", 0x600300AE, {}, none, "Stops the playback.",
                      [](PlayerDispatch& d, Call&) { d.GetPlayer().StopPlay(); }),
            T::Method("Pause", 0x600300AF, {}, none, "Pauses the playback.",
                      [](PlayerDispatch& d, Call&) { d.GetPlayer().Pause(); }),
            T::Method("FastForward", 0x600300B0, {OptionalByRef("Amount", 1)}, none,
                      "Moves the position forward.",
                      [](PlayerDispatch& d, Call& c) { d.GetPlayer().FastForward(c.Int(0)); }),
            T::Method("Rewind", 0x600300B1, {OptionalByRef("Amount", 1)}, none,
                      "Moves the position backward.",
                      [](PlayerDispatch& d, Call& c) { d.GetPlayer().Rewind(c.Int(0)); }),
            T::Method("SetPosition", 0x600300B2, {ByRef("NewPosition", int32)}, none,
                      "Sets the position of the module to a specified position.",
                      [](PlayerDispatch& d, Call& c) { d.GetPlayer().SetPosition(c.Int(0)); }),
            T::Method(
                "ShowLoad", 0x600300B3, {OptionalByRef("hWnd_To_Lock", 0)}, boolean,
                "Displays a load dialog.",
                [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().ShowLoad(c.Int(0))); }),
            T::Method("ShowConfig", 0x600300B4, {ByRef("Config", TypeRef::Enum("sovaConfigEnum"))},
                      none, "Displays the configuration dialog.",
                      [](PlayerDispatch& d, Call& c) { d.GetPlayer().ShowConfig(c.Int(0)); }),
            T::Method("Delete", 0x600300B5, {}, boolean, "Deletes the active module.",
                      [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().Delete()); }),
            T::Method("Copy", 0x600300B6, {}, boolean, "Copies the current module.",
                      [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().Copy()); }),
            T::Method("Move", 0x600300B7, {}, boolean, "Moves the active module.",
                      [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().Move()); }),
            T::Method("Rename", 0x600300B8, {}, boolean, "Renames the active module.",
                      [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().Rename()); }),
            T::Get("Instruments", 0x6803009B, TypeRef::Interface("Instruments"), "",
                   [](PlayerDispatch& d, Call& c) {
                     // Created on the first read and then kept by a strong pointer, so each later
                     // read returns the same object, even if the host released it in between.
                     // Single instruments differ: their faces live only as long as someone holds
                     // them.
                     if (!d.instruments_)
                       d.instruments_ =
                           std::make_shared<InstrumentsDispatch>(d.player_->Instruments());
                     c.Return(std::shared_ptr<Dispatch>(d.instruments_));
                   }),
            T::Get("FileList", 0x6803009A, TypeRef::Interface("FileList"), "",
                   [](PlayerDispatch& d, Call& c) {
                     // Kept for the life of this object in the same way as instruments_, so a host
                     // can compare two reads of FileList by identity.
                     if (!d.fileList_)
                       d.fileList_ = std::make_shared<FileListDispatch>(d.player_->FileList());
                     c.Return(std::shared_ptr<Dispatch>(d.fileList_));
                   }),
            T::Get("Title", 0x68030099, string, "",
                   [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().Title()); }),
            T::Get("Length", 0x68030098, int32, "",
                   [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().Length()); }),
            T::Get("Patterns", 0x68030097, int32, "",
                   [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().Patterns()); }),
            T::Get("Channels", 0x68030096, int32, "",
                   [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().Channels()); }),
            T::Get("FileName", 0x68030095, string, "",
                   [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().FileName()); }),
            T::Get("CurrentPosition", 0x68030094, int32, "",
                   [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().CurrentPosition()); }),
            T::Get("CurrentPattern", 0x68030093, int32, "",
                   [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().CurrentPattern()); }),
            T::Get("CurrentRow", 0x68030092, int32, "",
                   [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().CurrentRow()); }),
            // The five options: a get and a put each, sharing a DISPID.
            T::Get(
                "DisplayInitFailure", 0x68030091, boolean, "",
                [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().DisplayInitFailure()); }),
            T::Put(
                "DisplayInitFailure", 0x68030091, value,
                [](PlayerDispatch& d, Call& c) { d.GetPlayer().SetDisplayInitFailure(c.Bool(0)); }),
            T::Get(
                "DisplayLoadFailure", 0x68030090, boolean, "",
                [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().DisplayLoadFailure()); }),
            T::Put(
                "DisplayLoadFailure", 0x68030090, value,
                [](PlayerDispatch& d, Call& c) { d.GetPlayer().SetDisplayLoadFailure(c.Bool(0)); }),
            T::Get("AllowMultiOpen", 0x6803008F, boolean, "",
                   [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().AllowMultiOpen()); }),
            T::Put("AllowMultiOpen", 0x6803008F, value,
                   [](PlayerDispatch& d, Call& c) { d.GetPlayer().SetAllowMultiOpen(c.Bool(0)); }),
            T::Get("AutoPlay", 0x6803008E, boolean, "",
                   [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().AutoPlay()); }),
            T::Put("AutoPlay", 0x6803008E, value,
                   [](PlayerDispatch& d, Call& c) { d.GetPlayer().SetAutoPlay(c.Bool(0)); }),
            T::Get(
                "UnloadEngineOnClose", 0x6803008D, boolean, "",
                [](PlayerDispatch& d, Call& c) { c.Return(d.GetPlayer().UnloadEngineOnClose()); }),
            T::Put("UnloadEngineOnClose", 0x6803008D, value,
                   [](PlayerDispatch& d, Call& c) {
                     // The get above has the same name and DISPID, so only the kind passed to
                     // Invoke can tell the two rows apart.
                     d.GetPlayer().SetUnloadEngineOnClose(c.Bool(0));
                   }),
            // Last although it sits beside ShowConfig in meaning: hosts compiled against
            // the slots expect it here.
            T::Method("ShowHelp", 0x600300C8, {ByRef("Help", TypeRef::Enum("sovaHelpEnum"))}, none,
                      "Displays the Songvane help.",
                      [](PlayerDispatch& d, Call& c) { d.GetPlayer().ShowHelp(c.Int(0)); }),
        });
  }();
  return table;
}

// Refers to the description inside the static table, so the result stays valid until static
// destruction and agrees with the rows that dispatch uses.
const TypeDescription& PlayerInterfaceType() { return PlayerDispatch::Table().Type(); }

// Describes the events a sink receives. No handlers stand behind these rows, since calls go from
// the EventAdapter to the host; the description serves the type library.
const TypeDescription& PlayerEventsType() {
  static const TypeDescription type = [] {
    TypeDescription t;
    t.name = "__Player";
    t.kind = TypeKind::kDispatchInterface;
    t.guid = ids::kPlayerEvents;
    t.flags = kHidden;
    // The position in this list sets the DISPID, and EventAdapter has the same numbers written out
    // by hand, from 1 for BeforeLoad to 17 for RowChange. An event put in the middle would
    // renumber those after it and break the match, both with the adapter and with existing sinks.
    const std::vector<std::pair<std::string, std::string>> events = {
        {"BeforeLoad", "Raised before a module is about to be loaded."},
        {"AfterLoad", ""},
        {"BeforePlay", "Raised before the playback of a module is about to be started."},
        {"AfterPlay", ""},
        {"BeforeStop", "Raised before the playback of a module is about to be stopped. "},
        {"AfterStop", ""},
        {"BeforePause", "Raised before the playback is baout to be paused."},
        {"AfterPause", ""},
        {"BeforeClose", "Raised before a module is about to be closed."},
        {"AfterClose", ""},
        {"BeforeFadeout", "Raised before a module is about the be faded out."},
        {"AfterFadeout", ""},
        {"ModuleRestart", "Raised when the module restarts (loops)."},
        {"InitFailed", "Raised when the init of the playback-engine has failed."},
        {"PositionChange", "Raised when the position of the acitve module changes."},
        {"PatternChange", "Raised when the current Pattern of the module changes."},
        {"RowChange", "Raised when the row inside the current module changes."},
    };
    // DISPIDs start at 1, so the entry at index i gets i + 1: PositionChange at index 14 becomes
    // event 15.
    for (size_t i = 0; i < events.size(); ++i)
      t.members.push_back({events[i].first,
                           kMethodKind,
                           static_cast<DispId>(i + 1),
                           {},
                           TypeRef::Void(),
                           events[i].second});
    // The three events with an argument are picked by index, one less than their DISPID.
    // By-reference parameters match the int32_t& that the adapter's PositionChange, PatternChange
    // and RowChange receive.
    t.members[14].params = {ByRef("Position", TypeRef::Int32())};
    t.members[15].params = {ByRef("Pattern", TypeRef::Int32())};
    t.members[16].params = {ByRef("Row", TypeRef::Int32())};
    return t;
  }();
  return type;
}

// Assembled once from the interface tables and a few types that exist only as descriptions. The
// table-backed types are copied in, so the library is complete and independent once built.
const LibraryDescription& PlayerLibrary() {
  static const LibraryDescription library = [] {
    LibraryDescription l;
    l.name = "QUENSOVAPlayer";
    l.guid = ids::kLibrary;
    l.majorVersion = 5;
    l.minorVersion = 2;
    l.lcid = 0x409;
    l.helpString = "Quen Songvane 2.0 Player Control";
    l.controlLibrary = true;
    // The dual interfaces are printed as deriving from IDispatch, which this imported library
    // defines.
    l.importLibrary = "stdole2.tlb";

    // The class refers to its interfaces by name only. One underscore is the interface the host
    // calls, two underscores the events it receives, and both strings must match the names set in
    // PlayerInterfaceType and PlayerEventsType.
    TypeDescription playerClass;
    playerClass.name = "Player";
    playerClass.kind = TypeKind::kClass;
    playerClass.guid = ids::kPlayerClass;
    playerClass.flags = kControl;
    playerClass.defaultInterface = "_Player";
    playerClass.defaultSource = "__Player";

    // Gives the earlier interface id a name of its own that stands for _Player. PlayerDispatch
    // passes the same id to its base, so the id described here is one the object also answers to.
    TypeDescription alias;
    alias.name = "Player___v0";
    alias.kind = TypeKind::kAlias;
    alias.guid = ids::kPlayerInterfaceV0;
    alias.flags = kHidden;
    alias.aliasOf = "_Player";

    // Has no members, so it prints as an interface with an empty body.
    TypeDescription constants;
    constants.name = "sovaConstants";
    constants.kind = TypeKind::kDualInterface;
    constants.guid = ids::kConstants;
    constants.flags = kNonExtensible | kOleAutomation;

    // This order is the order of the printed definitions. Forward declarations cover only
    // interfaces and dispinterfaces, and the class above may name __Player before its definition
    // for that reason.
    l.types = {
        PlayerInterfaceType(),
        playerClass,
        alias,
        InstrumentsType(),
        InstrumentType(),
        FileListType(),
        constants,
        PlayerEventsType(),
        EnumType("sovaConfigEnum", ids::kConfigEnum,
                 {{"sovaConfigAll", sovaConfigAll},
                  {"sovaConfigGeneral", sovaConfigGeneral},
                  {"sovaConfigMixing", sovaConfigMixing},
                  {"sovaConfigBuffer", sovaConfigBuffer},
                  {"sovaConfigVolume", sovaConfigVolume},
                  {"sovaConfigSystemVolume", sovaConfigSystemVolume},
                  {"sovaConfigFadeout", sovaConfigFadeout},
                  {"sovaConfigDesigns", sovaConfigDesigns}}),
        EnumType("sovaHelpEnum", ids::kHelpEnum,
                 {{"sovaHelpGeneral", sovaHelpGeneral},
                  {"sovaHelpContents", sovaHelpContents},
                  {"sovaHelpUsing", sovaHelpUsing},
                  {"sovaHelpDesigns", sovaHelpDesigns}}),
        // Ours, after every type the control has always had.
        PlayerExInterfaceType(),
    };
    return l;
  }();
  return library;
}

// Prints the text anew on each call; only the library description is kept.
std::string LibraryIdl() { return PrintIdl(PlayerLibrary()); }

// player must not be null, since it is dereferenced right away. The members are initialized in the
// order the class declares them, whatever the order here: connections_ has to stay declared before
// adapter_, which keeps a reference to it.
PlayerDispatch::PlayerDispatch(std::shared_ptr<Player> player)
    : TableDispatch(Table(), *this, {ids::kPlayerInterfaceV0}),
      player_(std::move(player)),
      connections_({ids::kPlayerEvents, ids::kPlayerEventsV0}),
      adapter_(connections_) {
  // The _PlayerEx object stores a plain reference and does not share ownership, so it depends on
  // the Player that player_ keeps alive.
  extras_ = std::make_shared<PlayerExDispatch>(*player_);
  // Comes last, so that an event raised from here on finds the sinks' container and extras_ in
  // place. The Player is given the address of a member, which ties the connection to this very
  // object.
  player_->Connect(&adapter_);
}

// The Player is shared and may outlive this object; without the disconnect it would go on calling
// an adapter that no longer exists.
PlayerDispatch::~PlayerDispatch() { player_->Disconnect(&adapter_); }

// The _PlayerEx id is answered here with the one extras_ object. All other ids go to the base,
// which was given the earlier _Player id in the constructor.
Status PlayerDispatch::QueryInterface(const Guid& iid, std::shared_ptr<Dispatch>& out) {
  if (iid == ids::kPlayerExInterface) {
    out = extras_;
    return status::kOk;
  }
  return TableDispatch::QueryInterface(iid, out);
}

// _Player's names are tried first and would win if both interfaces had the same one. When the
// first lookup fails, its status is dropped and the caller gets that of the second: Load gives
// 0x600300AA from the first table, DurationMs gives 0x60040001 from the second.
Status PlayerDispatch::GetIdOfName(const std::string& name, DispId& id) const {
  const Status own = TableDispatch::GetIdOfName(name, id);
  return own == status::kOk ? own : extras_->GetIdOfName(name, id);
}

// Takes the ids that GetIdOfName gives out for either interface. This works because the two sets
// of DISPIDs do not overlap: _PlayerEx uses 0x60040001 to 0x6004001B, and _Player has no row in
// that range.
Status PlayerDispatch::Invoke(DispId id, uint16_t kind, std::vector<Variant>& args, Variant* result,
                              ErrorInfo* error, int32_t* argError) {
  const Status own = TableDispatch::Invoke(id, kind, args, result, error, argError);
  // Only an unknown member moves on to _PlayerEx. A member that was found but failed returns its
  // own status, so a failed call is not tried a second time on the other object.
  if (own != status::kMemberNotFound) return own;
  return extras_->Invoke(id, kind, args, result, error, argError);
}

// Which event ids are accepted is settled by connections_, built with the current and the earlier
// id. The cookie it fills in is what Unadvise later takes.
Status PlayerDispatch::Advise(const Guid& events, std::shared_ptr<Dispatch> sink,
                              uint32_t& cookie) {
  return connections_.Advise(events, std::move(sink), cookie);
}

Status PlayerDispatch::Unadvise(uint32_t cookie) { return connections_.Unadvise(cookie); }

void PlayerDispatch::EventAdapter::Raise(DispId event, int32_t* member) {
  // Row changes can come often, and with no sink connected there is no need to build arguments.
  if (connections_.Count() == 0) return;
  std::vector<Variant> args;
  // member is null for events 1 to 14, which leaves args empty. For 15 to 17 it is the address of
  // the Player's own int32_t, passed as a reference to fit the parameter declared in
  // PlayerEventsType.
  if (member) args.push_back(Variant::Ref(*member));
  connections_.Raise(event, args);
}

std::shared_ptr<Dispatch> MakePlayerDispatch(std::shared_ptr<Player> player) {
  return std::make_shared<PlayerDispatch>(std::move(player));
}

// Failures come back as a status. An Error thrown while the Player or its wrapper is built turns
// into kException, with number, source and description copied to error; exceptions not derived
// from Error pass on to the caller.
Status CreateInstance(const Guid& classId, std::shared_ptr<Site> site,
                      const ComponentRegistry& registry, std::shared_ptr<Dispatch>& out,
                      ErrorInfo* error) {
  // Cleared first, so that out is null on each failing path and never holds the caller's old
  // object.
  out.reset();
  if (!(classId == ids::kPlayerClass)) return status::kClassNotAvailable;
  try {
    // The assignment happens only after both constructors have succeeded, so a throw from either
    // leaves out empty.
    out = std::make_shared<PlayerDispatch>(std::make_shared<Player>(std::move(site), registry));
    return status::kOk;
  } catch (const Error& e) {
    // error may be null when the caller wants only the status.
    if (error) *error = ErrorInfo{e.Number(), e.Source(), e.Description()};
    return status::kException;
  }
}

}  // namespace songvane::automation
