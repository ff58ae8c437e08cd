/*
 * Gives a Player a second dual interface, described by one table whose rows pair a member's
 * description with the handler that runs it. A handler reads its arguments by position from the
 * Call, forwards to the Player, and returns a result cut down to a 32-bit integer, a boolean or
 * text. The small helpers before the table do that narrowing and reject bad indexes by throwing,
 * before a result is set. The two settings members bypass the Player's own members: they open a
 * SettingsFile anew on each call, at the path SettingsPath works out at that moment.
 */
#include "automation/player_ex_dispatch.h"

#include <array>
#include <cmath>
#include <limits>

#include "songvane/error.h"
#include "songvane/settings.h"
#include "songvane/standard_helper.h"

namespace songvane::automation {

namespace {

// The id of the first row; each other row adds its offset, so State at offset 28 is 0x6004001D.
// Hosts may keep these numbers, so a new member takes the next free offset and existing ones stay
// put.
constexpr DispId kFirst = 0x60040001;

ParamInfo In(std::string name, TypeRef type) {
  ParamInfo p;
  p.name = std::move(name);
  p.type = std::move(type);
  return p;
}

// Throws instead of wrapping: 2147483647 ms (about 24.8 days) passes, 2147483648 raises the
// overflow error. `source` is the member name handed to that error.
int32_t Narrow(int64_t value, const char* source) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw OverflowError(source);
  return static_cast<int32_t>(value);
}

// Rounds to the nearest step, halves away from zero: 0.2506 gives 251, where a plain cast would
// give 250. Nothing is clamped here, so a result within 0..1000 rests on a level within 0..1.
int32_t PerMille(float level) { return static_cast<int32_t>(std::lround(level * 1000.0f)); }

// Valid indexes are 0 to size - 1, so an empty list rejects every index. The result refers into
// `list`: when that is a temporary, use the result within the same full expression, as the
// handlers do by passing it straight to Return.
const std::string& Item(const std::vector<std::string>& list, int32_t index, const char* source) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) throw OutOfRangeError(source);
  return list[static_cast<size_t>(index)];
}

}  // namespace

const InterfaceTable<PlayerExDispatch>& PlayerExDispatch::Table() {
  using T = InterfaceTable<PlayerExDispatch>;
  using D = PlayerExDispatch;
  // Built once, on the first call, and shared by every object of the class. That works because the
  // handlers capture nothing and get their object as `d`.
  static const T table = [] {
    TypeDescription t;
    t.name = "_PlayerEx";
    t.kind = TypeKind::kDualInterface;
    t.guid = ids::kPlayerExInterface;
    t.flags = kNonExtensible | kOleAutomation;
    const auto none = TypeRef::Void();
    const auto boolean = TypeRef::Bool();
    const auto int32 = TypeRef::Int32();
    const auto string = TypeRef::String();
    const ParamInfo value = In("value", int32);  // the put of a property
    // The Get and Put rows of a property carry the same offset and name, so the two must be
    // changed together; the kind of call tells them apart.
    return T(
        t,
        {
            T::Get("DurationMs", kFirst + 0, int32,
                   "Duration of the current subsong in ms, one pass.",
                   [](D& d, Call& c) { c.Return(Narrow(d.player_.DurationMs(), "DurationMs")); }),
            T::Get("ElapsedMs", kFirst + 1, int32, "The audible time in ms since the song's start.",
                   [](D& d, Call& c) { c.Return(Narrow(d.player_.ElapsedMs(), "ElapsedMs")); }),
            T::Method("SeekMs", kFirst + 2, {In("Ms", int32)}, none,
                      "Moves to the row that plays at that time.",
                      [](D& d, Call& c) { d.player_.SeekMs(c.Int(0)); }),
            T::Get("SubsongCount", kFirst + 3, int32, "",
                   [](D& d, Call& c) { c.Return(d.player_.SubsongCount()); }),
            T::Get("CurrentSubsong", kFirst + 4, int32, "",
                   [](D& d, Call& c) { c.Return(d.player_.CurrentSubsong()); }),
            T::Method("SelectSubsong", kFirst + 5, {In("Index", int32)}, none,
                      "Plays a subsong from its start.",
                      [](D& d, Call& c) { d.player_.SelectSubsong(c.Int(0)); }),
            T::Method("SubsongName", kFirst + 6, {In("Index", int32)}, string, "",
                      [](D& d, Call& c) {
                        c.Return(Item(d.player_.SubsongNames(), c.Int(0), "SubsongName"));
                      }),
            T::Get("Artist", kFirst + 7, string, "",
                   [](D& d, Call& c) { c.Return(d.player_.Artist()); }),
            T::Get("Message", kFirst + 8, string, "The song message, lines split by line feeds.",
                   [](D& d, Call& c) { c.Return(d.player_.Message()); }),
            T::Get("FormatName", kFirst + 9, string, "",
                   [](D& d, Call& c) { c.Return(d.player_.FormatName()); }),
            T::Get("TrackerName", kFirst + 10, string, "",
                   [](D& d, Call& c) { c.Return(d.player_.TrackerName()); }),
            T::Get("InstrumentNameCount", kFirst + 11, int32, "",
                   [](D& d, Call& c) {
                     c.Return(static_cast<int32_t>(d.player_.InstrumentNames().size()));
                   }),
            T::Method("InstrumentName", kFirst + 12, {In("Index", int32)}, string, "",
                      [](D& d, Call& c) {
                        c.Return(Item(d.player_.InstrumentNames(), c.Int(0), "InstrumentName"));
                      }),
            T::Get("SampleNameCount", kFirst + 13, int32, "",
                   [](D& d, Call& c) {
                     c.Return(static_cast<int32_t>(d.player_.SampleNames().size()));
                   }),
            T::Method("SampleName", kFirst + 14, {In("Index", int32)}, string, "",
                      [](D& d, Call& c) {
                        c.Return(Item(d.player_.SampleNames(), c.Int(0), "SampleName"));
                      }),
            T::Method("ChannelLevel", kFirst + 15, {In("Channel", int32)}, int32,
                      "Peak level heard, per mille.",
                      [](D& d, Call& c) {
                        const int32_t channel = c.Int(0);
                        // Must come before the buffer is sized: channel -1 would make a buffer of
                        // zero elements, and back() on an empty vector is undefined. With no
                        // channels, every index is refused.
                        if (channel < 0 || channel >= d.player_.Channels())
                          throw OutOfRangeError("ChannelLevel");
                        // Levels are fetched from channel 0 up to the one asked for, so the wanted
                        // one is last: channel 3 needs four floats. The zero fill makes an element
                        // that the Player leaves unwritten read as silence.
                        std::vector<float> levels(static_cast<size_t>(channel) + 1, 0.0f);
                        d.player_.ChannelLevels(levels.data(), levels.size());
                        c.Return(PerMille(levels.back()));
                      }),
            T::Method("MasterLevel", kFirst + 16, {In("Side", int32)}, int32,
                      "Peak level heard, 0 left, 1 right.",
                      [](D& d, Call& c) {
                        const int32_t side = c.Int(0);
                        // Checked before the Player is asked, so that another number is an error
                        // and does not pass for the right side.
                        if (side != 0 && side != 1) throw OutOfRangeError("MasterLevel");
                        float left = 0, right = 0;
                        d.player_.MasterLevels(left, right);
                        c.Return(PerMille(side == 0 ? left : right));
                      }),
            T::Get("TempoPercent", kFirst + 17, int32, "Tempo factor in percent, 25 to 400.",
                   [](D& d, Call& c) {
                     // Rounding keeps put and get symmetrical: a put of 29 becomes 0.29, and 0.29
                     // * 100 in double arithmetic is slightly below 29, which a cast would turn
                     // into 28.
                     c.Return(static_cast<int32_t>(std::lround(d.player_.TempoFactor() * 100)));
                   }),
            T::Put("TempoPercent", kFirst + 17, value,
                   [](D& d, Call& c) { d.player_.SetTempoFactor(c.Int(0) / 100.0); }),
            T::Get("PitchPercent", kFirst + 18, int32, "Pitch factor in percent, 25 to 400.",
                   [](D& d, Call& c) {
                     // Rounded for the same reason as the tempo: 1.15 * 100 falls just short of
                     // 115. The puts divide by 100.0 because integer division would turn 150
                     // percent into a factor of 1.
                     c.Return(static_cast<int32_t>(std::lround(d.player_.PitchFactor() * 100)));
                   }),
            T::Put("PitchPercent", kFirst + 18, value,
                   [](D& d, Call& c) { d.player_.SetPitchFactor(c.Int(0) / 100.0); }),
            T::Method("ChannelMuted", kFirst + 19, {In("Channel", int32)}, boolean, "",
                      [](D& d, Call& c) { c.Return(d.player_.ChannelMuted(c.Int(0))); }),
            T::Method("SetChannelMuted", kFirst + 20, {In("Channel", int32), In("Muted", boolean)},
                      none, "",
                      [](D& d, Call& c) { d.player_.SetChannelMuted(c.Int(0), c.Bool(1)); }),
            T::Method("ChannelSolo", kFirst + 21, {In("Channel", int32)}, boolean, "",
                      [](D& d, Call& c) { c.Return(d.player_.ChannelSolo(c.Int(0))); }),
            T::Method("SetChannelSolo", kFirst + 22, {In("Channel", int32), In("Solo", boolean)},
                      none, "",
                      [](D& d, Call& c) { d.player_.SetChannelSolo(c.Int(0), c.Bool(1)); }),
            T::Get("MusicVolume", kFirst + 23, int32, "This Player's music volume, 0 to 64.",
                   [](D& d, Call& c) { c.Return(d.player_.MusicVolume()); }),
            T::Put("MusicVolume", kFirst + 23, value,
                   [](D& d, Call& c) { d.player_.SetMusicVolume(c.Int(0)); }),
            T::Get("FadeoutTimeMs", kFirst + 24, int32,
                   "This Player's fade-out before a stop, in ms.",
                   [](D& d, Call& c) { c.Return(d.player_.FadeoutTimeMs()); }),
            T::Put("FadeoutTimeMs", kFirst + 24, value,
                   [](D& d, Call& c) { d.player_.SetFadeoutTimeMs(c.Int(0)); }),
            T::Method(
                "Setting", kFirst + 25, {In("Key", string)}, string, "A key of the settings file.",
                [](D& d, Call& c) { c.Return(SettingsFile(d.SettingsPath()).Get(c.String(0))); }),
            T::Method(
                "SetSetting", kFirst + 26, {In("Key", string), In("Value", string)}, none,
                "Writes a key.",
                [](D& d,
                   Call& c) { SettingsFile(d.SettingsPath()).Set(c.String(0), c.String(1)); }),
            T::Method("Resume", kFirst + 27, {}, none,
                      "Paused: plays on from where it was heard last; stopped: Play.",
                      [](D& d, Call&) { d.player_.Resume(); }),
            T::Get("State", kFirst + 28, int32, "0 stopped, 1 playing, 2 paused now.",
                   [](D& d, Call& c) { c.Return(static_cast<int32_t>(d.player_.State())); }),
        });
  }();
  return table;
}

const TypeDescription& PlayerExInterfaceType() { return PlayerExDispatch::Table().Type(); }

// The base class receives `*this` before `player_` and `settingsPath_` are initialised, so no
// handler may run during its construction. The Player is held by reference and must outlive this
// object.
PlayerExDispatch::PlayerExDispatch(Player& player, std::string settingsPath)
    : TableDispatch(Table(), *this), player_(player), settingsPath_(std::move(settingsPath)) {}

// Tries the path given at construction first, then that of the Player's helper. The helper is
// looked up on each call and its path is not cached here.
std::string PlayerExDispatch::SettingsPath() const {
  if (!settingsPath_.empty()) return settingsPath_;
  // The file the Player's own Helper keeps (a host's StandardCompanionOptions::
  // settingsPath), never the user's default one behind the host's back.
  if (const auto* standard = dynamic_cast<const StandardHelper*>(&player_.GetHelper()))
    return standard->Path();
  // Reached when the helper is of another type, since the pointer form of dynamic_cast yields null
  // instead of throwing. The empty path selects the default settings file.
  return {};
}

}  // namespace songvane::automation
