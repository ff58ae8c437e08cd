/*
 * Reads and writes made through the PropertyBag interface are logged first, then checked against
 * the failure settings, and reach the map last; Get goes straight to the map.
 */
#include "platform/memory_property_bag.h"

#include "songvane/error.h"

namespace songvane::platform {

namespace {
Error BagError(const std::string& name) {
  return Error(errors::kDeviceIO, "PropertyBag", "Device I/O error (" + name + ")");
}
}  // namespace

int32_t MemoryPropertyBag::ReadProperty(const std::string& name, int32_t defaultValue) {
  reads_.push_back(name);
  if (readFailure_.Hits(name)) throw BagError(name);
  auto it = values_.find(name);
  return it == values_.end() ? defaultValue : it->second;
}

void MemoryPropertyBag::WriteProperty(const std::string& name, int32_t value,
                                      int32_t defaultValue) {
  writes_.push_back({name, value, defaultValue});
  // Throws before the map is touched, so a failed write leaves the earlier value in place.
  if (writeFailure_.Hits(name)) throw BagError(name);
  values_[name] = value;
}

std::optional<int32_t> MemoryPropertyBag::Get(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemoryPropertyBag::FailReads(bool fail, std::string key) {
  // Replaces the whole setting, so a second call with another key makes the first key readable
  // again.
  readFailure_ = {fail, std::move(key)};
}

void MemoryPropertyBag::FailWrites(bool fail, std::string key) {
  writeFailure_ = {fail, std::move(key)};
}

}  // namespace songvane::platform
