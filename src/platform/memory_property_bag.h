// A property bag held in memory: what a container would save for one control. It
// records the reads and writes it gets and can be told to fail, as a damaged or
// read-only store does.
//
// Threading: user-interface thread only.
// Failures: when told to, ReadProperty and WriteProperty throw Error 57 (device I/O).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "songvane/site.h"

namespace songvane::platform {

class MemoryPropertyBag : public PropertyBag {
 public:
  struct Write {
    std::string name;
    int32_t value;
    int32_t defaultValue;
    friend bool operator==(const Write&, const Write&) = default;
  };

  // What is not held reads as its default.
  int32_t ReadProperty(const std::string& name, int32_t defaultValue) override;
  // Holds every value written, also one equal to its default.
  void WriteProperty(const std::string& name, int32_t value, int32_t defaultValue) override;

  void Set(const std::string& name, int32_t value) { values_[name] = value; }
  std::optional<int32_t> Get(const std::string& name) const;
  const std::map<std::string, int32_t>& Values() const { return values_; }

  // Fail every read (key empty) or only reads of `key`; likewise writes.
  void FailReads(bool fail, std::string key = {});
  void FailWrites(bool fail, std::string key = {});

  // Names read and writes made, oldest first (failed ones included).
  const std::vector<std::string>& Reads() const { return reads_; }
  const std::vector<Write>& Writes() const { return writes_; }

 private:
  struct Failure {
    bool on = false;
    std::string key;
    bool Hits(const std::string& name) const { return on && (key.empty() || key == name); }
  };

  std::map<std::string, int32_t> values_;
  Failure readFailure_;
  Failure writeFailure_;
  std::vector<std::string> reads_;
  std::vector<Write> writes_;
};

}  // namespace songvane::platform
