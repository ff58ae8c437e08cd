#include "qt/message_box_service.h"

#include <QApplication>
#include <QMessageBox>

namespace songvane::qt {

QString FillPlaceholders(const QString& text, const ValueList& params) {
  QString out;
  out.reserve(text.size());
  const auto count = static_cast<int>(params.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('%') || i + 1 >= text.size() || !text.at(i + 1).isDigit()) {
      out += c;
      continue;
    }
    // Two digits when they name a value, else one.
    int digits = 1;
    int index = text.at(i + 1).digitValue();
    if (i + 2 < text.size() && text.at(i + 2).isDigit()) {
      const int two = index * 10 + text.at(i + 2).digitValue();
      if (two >= 1 && two <= count) {
        index = two;
        digits = 2;
      }
    }
    if (index >= 1 && index <= count) {
      out += QString::fromStdString(params[static_cast<size_t>(index - 1)].ToText());
      i += digits;
    } else {
      out += c;
    }
  }
  return out;
}

void MessageBoxService::ShowMessage(const std::string& text, const ValueList& params) {
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                  FillPlaceholders(QString::fromStdString(text), params), QMessageBox::Ok, owner);
  box.setObjectName(QLatin1String(kObjectName));
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace songvane::qt
