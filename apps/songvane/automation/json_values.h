// Automation values to JSON and back, as the bridge carries them.
#pragma once

#include <nlohmann/json.hpp>

#include "songvane/automation.h"

namespace songvane::bridge {

// true/false to a boolean, a whole number to a 32-bit integer (a whole-valued float
// too), a string to a string, null to a left-out argument. kOverflow for a number out
// of range, kTypeMismatch for a fraction, an array or an object.
automation::Status JsonToVariant(const nlohmann::ordered_json& value, automation::Variant& out);

// Empty to null, booleans, numbers and strings as themselves, an object as a JSON
// object of its argument-free properties ({"Text": "..."} for an Instrument), no
// object as null.
nlohmann::ordered_json VariantToJson(const automation::Variant& value);

}  // namespace songvane::bridge
