#include "UMainForm.h"

namespace quarlen {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("Quarlen");
  resize(640, 480);
}

}  // namespace quarlen
