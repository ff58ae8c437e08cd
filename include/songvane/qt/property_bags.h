// Property bags for the Player's persisted options: one over QSettings (a host that
// saves its form between runs) and one in memory (the values a form sets on the
// widget before it restores the control).
//
// Threading: the thread that owns the QSettings (the GUI thread); a bag is not shared.
#pragma once

#include <QString>
#include <map>
#include <string>

#include "songvane/export.h"
#include "songvane/site.h"

class QSettings;

namespace songvane::qt {

// Values under one group of a QSettings store. A value equal to its default is left
// out. Throws Error 70 (permission denied) or 57 (device I/O) when the store reports
// an access or format fault.
class SONGVANE_API SettingsPropertyBag : public PropertyBag {
 public:
  SettingsPropertyBag(QSettings& settings, QString group);
  int32_t ReadProperty(const std::string& name, int32_t defaultValue) override;
  void WriteProperty(const std::string& name, int32_t value, int32_t defaultValue) override;

 private:
  void CheckStatus(const std::string& name) const;
  QString Key(const std::string& name) const;

  QSettings& settings_;
  QString group_;
};

// Values in memory, by name; what is not held reads as its default.
class SONGVANE_API MemoryPropertyBag : public PropertyBag {
 public:
  int32_t ReadProperty(const std::string& name, int32_t defaultValue) override;
  void WriteProperty(const std::string& name, int32_t value, int32_t defaultValue) override;

  void Set(const std::string& name, int32_t value) { values_[name] = value; }
  int32_t Get(const std::string& name, int32_t defaultValue) const {
    auto it = values_.find(name);
    return it == values_.end() ? defaultValue : it->second;
  }
  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  const std::map<std::string, int32_t>& Values() const { return values_; }

 private:
  std::map<std::string, int32_t> values_;
};

}  // namespace songvane::qt
