// The type library as data: the library's attributes, its types in order, each
// interface's members in slot order with DISPIDs, kinds, arguments, results and help
// strings, and the enums. The dispatch objects are driven by these tables, the IDL
// printer prints them, and tests hold them against the published surface. A host that
// drives the Player by name (a bridge to another process) reads them to describe a
// member, and receives events through MakeEventSink.
//
// Threading: the descriptions are constant data, readable from any thread; the objects
// made here belong to the user-interface thread of their Player.
// Failures: nothing here throws beyond allocation failure, except where a call says so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "songvane/automation.h"
#include "songvane/export.h"

namespace songvane {
class Player;
}

namespace songvane::automation {

// The type of an argument or result. An interface of the library (by `name`) is
// passed as an object, an enum of the library as a 32-bit integer.
struct TypeRef {
  enum Kind : uint8_t { kVoid, kBool, kInt32, kString, kInterface, kEnum } kind = kVoid;
  std::string name;

  static TypeRef Void() { return {kVoid, {}}; }
  static TypeRef Bool() { return {kBool, {}}; }
  static TypeRef Int32() { return {kInt32, {}}; }
  static TypeRef String() { return {kString, {}}; }
  static TypeRef Interface(std::string n) { return {kInterface, std::move(n)}; }
  static TypeRef Enum(std::string n) { return {kEnum, std::move(n)}; }
  friend bool operator==(const TypeRef& a, const TypeRef& b) {
    return a.kind == b.kind && a.name == b.name;
  }
  friend bool operator!=(const TypeRef& a, const TypeRef& b) { return !(a == b); }
};

struct ParamInfo {
  std::string name;
  TypeRef type;
  bool byRef = false;
  bool optional = false;
  std::optional<int32_t> defaultValue;  // only for optional 32-bit arguments
  friend bool operator==(const ParamInfo& a, const ParamInfo& b) {
    return a.name == b.name && a.type == b.type && a.byRef == b.byRef && a.optional == b.optional &&
           a.defaultValue == b.defaultValue;
  }
  friend bool operator!=(const ParamInfo& a, const ParamInfo& b) { return !(a == b); }

  // An argument passed by reference; and one that may also be left out.
  static ParamInfo ByRef(std::string name, TypeRef type) {
    ParamInfo p;
    p.name = std::move(name);
    p.type = std::move(type);
    p.byRef = true;
    return p;
  }
  static ParamInfo OptionalByRef(std::string name, TypeRef type, int32_t defaultValue) {
    ParamInfo p = ByRef(std::move(name), std::move(type));
    p.optional = true;
    p.defaultValue = defaultValue;
    return p;
  }
};

enum class MemberKind : uint8_t { kMethod, kPropertyGet, kPropertyPut };

struct MemberInfo {
  std::string name;
  MemberKind kind = MemberKind::kMethod;
  DispId dispid = 0;
  std::vector<ParamInfo> params;
  TypeRef result;
  std::string helpString;  // empty: none
  friend bool operator==(const MemberInfo& a, const MemberInfo& b) {
    return a.name == b.name && a.kind == b.kind && a.dispid == b.dispid && a.params == b.params &&
           a.result == b.result && a.helpString == b.helpString;
  }
  friend bool operator!=(const MemberInfo& a, const MemberInfo& b) { return !(a == b); }
};

struct EnumValue {
  std::string name;
  int32_t value = 0;
  std::string helpString;
  friend bool operator==(const EnumValue& a, const EnumValue& b) {
    return a.name == b.name && a.value == b.value && a.helpString == b.helpString;
  }
  friend bool operator!=(const EnumValue& a, const EnumValue& b) { return !(a == b); }
};

enum class TypeKind : uint8_t { kDualInterface, kDispatchInterface, kClass, kAlias, kEnum };

// Attribute flags of a type.
enum TypeFlags : uint32_t {
  kHidden = 1u << 0,
  kNonExtensible = 1u << 1,
  kOleAutomation = 1u << 2,  // automation types only
  kControl = 1u << 3,        // a class marked as a control
};

struct TypeDescription {
  std::string name;
  TypeKind kind = TypeKind::kDualInterface;
  Guid guid;
  uint32_t flags = 0;
  std::string helpString;
  std::vector<MemberInfo> members;  // interfaces, in slot order; events for kDispatchInterface
  std::vector<EnumValue> values;    // enums
  std::string defaultInterface;     // class: its default interface
  std::string defaultSource;        // class: its default event interface
  std::string aliasOf;              // alias: the type it names
};

struct LibraryDescription {
  std::string name;
  Guid guid;
  uint16_t majorVersion = 0;
  uint16_t minorVersion = 0;
  uint32_t lcid = 0;
  std::string helpString;
  bool controlLibrary = false;
  std::string helpFile;  // empty: none (every help context is then 0)
  std::string importLibrary;
  std::vector<TypeDescription> types;

  // The type of that name, or nullptr.
  SONGVANE_API const TypeDescription* Find(const std::string& typeName) const;
};

// The declared type as a variant type (kEmpty for void).
SONGVANE_API VarType VarTypeOf(const TypeRef& type);

// Kind bits (InvokeKind) that reach a member of this kind.
SONGVANE_API uint16_t InvokeKindOf(MemberKind kind);

// Case-insensitive comparison of member names (ASCII letters only, as automation names
// are).
[[nodiscard]] SONGVANE_API bool SameName(const std::string& a, const std::string& b);

// ---- For hosts that drive the Player by name -------------------------------------------

// The interface an object of this library carries (its members in slot order), or
// nullptr for an object from elsewhere.
[[nodiscard]] SONGVANE_API const TypeDescription* DescriptionOf(const Dispatch& object);

// The row of the member `id` reaches on `object` with one of the `kind` bits, or nullptr.
[[nodiscard]] SONGVANE_API const MemberInfo* FindMember(const Dispatch& object, DispId id,
                                                        uint16_t kind);

// The library's whole description, and the Player's event interface (__Player) in it.
SONGVANE_API const LibraryDescription& PlayerLibrary();
SONGVANE_API const TypeDescription& PlayerEventsType();

// _Player over an existing Player (CreateInstance makes its own): answers to the
// Player's interface ids and accepts event connections for __Player.
[[nodiscard]] SONGVANE_API std::shared_ptr<Dispatch> MakePlayerDispatch(
    std::shared_ptr<Player> player);

// A sink for Advise: every event of `events` reaches `callback` with its row and its
// arguments (a by-reference argument the callback changes reaches the raiser).
using EventCallback = std::function<void(const MemberInfo& event, std::vector<Variant>& args)>;
[[nodiscard]] SONGVANE_API std::shared_ptr<Dispatch> MakeEventSink(const TypeDescription& events,
                                                                   EventCallback callback);

}  // namespace songvane::automation
