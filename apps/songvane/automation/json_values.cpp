/*
 * Converts single values between JSON and the automation layer's variants. Requests come in
 * through JsonToVariant, which reports a bad value as a status instead of throwing. Results go out
 * through VariantToJson, which hands a live object to ObjectToJson. That in turn calls
 * VariantToJson for each property it reads, so the two recurse. No state is kept between calls.
 */
#include "json_values.h"

#include <cmath>
#include <limits>

#include "songvane/automation_types.h"

namespace songvane::bridge {

using automation::Status;
using automation::Variant;
namespace status = automation::status;

// On any status but kOk, `out` keeps its old value, since it is assigned only after the checks
// pass.
Status JsonToVariant(const nlohmann::ordered_json& value, Variant& out) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::null:
      out = Variant::Missing();
      return status::kOk;
    case nlohmann::ordered_json::value_t::boolean:
      out = Variant(value.get<bool>());
      return status::kOk;
    case nlohmann::ordered_json::value_t::number_integer: {
      const int64_t n = value.get<int64_t>();
      if (n < kMin || n > kMax) return status::kOverflow;
      out = Variant(static_cast<int32_t>(n));
      return status::kOk;
    }
    // The JSON parser stores non-negative whole numbers as unsigned and negative ones as signed,
    // so both cases are needed. 2147483647 passes here; 2147483648 gives kOverflow.
    case nlohmann::ordered_json::value_t::number_unsigned: {
      const uint64_t n = value.get<uint64_t>();
      if (n > static_cast<uint64_t>(kMax)) return status::kOverflow;
      out = Variant(static_cast<int32_t>(n));
      return status::kOk;
    }
    case nlohmann::ordered_json::value_t::number_float: {
      const double d = value.get<double>();
      if (!std::isfinite(d) || std::floor(d) != d) return status::kTypeMismatch;
      // The range test must precede the cast, because converting an out-of-range double to int32_t
      // is undefined. 3.0 becomes 3, 2.5 has already failed as a mismatch, and 3e9 overflows here.
      if (d < static_cast<double>(kMin) || d > static_cast<double>(kMax)) return status::kOverflow;
      out = Variant(static_cast<int32_t>(d));
      return status::kOk;
    }
    case nlohmann::ordered_json::value_t::string:
      out = Variant(value.get<std::string>());
      return status::kOk;
    default:
      return status::kTypeMismatch;
  }
}

namespace {

nlohmann::ordered_json ObjectToJson(automation::Dispatch& object) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  const automation::TypeDescription* type = automation::DescriptionOf(object);
  // An object without a type description becomes {}, not null.
  if (!type) return fields;
  for (const auto& member : type->members) {
    if (member.kind != automation::MemberKind::kPropertyGet || !member.params.empty()) continue;
    // Objects inside objects are left out: a description, not a walk of the graph.
    if (member.result.kind == automation::TypeRef::kInterface) continue;
    std::vector<Variant> none;
    Variant v;
    // A property whose getter fails is left out, and the others are still reported.
    if (object.Invoke(member.dispid, automation::kPropertyGet, none, &v) == status::kOk)
      fields[member.name] = VariantToJson(v);
  }
  return fields;
}

}  // namespace

nlohmann::ordered_json VariantToJson(const Variant& value) {
  switch (value.Type()) {
    case automation::VarType::kBool:
      return value.Bool();
    case automation::VarType::kInt32:
      return value.Int32();
    case automation::VarType::kString:
      return value.String();
    case automation::VarType::kObject: {
      auto object = value.Object();
      if (!object) return nullptr;
      return ObjectToJson(*object);
    }
    default:
      return nullptr;
  }
}

}  // namespace songvane::bridge
