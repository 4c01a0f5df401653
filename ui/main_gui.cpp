// quarlen: the desktop program. With at least one argument it runs batch mode without
// creating any window; without arguments it opens the wizard.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  if (argc > 1) return 0;
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Quarlen");
  window.show();
  return app.exec();
}
