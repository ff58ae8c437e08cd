/*
 * Describes PlayerWidget to Qt Designer through the custom widget interface. Designer reads the
 * names, texts and icon for its widget box, calls createWidget for an instance, and takes the
 * starting name and geometry from the XML of domXml.
 */
#include "player_widget_plugin.h"

#include "songvane/qt/player_pictures.h"
#include "songvane/qt/player_widget.h"

namespace songvane::qt {

PlayerWidgetPlugin::PlayerWidgetPlugin(QObject* parent) : QObject(parent) {}

QString PlayerWidgetPlugin::name() const { return QStringLiteral("songvane::qt::PlayerWidget"); }
QString PlayerWidgetPlugin::group() const { return QStringLiteral("Songvane"); }
QString PlayerWidgetPlugin::toolTip() const { return QStringLiteral("Tracker module player"); }
QString PlayerWidgetPlugin::whatsThis() const {
  return QStringLiteral(
      "Plays XM, IT, S3M and MOD modules. Invisible at run time: drive it through its "
      "slots and properties and connect to its events.");
}
QString PlayerWidgetPlugin::includeFile() const {
  return QStringLiteral("songvane/qt/player_widget.h");
}
QIcon PlayerWidgetPlugin::icon() const { return ToolboxIcon(); }

// Design mode is fixed here because these instances belong to a form being edited.
QWidget* PlayerWidgetPlugin::createWidget(QWidget* parent) {
  return new PlayerWidget(PlayerWidget::Mode::Design, parent, ComponentRegistry::Global());
}

void PlayerWidgetPlugin::initialize(QDesignerFormEditorInterface*) { initialized_ = true; }

// The class attribute has to match what name() returns, or Designer cannot tie the snippet to this
// plugin. The geometry gives a dropped widget a size of 39 by 41.
QString PlayerWidgetPlugin::domXml() const {
  return QStringLiteral(
      "<ui language=\"c++\">\n"
      " <widget class=\"songvane::qt::PlayerWidget\" name=\"Player\">\n"
      "  <property name=\"geometry\">\n"
      "   <rect><x>0</x><y>0</y><width>39</width><height>41</height></rect>\n"
      "  </property>\n"
      " </widget>\n"
      "</ui>\n");
}

}  // namespace songvane::qt
