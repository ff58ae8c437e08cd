/*
 * Stores named 32-bit numbers, either in a QSettings store or in a map in memory, with the same
 * pair of read and write calls. The QSettings bag checks the store's status before a read and
 * after a synced write, and turns a failure into an Error that carries the property name.
 */
#include "songvane/qt/property_bags.h"

#include <QSettings>

#include "songvane/error.h"

namespace songvane::qt {

SettingsPropertyBag::SettingsPropertyBag(QSettings& settings, QString group)
    : settings_(settings), group_(std::move(group)) {}

// A group Player and the name Volume give Player/Volume; an empty group leaves the name bare.
QString SettingsPropertyBag::Key(const std::string& name) const {
  const QString key = QString::fromStdString(name);
  return group_.isEmpty() ? key : group_ + QLatin1Char('/') + key;
}

void SettingsPropertyBag::CheckStatus(const std::string& name) const {
  switch (settings_.status()) {
    case QSettings::NoError:
      return;
    case QSettings::AccessError:
      throw Error(errors::kPermissionDenied, "PropertyBag", "Permission denied: " + name);
    case QSettings::FormatError:
      throw Error(errors::kDeviceIO, "PropertyBag", "Device I/O error: " + name);
  }
}

int32_t SettingsPropertyBag::ReadProperty(const std::string& name, int32_t defaultValue) {
  CheckStatus(name);
  const QVariant value = settings_.value(Key(name));
  if (!value.isValid()) return defaultValue;
  bool ok = false;
  const int number = value.toInt(&ok);
  if (ok) return number;
  // A hand-edited store may say true or false.
  const QString text = value.toString().trimmed().toLower();
  // True is -1, with all bits set, not 1.
  if (text == QLatin1String("true")) return -1;
  if (text == QLatin1String("false")) return 0;
  throw Error(errors::kDeviceIO, "PropertyBag", "Not a number: " + name);
}

void SettingsPropertyBag::WriteProperty(const std::string& name, int32_t value,
                                        int32_t defaultValue) {
  // A value equal to the default is removed, so a later read falls back on the default its caller
  // passes.
  if (value == defaultValue)
    settings_.remove(Key(name));
  else
    settings_.setValue(Key(name), value);
  // Writes out now, so that CheckStatus sees a failed write.
  settings_.sync();
  CheckStatus(name);
}

int32_t MemoryPropertyBag::ReadProperty(const std::string& name, int32_t defaultValue) {
  auto it = values_.find(name);
  return it == values_.end() ? defaultValue : it->second;
}

void MemoryPropertyBag::WriteProperty(const std::string& name, int32_t value, int32_t) {
  values_[name] = value;
}

}  // namespace songvane::qt
