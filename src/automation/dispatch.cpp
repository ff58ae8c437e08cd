// The parts of the automation surface that every object shares: interface ids as
// text, status names, the default QueryInterface and event connection answers.
#include <cctype>
#include <cstdio>

#include "songvane/automation.h"
#include "songvane/automation_types.h"

namespace songvane::automation {

// Thirty-two hex digits and four dashes make 36 characters, so the 37-byte buffer holds them with
// the terminator. The result is upper case without braces, a form that Parse reads back.
std::string Guid::ToString() const {
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(data1), data2, data3, data4[0], data4[1], data4[2], data4[3],
                data4[4], data4[5], data4[6], data4[7]);
  return text;
}

std::optional<Guid> Guid::Parse(const std::string& input) {
  std::string text = input;
  // Braces are taken off only as a pair around 36 characters; a lone brace leaves a wrong length
  // or a character that is no hex digit, and either gives nullopt.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  std::string hex;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    hex += text[i];
  }
  // Offsets count hex digits with the dashes already dropped: 0 to 7 fill data1, 8 to 11 data2, 12
  // to 15 data3, and the last 16 fill data4 in pairs, so k = 7 reads digits 30 and 31. The loop
  // above let only hex digits through, so stoull cannot throw here.
  auto field = [&](size_t at, size_t digits) {
    return std::stoull(hex.substr(at, digits), nullptr, 16);
  };
  Guid g;
  g.data1 = static_cast<uint32_t>(field(0, 8));
  g.data2 = static_cast<uint16_t>(field(8, 4));
  g.data3 = static_cast<uint16_t>(field(12, 4));
  for (size_t k = 0; k < 8; ++k) g.data4[k] = static_cast<uint8_t>(field(16 + 2 * k, 2));
  return g;
}

std::string StatusText(Status s) {
  switch (s) {
    case status::kOk:
      return "ok";
    case status::kNoInterface:
      return "no such interface";
    case status::kFail:
      return "unspecified failure";
    case status::kUnknownInterface:
      return "unknown interface";
    case status::kMemberNotFound:
      return "member not found";
    case status::kTypeMismatch:
      return "type mismatch";
    case status::kUnknownName:
      return "unknown name";
    case status::kException:
      return "exception occurred";
    case status::kOverflow:
      return "out of present range";
    case status::kBadParamCount:
      return "invalid number of parameters";
    case status::kParamNotOptional:
      return "parameter not optional";
    case status::kNoConnection:
      return "no such event connection";
    case status::kClassNotAvailable:
      return "class not available";
    default:
      break;
  }
  // A status without a text of its own is shown as eight hex digits; the cast to unsigned prints
  // the bit pattern, so a negative status gets no minus sign.
  char text[32];
  std::snprintf(text, sizeof text, "status 0x%08X", static_cast<unsigned>(s));
  return text;
}

Status Dispatch::QueryInterface(const Guid& iid, std::shared_ptr<Dispatch>& out) {
  if (iid == ids::kIUnknown || iid == ids::kIDispatch) {
    out = weak_from_this().lock();
    return out ? status::kOk : status::kFail;  // an object not held by a shared_ptr
  }
  // Clearing out keeps a caller from using a pointer left there by an earlier query.
  out.reset();
  return status::kNoInterface;
}

Status Dispatch::Advise(const Guid&, std::shared_ptr<Dispatch>, uint32_t& cookie) {
  // EventConnections numbers its cookies from 1, so 0 tells the caller that nothing was connected.
  cookie = 0;
  return status::kNoConnection;
}

Status Dispatch::Unadvise(uint32_t) { return status::kNoConnection; }

Status InvokeByName(Dispatch& object, const std::string& name, uint16_t kind,
                    std::vector<Variant>& args, Variant* result, ErrorInfo* error,
                    int32_t* argError) {
  // The name is resolved first, and a failed lookup returns before Invoke, leaving result, error
  // and argError as the caller set them.
  DispId id = dispids::kUnknown;
  const Status s = object.GetIdOfName(name, id);
  if (s != status::kOk) return s;
  return object.Invoke(id, kind, args, result, error, argError);
}

// An enum travels as a plain 32-bit integer, so its variant type does not tell it from kInt32. A
// kind that no case names gives kEmpty, the same as void.
VarType VarTypeOf(const TypeRef& type) {
  switch (type.kind) {
    case TypeRef::kVoid:
      return VarType::kEmpty;
    case TypeRef::kBool:
      return VarType::kBool;
    case TypeRef::kInt32:
    case TypeRef::kEnum:
      return VarType::kInt32;
    case TypeRef::kString:
      return VarType::kString;
    case TypeRef::kInterface:
      return VarType::kObject;
  }
  return VarType::kEmpty;
}

uint16_t InvokeKindOf(MemberKind kind) {
  switch (kind) {
    case MemberKind::kMethod:
      return kMethod;
    case MemberKind::kPropertyGet:
      return kPropertyGet;
    case MemberKind::kPropertyPut:
      return kPropertyPut;
  }
  return 0;
}

bool SameName(const std::string& a, const std::string& b) {
  // Equal lengths are required first, because the loop indexes b by the size of a. The casts
  // matter too: tolower is undefined for a negative char. Comparison goes byte by byte.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Unlike SameName, this match is case-sensitive. The pointer refers into types, so it holds only
// while that container is left unchanged; nullptr means no such name.
const TypeDescription* LibraryDescription::Find(const std::string& typeName) const {
  for (const auto& type : types)
    if (type.name == typeName) return &type;
  return nullptr;
}

}  // namespace songvane::automation
