#include "automation/player_dispatch.h"

#include "automation/idl_printer.h"
#include "songvane/companions.h"
#include "songvane/error.h"

namespace songvane::automation {

namespace {

constexpr auto kMethodKind = MemberKind::kMethod;
constexpr auto kGet = MemberKind::kPropertyGet;
constexpr auto kPut = MemberKind::kPropertyPut;

ParamInfo ByRef(std::string name, TypeRef type) {
  return ParamInfo::ByRef(std::move(name), std::move(type));
}

ParamInfo OptionalByRef(std::string name, int32_t defaultValue) {
  return ParamInfo::OptionalByRef(std::move(name), TypeRef::Int32(), defaultValue);
}

// The five options: a get and a put each, sharing a DISPID.
void AddOption(std::vector<MemberInfo>& members, const std::string& name, DispId id) {
  members.push_back({name, kGet, id, {}, TypeRef::Bool(), ""});
  members.push_back({name, kPut, id, {ByRef("value", TypeRef::Bool())}, TypeRef::Void(), ""});
}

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

const TypeDescription& PlayerInterfaceType() {
  static const TypeDescription type = [] {
    TypeDescription t;
    t.name = "_Player";
    t.kind = TypeKind::kDualInterface;
    t.guid = ids::kPlayerInterface;
    t.flags = kHidden | kNonExtensible | kOleAutomation;
    const auto none = TypeRef::Void();
    const auto boolean = TypeRef::Bool();
    const auto int32 = TypeRef::Int32();
    const auto string = TypeRef::String();
    auto& m = t.members;
    m = {
        {"About", kMethodKind, dispids::kAboutBox, {}, none, ""},
        {"Load", kMethodKind, 0x600300AA, {ByRef("FileName", string)}, boolean, "Loads a module."},
        {"CloseModule", kMethodKind, 0x600300AB, {}, none, "Closes the current module."},
        {"Play", kMethodKind, 0x600300AC, {}, none, "Plays the loaded module."},
        {"StopPlay", kMethodKind, 0x600300AE, {}, none, "Stops the playback."},
        {"Pause", kMethodKind, 0x600300AF, {}, none, "Pauses the playback."},
        {"FastForward",
         kMethodKind,
         0x600300B0,
         {OptionalByRef("Amount", 1)},
         none,
         "Moves the position forward."},
        {"Rewind",
         kMethodKind,
         0x600300B1,
         {OptionalByRef("Amount", 1)},
         none,
         "Moves the position backward."},
        {"SetPosition",
         kMethodKind,
         0x600300B2,
         {ByRef("NewPosition", int32)},
         none,
         "Sets the position of the module to a specified position."},
        {"ShowLoad",
         kMethodKind,
         0x600300B3,
         {OptionalByRef("hWnd_To_Lock", 0)},
         boolean,
         "Displays a load dialog."},
        {"ShowConfig",
         kMethodKind,
         0x600300B4,
         {ByRef("Config", TypeRef::Enum("sovaConfigEnum"))},
         none,
         "Displays the configuration dialog."},
        {"Delete", kMethodKind, 0x600300B5, {}, boolean, "Deletes the active module."},
        {"Copy", kMethodKind, 0x600300B6, {}, boolean, "Copies the current module."},
        {"Move", kMethodKind, 0x600300B7, {}, boolean, "Moves the active module."},
        {"Rename", kMethodKind, 0x600300B8, {}, boolean, "Renames the active module."},
        {"Instruments", kGet, 0x6803009B, {}, TypeRef::Interface("Instruments"), ""},
        {"FileList", kGet, 0x6803009A, {}, TypeRef::Interface("FileList"), ""},
        {"Title", kGet, 0x68030099, {}, string, ""},
        {"Length", kGet, 0x68030098, {}, int32, ""},
        {"Patterns", kGet, 0x68030097, {}, int32, ""},
        {"Channels", kGet, 0x68030096, {}, int32, ""},
        {"FileName", kGet, 0x68030095, {}, string, ""},
        {"CurrentPosition", kGet, 0x68030094, {}, int32, ""},
        {"CurrentPattern", kGet, 0x68030093, {}, int32, ""},
        {"CurrentRow", kGet, 0x68030092, {}, int32, ""},
    };
    AddOption(m, "DisplayInitFailure", 0x68030091);
    AddOption(m, "DisplayLoadFailure", 0x68030090);
    AddOption(m, "AllowMultiOpen", 0x6803008F);
    AddOption(m, "AutoPlay", 0x6803008E);
    AddOption(m, "UnloadEngineOnClose", 0x6803008D);
    // Last although it sits beside ShowConfig in meaning: hosts compiled against the
    // slots expect it here.
    m.push_back({"ShowHelp",
                 kMethodKind,
                 0x600300C8,
                 {ByRef("Help", TypeRef::Enum("sovaHelpEnum"))},
                 none,
                 "Displays the Songvane help."});
    return t;
  }();
  return type;
}

const TypeDescription& PlayerEventsType() {
  static const TypeDescription type = [] {
    TypeDescription t;
    t.name = "__Player";
    t.kind = TypeKind::kDispatchInterface;
    t.guid = ids::kPlayerEvents;
    t.flags = kHidden;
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
    for (size_t i = 0; i < events.size(); ++i)
      t.members.push_back({events[i].first,
                           kMethodKind,
                           static_cast<DispId>(i + 1),
                           {},
                           TypeRef::Void(),
                           events[i].second});
    t.members[14].params = {ByRef("Position", TypeRef::Int32())};
    t.members[15].params = {ByRef("Pattern", TypeRef::Int32())};
    t.members[16].params = {ByRef("Row", TypeRef::Int32())};
    return t;
  }();
  return type;
}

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
    l.importLibrary = "stdole2.tlb";

    TypeDescription playerClass;
    playerClass.name = "Player";
    playerClass.kind = TypeKind::kClass;
    playerClass.guid = ids::kPlayerClass;
    playerClass.flags = kControl;
    playerClass.defaultInterface = "_Player";
    playerClass.defaultSource = "__Player";

    TypeDescription alias;
    alias.name = "Player___v0";
    alias.kind = TypeKind::kAlias;
    alias.guid = ids::kPlayerInterfaceV0;
    alias.flags = kHidden;
    alias.aliasOf = "_Player";

    TypeDescription constants;
    constants.name = "sovaConstants";
    constants.kind = TypeKind::kDualInterface;
    constants.guid = ids::kConstants;
    constants.flags = kNonExtensible | kOleAutomation;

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

std::string LibraryIdl() { return PrintIdl(PlayerLibrary()); }

PlayerDispatch::PlayerDispatch(std::shared_ptr<Player> player)
    : TableDispatch(PlayerInterfaceType(), {ids::kPlayerInterfaceV0}),
      player_(std::move(player)),
      connections_({ids::kPlayerEvents, ids::kPlayerEventsV0}),
      adapter_(connections_) {
  Player& p = *player_;
  Bind("About", kMethodKind, [&p](Call&) { p.About(); });
  Bind("Load", kMethodKind, [&p](Call& c) { c.Return(p.Load(c.String(0))); });
  Bind("CloseModule", kMethodKind, [&p](Call&) { p.CloseModule(); });
  Bind("Play", kMethodKind, [&p](Call&) { p.Play(); });
  Bind("StopPlay", kMethodKind, [&p](Call&) { p.StopPlay(); });
  Bind("Pause", kMethodKind, [&p](Call&) { p.Pause(); });
  Bind("FastForward", kMethodKind, [&p](Call& c) { p.FastForward(c.Int(0)); });
  Bind("Rewind", kMethodKind, [&p](Call& c) { p.Rewind(c.Int(0)); });
  Bind("SetPosition", kMethodKind, [&p](Call& c) { p.SetPosition(c.Int(0)); });
  Bind("ShowLoad", kMethodKind, [&p](Call& c) { c.Return(p.ShowLoad(c.Int(0))); });
  Bind("ShowConfig", kMethodKind, [&p](Call& c) { p.ShowConfig(c.Int(0)); });
  Bind("ShowHelp", kMethodKind, [&p](Call& c) { p.ShowHelp(c.Int(0)); });
  Bind("Delete", kMethodKind, [&p](Call& c) { c.Return(p.Delete()); });
  Bind("Copy", kMethodKind, [&p](Call& c) { c.Return(p.Copy()); });
  Bind("Move", kMethodKind, [&p](Call& c) { c.Return(p.Move()); });
  Bind("Rename", kMethodKind, [&p](Call& c) { c.Return(p.Rename()); });
  Bind("Instruments", kGet, [this](Call& c) {
    if (!instruments_) instruments_ = std::make_shared<InstrumentsDispatch>(player_->Instruments());
    c.Return(std::shared_ptr<Dispatch>(instruments_));
  });
  Bind("FileList", kGet, [this](Call& c) {
    if (!fileList_) fileList_ = std::make_shared<FileListDispatch>(player_->FileList());
    c.Return(std::shared_ptr<Dispatch>(fileList_));
  });
  Bind("Title", kGet, [&p](Call& c) { c.Return(p.Title()); });
  Bind("Length", kGet, [&p](Call& c) { c.Return(p.Length()); });
  Bind("Patterns", kGet, [&p](Call& c) { c.Return(p.Patterns()); });
  Bind("Channels", kGet, [&p](Call& c) { c.Return(p.Channels()); });
  Bind("FileName", kGet, [&p](Call& c) { c.Return(p.FileName()); });
  Bind("CurrentPosition", kGet, [&p](Call& c) { c.Return(p.CurrentPosition()); });
  Bind("CurrentPattern", kGet, [&p](Call& c) { c.Return(p.CurrentPattern()); });
  Bind("CurrentRow", kGet, [&p](Call& c) { c.Return(p.CurrentRow()); });
  Bind("DisplayInitFailure", kGet, [&p](Call& c) { c.Return(p.DisplayInitFailure()); });
  Bind("DisplayInitFailure", kPut, [&p](Call& c) { p.SetDisplayInitFailure(c.Bool(0)); });
  Bind("DisplayLoadFailure", kGet, [&p](Call& c) { c.Return(p.DisplayLoadFailure()); });
  Bind("DisplayLoadFailure", kPut, [&p](Call& c) { p.SetDisplayLoadFailure(c.Bool(0)); });
  Bind("AllowMultiOpen", kGet, [&p](Call& c) { c.Return(p.AllowMultiOpen()); });
  Bind("AllowMultiOpen", kPut, [&p](Call& c) { p.SetAllowMultiOpen(c.Bool(0)); });
  Bind("AutoPlay", kGet, [&p](Call& c) { c.Return(p.AutoPlay()); });
  Bind("AutoPlay", kPut, [&p](Call& c) { p.SetAutoPlay(c.Bool(0)); });
  Bind("UnloadEngineOnClose", kGet, [&p](Call& c) { c.Return(p.UnloadEngineOnClose()); });
  Bind("UnloadEngineOnClose", kPut, [&p](Call& c) { p.SetUnloadEngineOnClose(c.Bool(0)); });
  extras_ = std::make_shared<PlayerExDispatch>(p);
  RequireEveryMemberBound();
  player_->Connect(&adapter_);
}

PlayerDispatch::~PlayerDispatch() { player_->Disconnect(&adapter_); }

Status PlayerDispatch::QueryInterface(const Guid& iid, std::shared_ptr<Dispatch>& out) {
  if (iid == ids::kPlayerExInterface) {
    out = extras_;
    return status::kOk;
  }
  return TableDispatch::QueryInterface(iid, out);
}

Status PlayerDispatch::GetIdOfName(const std::string& name, DispId& id) const {
  const Status own = TableDispatch::GetIdOfName(name, id);
  return own == status::kOk ? own : extras_->GetIdOfName(name, id);
}

Status PlayerDispatch::Invoke(DispId id, uint16_t kind, std::vector<Variant>& args, Variant* result,
                              ErrorInfo* error, int32_t* argError) {
  const Status own = TableDispatch::Invoke(id, kind, args, result, error, argError);
  if (own != status::kMemberNotFound) return own;
  return extras_->Invoke(id, kind, args, result, error, argError);
}

Status PlayerDispatch::Advise(const Guid& events, std::shared_ptr<Dispatch> sink,
                              uint32_t& cookie) {
  return connections_.Advise(events, std::move(sink), cookie);
}

Status PlayerDispatch::Unadvise(uint32_t cookie) { return connections_.Unadvise(cookie); }

void PlayerDispatch::EventAdapter::Raise(DispId event, int32_t* member) {
  if (connections_.Count() == 0) return;
  std::vector<Variant> args;
  if (member) args.push_back(Variant::Ref(*member));
  connections_.Raise(event, args);
}

std::shared_ptr<Dispatch> MakePlayerDispatch(std::shared_ptr<Player> player) {
  return std::make_shared<PlayerDispatch>(std::move(player));
}

Status CreateInstance(const Guid& classId, std::shared_ptr<Site> site,
                      const ComponentRegistry& registry, std::shared_ptr<Dispatch>& out,
                      ErrorInfo* error) {
  out.reset();
  if (!(classId == ids::kPlayerClass)) return status::kClassNotAvailable;
  try {
    out = std::make_shared<PlayerDispatch>(std::make_shared<Player>(std::move(site), registry));
    return status::kOk;
  } catch (const Error& e) {
    if (error) *error = ErrorInfo{e.Number(), e.Source(), e.Description()};
    return status::kException;
  }
}

}  // namespace songvane::automation
