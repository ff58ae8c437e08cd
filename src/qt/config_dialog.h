// The configuration dialog of the standard Helper. Its pages follow sovaConfigEnum:
// General, Mixing, Buffer, Volume, System volume, Fade-out and Designs. The value it
// is opened with names the pages to show, as the enum's bits: one bit shows that page
// alone, several show those, sovaConfigAll (and a value with no known bit) shows all
// of them with a list to move between them, opened on the first.
#pragma once

#include <QDialog>
#include <QList>

#include "songvane/settings.h"

class QComboBox;
class QFormLayout;
class QListWidget;
class QSlider;
class QSpinBox;
class QStackedWidget;

namespace songvane::qt {

class ConfigDialog : public QDialog {
  Q_OBJECT

 public:
  ConfigDialog(int32_t pages, const songvane::Settings& settings, QWidget* parent = nullptr);

  // The settings with the values the dialog shows now.
  songvane::Settings Values() const;
  // The sovaConfigEnum values of the pages shown, in order, and the current one.
  QList<int32_t> Pages() const { return pages_; }
  int32_t CurrentPage() const;

  static constexpr const char* kObjectName = "songvaneConfigDialog";

 private:
  QWidget* MakePage(int32_t page);
  void AddMixingRows(QFormLayout* form);
  void AddVolumeRows(QFormLayout* form);
  QSpinBox* MakeSpin(const char* key, const QString& suffix);

  songvane::Settings original_;
  QList<int32_t> pages_;
  QListWidget* list_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QComboBox* outputMode_ = nullptr;
  QComboBox* mixingMode_ = nullptr;
  QComboBox* mixRate_ = nullptr;
  QComboBox* filterMode_ = nullptr;
  QSpinBox* mixBufLen_ = nullptr;
  QSlider* volume_ = nullptr;
  QSpinBox* amplification_ = nullptr;
  QSpinBox* fadeoutTime_ = nullptr;
};

// The title of a page ("General", "Mixing", ...); "" for a value that is no page.
QString ConfigPageTitle(int32_t page);

}  // namespace songvane::qt
