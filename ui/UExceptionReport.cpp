#include "UExceptionReport.h"

#include <QApplication>
#include <QMessageBox>

namespace quarlen {

void ShowExceptionReport(const std::string& message) {
  QMessageBox::critical(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(),
                        QString::fromStdString(message));
}

}  // namespace quarlen
