// A value that is either a string or a 32-bit integer: the parameter lists of
// placeholder texts and of messages carry these. As text, a string stands unchanged
// and an integer is written in decimal.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace songvane {

class Value {
 public:
  Value() : v_(std::string()) {}
  Value(std::string s) : v_(std::move(s)) {}    // NOLINT: implicit by design
  Value(const char* s) : v_(std::string(s)) {}  // NOLINT
  Value(int32_t i) : v_(i) {}                   // NOLINT

  bool IsString() const noexcept { return std::holds_alternative<std::string>(v_); }
  bool IsInteger() const noexcept { return std::holds_alternative<int32_t>(v_); }
  const std::string& AsString() const { return std::get<std::string>(v_); }
  int32_t AsInteger() const { return std::get<int32_t>(v_); }

  std::string ToText() const {
    if (IsString()) return AsString();
    return std::to_string(AsInteger());
  }

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }
  friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

 private:
  std::variant<std::string, int32_t> v_;
};

using ValueList = std::vector<Value>;

}  // namespace songvane
