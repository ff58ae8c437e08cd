// The help window: one window for the application, with the topics of sovaHelpEnum in
// a list beside the text. ShowTopic opens it (or raises it) on that topic; a value
// that is no topic opens the contents.
#pragma once

#include <QWidget>

class QListWidget;
class QTextBrowser;

namespace songvane::qt {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // The application's help window, created on first use.
  static HelpWindow& Instance();
  void ShowTopic(int32_t topic);
  int32_t CurrentTopic() const;

  static constexpr const char* kObjectName = "songvaneHelpWindow";

 private:
  QListWidget* topics_;
  QTextBrowser* text_;
};

// The topic's title and text (HTML).
QString HelpTopicTitle(int32_t topic);
QString HelpTopicText(int32_t topic);

}  // namespace songvane::qt
