// Opens the main window's secondary dialogs: the about box and the two update checks.
#pragma once

class QWidget;

namespace quarlen {

class TDialogFactory {
 public:
  void ShowAbout(QWidget* owner);
  void CheckUpdateNow(QWidget* owner);
  void CheckUpdateAtStart(QWidget* owner);
};

}  // namespace quarlen
