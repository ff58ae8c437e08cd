#include "automation/player_ex_dispatch.h"

#include <array>
#include <cmath>
#include <limits>

#include "songvane/error.h"
#include "songvane/settings.h"

namespace songvane::automation {

namespace {

constexpr auto kMethodKind = MemberKind::kMethod;
constexpr auto kGet = MemberKind::kPropertyGet;
constexpr auto kPut = MemberKind::kPropertyPut;
constexpr DispId kFirst = 0x60040001;

ParamInfo In(std::string name, TypeRef type) {
  ParamInfo p;
  p.name = std::move(name);
  p.type = std::move(type);
  return p;
}

int32_t Narrow(int64_t value, const char* source) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw OverflowError(source);
  return static_cast<int32_t>(value);
}

int32_t PerMille(float level) { return static_cast<int32_t>(std::lround(level * 1000.0f)); }

const std::string& Item(const std::vector<std::string>& list, int32_t index, const char* source) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) throw OutOfRangeError(source);
  return list[static_cast<size_t>(index)];
}

}  // namespace

const TypeDescription& PlayerExInterfaceType() {
  static const TypeDescription type = [] {
    TypeDescription t;
    t.name = "_PlayerEx";
    t.kind = TypeKind::kDualInterface;
    t.guid = ids::kPlayerExInterface;
    t.flags = kNonExtensible | kOleAutomation;
    const auto none = TypeRef::Void();
    const auto boolean = TypeRef::Bool();
    const auto int32 = TypeRef::Int32();
    const auto string = TypeRef::String();
    DispId id = kFirst;
    auto& m = t.members;
    const auto get = [&](const char* name, TypeRef result, const char* help) {
      m.push_back({name, kGet, id++, {}, result, help});
    };
    const auto property = [&](const char* name, const char* help) {
      m.push_back({name, kGet, id, {}, int32, help});
      m.push_back({name, kPut, id++, {In("value", int32)}, none, ""});
    };
    const auto method = [&](const char* name, std::vector<ParamInfo> params, TypeRef result,
                            const char* help) {
      m.push_back({name, kMethodKind, id++, params, result, help});
    };
    get("DurationMs", int32, "Duration of the current subsong in ms, one pass.");
    get("ElapsedMs", int32, "The audible time in ms since the song's start.");
    method("SeekMs", {In("Ms", int32)}, none, "Moves to the row that plays at that time.");
    get("SubsongCount", int32, "");
    get("CurrentSubsong", int32, "");
    method("SelectSubsong", {In("Index", int32)}, none, "Plays a subsong from its start.");
    method("SubsongName", {In("Index", int32)}, string, "");
    get("Artist", string, "");
    get("Message", string, "The song message, lines split by line feeds.");
    get("FormatName", string, "");
    get("TrackerName", string, "");
    get("InstrumentNameCount", int32, "");
    method("InstrumentName", {In("Index", int32)}, string, "");
    get("SampleNameCount", int32, "");
    method("SampleName", {In("Index", int32)}, string, "");
    method("ChannelLevel", {In("Channel", int32)}, int32, "Peak level heard, per mille.");
    method("MasterLevel", {In("Side", int32)}, int32, "Peak level heard, 0 left, 1 right.");
    property("TempoPercent", "Tempo factor in percent, 25 to 400.");
    property("PitchPercent", "Pitch factor in percent, 25 to 400.");
    method("ChannelMuted", {In("Channel", int32)}, boolean, "");
    method("SetChannelMuted", {In("Channel", int32), In("Muted", boolean)}, none, "");
    method("ChannelSolo", {In("Channel", int32)}, boolean, "");
    method("SetChannelSolo", {In("Channel", int32), In("Solo", boolean)}, none, "");
    property("MusicVolume", "This Player's music volume, 0 to 64.");
    property("FadeoutTimeMs", "This Player's fade-out before a stop, in ms.");
    method("Setting", {In("Key", string)}, string, "A key of the settings file.");
    method("SetSetting", {In("Key", string), In("Value", string)}, none, "Writes a key.");
    return t;
  }();
  return type;
}

PlayerExDispatch::PlayerExDispatch(Player& p, std::string settingsPath)
    : TableDispatch(PlayerExInterfaceType()) {
  Bind("DurationMs", kGet, [&p](Call& c) { c.Return(Narrow(p.DurationMs(), "DurationMs")); });
  Bind("ElapsedMs", kGet, [&p](Call& c) { c.Return(Narrow(p.ElapsedMs(), "ElapsedMs")); });
  Bind("SeekMs", kMethodKind, [&p](Call& c) { p.SeekMs(c.Int(0)); });
  Bind("SubsongCount", kGet, [&p](Call& c) { c.Return(p.SubsongCount()); });
  Bind("CurrentSubsong", kGet, [&p](Call& c) { c.Return(p.CurrentSubsong()); });
  Bind("SelectSubsong", kMethodKind, [&p](Call& c) { p.SelectSubsong(c.Int(0)); });
  Bind("SubsongName", kMethodKind,
       [&p](Call& c) { c.Return(Item(p.SubsongNames(), c.Int(0), "SubsongName")); });
  Bind("Artist", kGet, [&p](Call& c) { c.Return(p.Artist()); });
  Bind("Message", kGet, [&p](Call& c) { c.Return(p.Message()); });
  Bind("FormatName", kGet, [&p](Call& c) { c.Return(p.FormatName()); });
  Bind("TrackerName", kGet, [&p](Call& c) { c.Return(p.TrackerName()); });
  Bind("InstrumentNameCount", kGet,
       [&p](Call& c) { c.Return(static_cast<int32_t>(p.InstrumentNames().size())); });
  Bind("InstrumentName", kMethodKind,
       [&p](Call& c) { c.Return(Item(p.InstrumentNames(), c.Int(0), "InstrumentName")); });
  Bind("SampleNameCount", kGet,
       [&p](Call& c) { c.Return(static_cast<int32_t>(p.SampleNames().size())); });
  Bind("SampleName", kMethodKind,
       [&p](Call& c) { c.Return(Item(p.SampleNames(), c.Int(0), "SampleName")); });
  Bind("ChannelLevel", kMethodKind, [&p](Call& c) {
    const int32_t channel = c.Int(0);
    if (channel < 0 || channel >= p.Channels()) throw OutOfRangeError("ChannelLevel");
    std::vector<float> levels(static_cast<size_t>(channel) + 1, 0.0f);
    p.ChannelLevels(levels.data(), levels.size());
    c.Return(PerMille(levels.back()));
  });
  Bind("MasterLevel", kMethodKind, [&p](Call& c) {
    const int32_t side = c.Int(0);
    if (side != 0 && side != 1) throw OutOfRangeError("MasterLevel");
    float left = 0, right = 0;
    p.MasterLevels(left, right);
    c.Return(PerMille(side == 0 ? left : right));
  });
  Bind("TempoPercent", kGet,
       [&p](Call& c) { c.Return(static_cast<int32_t>(std::lround(p.TempoFactor() * 100))); });
  Bind("TempoPercent", kPut, [&p](Call& c) { p.SetTempoFactor(c.Int(0) / 100.0); });
  Bind("PitchPercent", kGet,
       [&p](Call& c) { c.Return(static_cast<int32_t>(std::lround(p.PitchFactor() * 100))); });
  Bind("PitchPercent", kPut, [&p](Call& c) { p.SetPitchFactor(c.Int(0) / 100.0); });
  Bind("ChannelMuted", kMethodKind, [&p](Call& c) { c.Return(p.ChannelMuted(c.Int(0))); });
  Bind("SetChannelMuted", kMethodKind, [&p](Call& c) { p.SetChannelMuted(c.Int(0), c.Bool(1)); });
  Bind("ChannelSolo", kMethodKind, [&p](Call& c) { c.Return(p.ChannelSolo(c.Int(0))); });
  Bind("SetChannelSolo", kMethodKind, [&p](Call& c) { p.SetChannelSolo(c.Int(0), c.Bool(1)); });
  Bind("MusicVolume", kGet, [&p](Call& c) { c.Return(p.MusicVolume()); });
  Bind("MusicVolume", kPut, [&p](Call& c) { p.SetMusicVolume(c.Int(0)); });
  Bind("FadeoutTimeMs", kGet, [&p](Call& c) { c.Return(p.FadeoutTimeMs()); });
  Bind("FadeoutTimeMs", kPut, [&p](Call& c) { p.SetFadeoutTimeMs(c.Int(0)); });
  Bind("Setting", kMethodKind,
       [settingsPath](Call& c) { c.Return(SettingsFile(settingsPath).Get(c.String(0))); });
  Bind("SetSetting", kMethodKind,
       [settingsPath](Call& c) { SettingsFile(settingsPath).Set(c.String(0), c.String(1)); });
  RequireEveryMemberBound();
}

}  // namespace songvane::automation
