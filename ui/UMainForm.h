// The main window of the desktop program; the GUI run ends when it closes.
#pragma once

#include <QMainWindow>

namespace quarlen {

class TMainForm : public QMainWindow {
 public:
  explicit TMainForm(QWidget* parent = nullptr);
};

}  // namespace quarlen
