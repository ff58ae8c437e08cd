// The automation surface: what a late-binding host (a script engine, a bridge to
// another process, a test) uses to reach the Player and the objects it hands out by
// member name or member identifier (DISPID) instead of through the C++ classes.
//
//  - Variant: the value passed in and out (empty, automation boolean, 32-bit integer,
//    string, object, and a by-reference form of each that points at the caller's
//    variable).
//  - Dispatch: an object reached by name or DISPID, with a status for every call and
//    error info for failures; QueryInterface by interface id; event connections by
//    the id of the event interface.
//  - The interface ids of the library, fixed once and never changed.
//
// Threading: every object here belongs to the user-interface thread of the Player it
// wraps; nothing is locked. Failures are reported as statuses, never thrown, except
// where a call says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "songvane/export.h"

namespace songvane {
class Site;
class ComponentRegistry;
}  // namespace songvane

namespace songvane::automation {

// ---- Interface ids ------------------------------------------------------------------

struct SONGVANE_API Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case, without braces.
  std::string ToString() const;
  // Accepts that form with or without braces, in either case; nullopt otherwise.
  static std::optional<Guid> Parse(const std::string& text);
  friend bool operator==(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 && a.data4 == b.data4;
  }
  friend bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }
};

namespace ids {
// The two ids every object answers to.
inline constexpr Guid kIUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The library and its types. Chosen once; never change them: hosts store them.
inline constexpr Guid kLibrary{
    0xB341FB20, 0x14F3, 0x4C72, {0x83, 0xA6, 0x72, 0x8E, 0x63, 0x81, 0x5F, 0x2F}};
inline constexpr Guid kPlayerInterface{
    0xB55AE4AD, 0xB6CA, 0x4B40, {0x89, 0xF8, 0x62, 0x64, 0x20, 0x3F, 0x0C, 0xC7}};
inline constexpr Guid kPlayerClass{
    0x087F5197, 0xCF09, 0x4633, {0x9A, 0xD6, 0x0C, 0x99, 0x9E, 0x04, 0x77, 0x21}};
// The earlier id of the Player's default interface (the library's alias Player___v0).
inline constexpr Guid kPlayerInterfaceV0{
    0x7BC82D5A, 0x4A86, 0x4214, {0x91, 0x2A, 0x24, 0xA5, 0xA3, 0x0B, 0x36, 0x12}};
inline constexpr Guid kInstruments{
    0xCBC4FE2D, 0xBC80, 0x4728, {0xBE, 0xB2, 0x60, 0x0B, 0x27, 0xB0, 0x61, 0x7F}};
inline constexpr Guid kInstrument{
    0x7144966D, 0x8264, 0x4172, {0x98, 0xAB, 0x20, 0x3E, 0x0E, 0xDF, 0xE9, 0x9D}};
inline constexpr Guid kFileList{
    0xC0D2E573, 0x4927, 0x4FC1, {0xBB, 0xA6, 0x7B, 0xEB, 0xED, 0xE8, 0x8B, 0x28}};
inline constexpr Guid kConstants{
    0x73E36743, 0x99CA, 0x4C79, {0x95, 0xA1, 0x2D, 0xAE, 0x88, 0xB2, 0x86, 0xB1}};
inline constexpr Guid kPlayerEvents{
    0x00B31FAD, 0x5D6B, 0x4B0C, {0xAF, 0x9B, 0xA1, 0x96, 0x3B, 0xFF, 0x21, 0xA4}};
// The earlier id of the event interface; connections for it get the same events.
inline constexpr Guid kPlayerEventsV0{
    0x81BA6AB4, 0x76A9, 0x4E47, {0x9A, 0x97, 0x46, 0xAA, 0x23, 0xF3, 0x1C, 0x36}};
inline constexpr Guid kConfigEnum{
    0xC180AF74, 0xC8AD, 0x43D5, {0xA1, 0xE6, 0x52, 0x7D, 0xDF, 0x58, 0x85, 0xB1}};
inline constexpr Guid kHelpEnum{
    0x7F3C35E2, 0xC6AB, 0x4B66, {0x8B, 0x59, 0xCC, 0x7C, 0x6E, 0x53, 0xA1, 0x79}};
// The Player's additional interface _PlayerEx: time, subsongs, song text, levels, play
// controls and settings, beside the default one (which stays as it is).
inline constexpr Guid kPlayerExInterface{
    0x5C1D9E47, 0x2B8A, 0x4F63, {0x9E, 0x41, 0xD7, 0x0A, 0x6C, 0x35, 0xB2, 0x98}};
}  // namespace ids

// ---- Statuses and error info ----------------------------------------------------------

using Status = int32_t;

// The classic automation status values, so that hosts that know them recognise them.
namespace status {
inline constexpr Status kOk = 0;
inline constexpr Status kNoInterface = static_cast<Status>(0x80004002);  // QueryInterface
inline constexpr Status kFail = static_cast<Status>(0x80004005);
inline constexpr Status kUnknownInterface = static_cast<Status>(0x80020001);
inline constexpr Status kMemberNotFound = static_cast<Status>(0x80020003);     // DISPID or kind
inline constexpr Status kTypeMismatch = static_cast<Status>(0x80020005);       // an argument
inline constexpr Status kUnknownName = static_cast<Status>(0x80020006);        // a name
inline constexpr Status kException = static_cast<Status>(0x80020009);          // see ErrorInfo
inline constexpr Status kOverflow = static_cast<Status>(0x8002000A);           // an argument
inline constexpr Status kBadParamCount = static_cast<Status>(0x8002000E);      // too many / few
inline constexpr Status kParamNotOptional = static_cast<Status>(0x8002000F);   // Missing given
inline constexpr Status kNoConnection = static_cast<Status>(0x80040200);       // no such events
inline constexpr Status kClassNotAvailable = static_cast<Status>(0x80040111);  // not creatable
}  // namespace status

// A short English name of a status ("type mismatch", "unknown name"...).
[[nodiscard]] SONGVANE_API std::string StatusText(Status status);

// What a call that failed with status::kException reports: the failure's number,
// source and description.
struct ErrorInfo {
  int32_t number = 0;
  std::string source;
  std::string description;
};

// ---- Variant ----------------------------------------------------------------------------

class Dispatch;

enum class VarType : uint8_t {
  kEmpty,    // nothing
  kMissing,  // an optional argument that the caller leaves out
  kBool,     // automation boolean: true -1, false 0; non-zero reads true
  kInt32,
  kString,  // UTF-8
  kObject,  // a Dispatch, or none
};

class SONGVANE_API Variant {
 public:
  Variant() = default;                        // empty
  Variant(bool value);                        // NOLINT: implicit by design
  Variant(int32_t value);                     // NOLINT
  Variant(std::string value);                 // NOLINT
  Variant(const char* value);                 // NOLINT
  Variant(std::shared_ptr<Dispatch> object);  // NOLINT
  static Variant Missing();
  static Variant FromAutomationBool(int16_t value);  // keeps the raw 16 bits

  // By-reference forms: the variant points at the caller's variable, which must
  // outlive it. A callee that writes the argument writes that variable.
  static Variant RefBool(int16_t& variable);
  static Variant Ref(int32_t& variable);
  static Variant Ref(std::string& variable);
  static Variant Ref(std::shared_ptr<Dispatch>& variable);

  VarType Type() const noexcept { return type_; }
  bool IsByRef() const noexcept { return ref_ != nullptr; }
  bool IsEmpty() const noexcept { return type_ == VarType::kEmpty; }
  bool IsMissing() const noexcept { return type_ == VarType::kMissing; }

  // The value (through the reference for a by-reference variant). Each requires the
  // matching Type(); calling the wrong one is a programming error (asserts).
  int16_t AutomationBool() const;
  bool Bool() const { return AutomationBool() != 0; }
  int32_t Int32() const;
  const std::string& String() const;
  std::shared_ptr<Dispatch> Object() const;

  // The same value as a plain (not by-reference) variant.
  Variant Dereferenced() const;

  // The value converted to another type, the way automation converts: booleans to
  // -1/0 and back (non-zero is true), integers to decimal text and back (the whole text
  // must be a decimal number in range, spaces around it allowed), "True"/"False" to
  // booleans, Empty to 0, false or "". Objects convert to nothing else.
  // Returns status::kTypeMismatch or status::kOverflow when it cannot.
  Status ChangeType(VarType to, Variant& out) const;

  // Writes a value into the caller's variable of a by-reference variant, converted to
  // that variable's type. Returns the ChangeType status; kTypeMismatch for a variant
  // that is not by reference.
  Status WriteThrough(const Variant& value) const;

  // Equal type and value (references compared by the values they point at).
  friend bool operator==(const Variant& a, const Variant& b);
  friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }

  // For messages and tests: "Empty", "Missing", "True"/"False", the number, the text
  // in quotes, "Object"/"Nothing"; "ByRef " in front of a reference.
  std::string Describe() const;

 private:
  VarType type_ = VarType::kEmpty;
  int16_t bool_ = 0;
  int32_t int_ = 0;
  std::string string_;
  std::shared_ptr<Dispatch> object_;
  void* ref_ = nullptr;  // the caller's variable, of the C++ type matching type_
};

// ---- Dispatch -------------------------------------------------------------------------

using DispId = int32_t;

namespace dispids {
inline constexpr DispId kValue = 0;        // the default member
inline constexpr DispId kAboutBox = -552;  // the standard about-box member
inline constexpr DispId kUnknown = -1;
}  // namespace dispids

// How a member is invoked; a host may combine kMethod | kPropertyGet ("call or read"),
// as late-binding hosts do for a member named without a put.
enum InvokeKind : uint16_t {
  kMethod = 1,
  kPropertyGet = 2,
  kPropertyPut = 4,
};

// A late-bound object, always held by std::shared_ptr (QueryInterface hands out that
// pointer). Arguments are given in declaration order (first argument first); an
// optional argument that the caller leaves out is either omitted from the end or
// passed as Variant::Missing().
class SONGVANE_API Dispatch : public std::enable_shared_from_this<Dispatch> {
 public:
  virtual ~Dispatch() = default;

  // This object under another interface id: itself for every id it answers to
  // (IUnknown, IDispatch, its own), else nullptr (status::kNoInterface; kFail for an
  // object that no shared_ptr holds).
  virtual Status QueryInterface(const Guid& iid, std::shared_ptr<Dispatch>& out);

  // The DISPID of a member name, compared without regard to case.
  // status::kUnknownName when no member has that name.
  virtual Status GetIdOfName(const std::string& name, DispId& id) const = 0;

  // Calls a member. `result` may be null when the caller does not want it; `error`
  // receives the failure of a kException status and may be null; `argError`
  // receives the 0-based index of the argument a kTypeMismatch, kOverflow or
  // kParamNotOptional names. Statuses: kOk, kMemberNotFound (no such DISPID, or not
  // of that kind), kBadParamCount, kParamNotOptional, kTypeMismatch, kOverflow,
  // kException.
  virtual Status Invoke(DispId id, uint16_t kind, std::vector<Variant>& args, Variant* result,
                        ErrorInfo* error = nullptr, int32_t* argError = nullptr) = 0;

  // Event connections. `events` is the id of the event interface the sink implements;
  // the sink receives each event as a kMethod Invoke with the event's DISPID.
  // kNoConnection when this object raises no events under that id.
  virtual Status Advise(const Guid& events, std::shared_ptr<Dispatch> sink, uint32_t& cookie);
  virtual Status Unadvise(uint32_t cookie);

  // The name of the interface this object carries ("_Player", "FileList"...).
  virtual std::string TypeName() const = 0;
};

// Convenience for hosts: GetIdOfName, then Invoke. Returns the status of whichever
// failed first.
[[nodiscard]] SONGVANE_API Status InvokeByName(Dispatch& object, const std::string& name,
                                               uint16_t kind, std::vector<Variant>& args,
                                               Variant* result, ErrorInfo* error = nullptr,
                                               int32_t* argError = nullptr);

// The class factory of the library: creates a new Player on `site` for the Player's
// class id and returns its _Player dispatch. Every other id, including those of
// Instruments, Instrument, FileList and sovaConstants, gives kClassNotAvailable:
// those objects are only handed out by a Player. A failure to create the Player
// gives kException with its error info.
[[nodiscard]] SONGVANE_API Status CreateInstance(const Guid& classId, std::shared_ptr<Site> site,
                                                 const ComponentRegistry& registry,
                                                 std::shared_ptr<Dispatch>& out,
                                                 ErrorInfo* error = nullptr);

// The library described as IDL text (the types in order, every member with its
// DISPID, arguments, result and help string).
SONGVANE_API std::string LibraryIdl();

}  // namespace songvane::automation
