// Variant: values, by-reference forms and the automation conversions between them.
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "songvane/automation.h"
#include "songvane/automation_types.h"
#include "tools/trimmed.h"

namespace songvane::automation {

// Truth is held in automation form, -1 for true and 0 for false, so a bool made here reads back as
// -1 through AutomationBool().
Variant::Variant(bool value) : type_(VarType::kBool), bool_(value ? -1 : 0) {}
Variant::Variant(int32_t value) : type_(VarType::kInt32), int_(value) {}
Variant::Variant(std::string value) : type_(VarType::kString), string_(std::move(value)) {}
// A null pointer gives an empty string, not Empty: the kind is kString either way.
Variant::Variant(const char* value) : type_(VarType::kString), string_(value ? value : "") {}
// A null pointer is kept as kObject; Describe() shows it as Nothing, and it is not equal to an
// Empty value.
Variant::Variant(std::shared_ptr<Dispatch> object)
    : type_(VarType::kObject), object_(std::move(object)) {}

Variant Variant::Missing() {
  Variant v;
  v.type_ = VarType::kMissing;
  return v;
}

// Keeps the raw 16-bit value. A 1 stays 1, which counts as true in the conversions but is not
// equal to Variant(true), whose value is -1.
Variant Variant::FromAutomationBool(int16_t value) {
  Variant v;
  v.type_ = VarType::kBool;
  v.bool_ = value;
  return v;
}

// This and the Ref overloads store only the variable's address, so the variable must outlive the
// Variant and every copy of it. type_ is the sole record of what ref_ points at; it must match the
// variable's C++ type, because the accessors and WriteThrough cast by it.
Variant Variant::RefBool(int16_t& variable) {
  Variant v;
  v.type_ = VarType::kBool;
  v.ref_ = &variable;
  return v;
}

Variant Variant::Ref(int32_t& variable) {
  Variant v;
  v.type_ = VarType::kInt32;
  v.ref_ = &variable;
  return v;
}

Variant Variant::Ref(std::string& variable) {
  Variant v;
  v.type_ = VarType::kString;
  v.ref_ = &variable;
  return v;
}

Variant Variant::Ref(std::shared_ptr<Dispatch>& variable) {
  Variant v;
  v.type_ = VarType::kObject;
  v.ref_ = &variable;
  return v;
}

// The caller checks Type() first: the assert is gone in NDEBUG builds. A by-reference value is
// read afresh on each call, so it follows later changes to the variable.
int16_t Variant::AutomationBool() const {
  assert(type_ == VarType::kBool);
  return ref_ ? *static_cast<const int16_t*>(ref_) : bool_;
}

int32_t Variant::Int32() const {
  assert(type_ == VarType::kInt32);
  return ref_ ? *static_cast<const int32_t*>(ref_) : int_;
}

// The reference returned points into this Variant or into the caller's variable, and is valid only
// as long as that one lives.
const std::string& Variant::String() const {
  assert(type_ == VarType::kString);
  return ref_ ? *static_cast<const std::string*>(ref_) : string_;
}

std::shared_ptr<Dispatch> Variant::Object() const {
  assert(type_ == VarType::kObject);
  return ref_ ? *static_cast<const std::shared_ptr<Dispatch>*>(ref_) : object_;
}

// Copies the current value out of the caller's variable, so the result holds no address and may
// outlive it. The bool goes through FromAutomationBool to keep a raw value such as 1.
Variant Variant::Dereferenced() const {
  switch (type_) {
    case VarType::kBool:
      return FromAutomationBool(AutomationBool());
    case VarType::kInt32:
      return Variant(Int32());
    case VarType::kString:
      return Variant(String());
    case VarType::kObject:
      return Variant(Object());
    case VarType::kMissing:
      return Missing();
    case VarType::kEmpty:
      break;
  }
  return Variant();
}

namespace {

// Text to a 32-bit integer: the whole (trimmed) text must be a decimal number.
Status ParseInt32(const std::string& text, int32_t& out) {
  // On failure `out` is left untouched. For "-42" after trimming, i is 1 and the digit check
  // starts behind the sign.
  const std::string t = tools::Trimmed(text, tools::kWhiteSpace);
  if (t.empty()) return status::kTypeMismatch;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return status::kTypeMismatch;
  // strtoll would stop at the first foreign character and accept "12abc" as 12, so every character
  // is checked beforehand; "1.5" and "0x10" are type mismatches.
  for (size_t k = i; k < t.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(t[k]))) return status::kTypeMismatch;
  // strtoll sets errno on a range error but does not clear it on success, so a stale ERANGE would
  // look like an overflow.
  errno = 0;
  const long long value = std::strtoll(t.c_str(), nullptr, 10);
  // Two limits: 2147483648 fits a long long and fails the comparison, while a number of thirty
  // digits already fails in strtoll with ERANGE.
  if (errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max())
    return status::kOverflow;
  out = static_cast<int32_t>(value);
  return status::kOk;
}

// Empty, a number or a text to a truth value.
Status ConvertToBool(const Variant& from, Variant& out) {
  switch (from.Type()) {
    case VarType::kEmpty:
      out = Variant(false);
      return status::kOk;
    case VarType::kInt32:
      out = Variant(from.Int32() != 0);
      return status::kOk;
    case VarType::kString: {
      const std::string t = tools::Trimmed(from.String(), tools::kWhiteSpace);
      // The words are tried before the number, since ParseInt32 would reject them. After that "0"
      // gives false, "12" gives true and "yes" is a type mismatch.
      if (SameName(t, "True")) {
        out = Variant(true);
        return status::kOk;
      }
      if (SameName(t, "False")) {
        out = Variant(false);
        return status::kOk;
      }
      int32_t n = 0;
      const Status s = ParseInt32(t, n);
      if (s == status::kOverflow) {  // a huge number is still not zero
        out = Variant(true);
        return status::kOk;
      }
      if (s != status::kOk) return s;
      out = Variant(n != 0);
      return status::kOk;
    }
    default:
      return status::kTypeMismatch;
  }
}

// Empty, a truth value or a text to a 32-bit integer.
Status ConvertToInt32(const Variant& from, Variant& out) {
  switch (from.Type()) {
    case VarType::kEmpty:
      out = Variant(int32_t{0});
      return status::kOk;
    case VarType::kBool:
      // Any nonzero raw value becomes -1, so a stored 1 converts to -1 rather than 1.
      out = Variant(int32_t{from.AutomationBool() != 0 ? -1 : 0});
      return status::kOk;
    case VarType::kString: {
      int32_t n = 0;
      // Unlike in ConvertToBool, an overflow is passed on here: the number itself is wanted and
      // cannot be represented.
      const Status s = ParseInt32(from.String(), n);
      if (s != status::kOk) return s;
      out = Variant(n);
      return status::kOk;
    }
    default:
      return status::kTypeMismatch;
  }
}

// Empty, a truth value or a number to a text.
Status ConvertToString(const Variant& from, Variant& out) {
  // Objects and missing arguments have no text form and are refused. "True" and "False" are the
  // words ConvertToBool reads back.
  switch (from.Type()) {
    case VarType::kEmpty:
      out = Variant(std::string());
      return status::kOk;
    case VarType::kBool:
      out = Variant(std::string(from.AutomationBool() != 0 ? "True" : "False"));
      return status::kOk;
    case VarType::kInt32:
      out = Variant(std::to_string(from.Int32()));
      return status::kOk;
    default:
      return status::kTypeMismatch;
  }
}

}  // namespace

// On failure `out` keeps its old value. The same-kind path comes first, so the converters never
// see their own kind, and Empty to Empty or Missing to Missing succeeds although the switch
// refuses those targets.
Status Variant::ChangeType(VarType to, Variant& out) const {
  if (type_ == to) {
    out = Dereferenced();
    return status::kOk;
  }
  switch (to) {
    case VarType::kEmpty:
    case VarType::kMissing:
      return status::kTypeMismatch;
    case VarType::kBool:
      return ConvertToBool(*this, out);
    case VarType::kInt32:
      return ConvertToInt32(*this, out);
    case VarType::kString:
      return ConvertToString(*this, out);
    case VarType::kObject:
      // Only Empty turns into an object, and it becomes a null one.
      if (type_ == VarType::kEmpty) {
        out = Variant(std::shared_ptr<Dispatch>());
        return status::kOk;
      }
      return status::kTypeMismatch;
  }
  return status::kTypeMismatch;
}

// Converts to the variable's own kind before touching it, so a failed conversion leaves the
// caller's variable as it was. With an int32_t variable, "12" stores 12 and "abc" returns
// kTypeMismatch. The method is const because the variable changes, not the Variant.
Status Variant::WriteThrough(const Variant& value) const {
  if (!ref_) return status::kTypeMismatch;
  Variant converted;
  const Status s = value.ChangeType(type_, converted);
  if (s != status::kOk) return s;
  switch (type_) {
    case VarType::kBool:
      *static_cast<int16_t*>(ref_) = converted.AutomationBool();
      break;
    case VarType::kInt32:
      *static_cast<int32_t*>(ref_) = converted.Int32();
      break;
    case VarType::kString:
      *static_cast<std::string*>(ref_) = converted.String();
      break;
    case VarType::kObject:
      *static_cast<std::shared_ptr<Dispatch>*>(ref_) = converted.Object();
      break;
    default:
      return status::kTypeMismatch;
  }
  return status::kOk;
}

// Kinds must match, with no conversion: the number 0 differs from False. A by-reference value is
// compared by its current content, and objects are equal when they are the same object.
bool operator==(const Variant& a, const Variant& b) {
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case VarType::kBool:
      return a.AutomationBool() == b.AutomationBool();
    case VarType::kInt32:
      return a.Int32() == b.Int32();
    case VarType::kString:
      return a.String() == b.String();
    case VarType::kObject:
      return a.Object() == b.Object();
    // Empty and Missing carry no value, so equal kinds are enough.
    default:
      return true;
  }
}

// A by-reference 5 reads "ByRef 5". Quotes inside a string are not escaped, so the text is for
// display, not for parsing back.
std::string Variant::Describe() const {
  std::string text = ref_ ? "ByRef " : "";
  switch (type_) {
    case VarType::kEmpty:
      return text + "Empty";
    case VarType::kMissing:
      return text + "Missing";
    case VarType::kBool:
      return text + (AutomationBool() != 0 ? "True" : "False");
    case VarType::kInt32:
      return text + std::to_string(Int32());
    case VarType::kString:
      return text + "\"" + String() + "\"";
    case VarType::kObject: {
      auto object = Object();
      return text + (object ? "Object " + object->TypeName() : "Nothing");
    }
  }
  return text;
}

}  // namespace songvane::automation
