#include "UScreenshotTour.h"

#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "UMainForm.h"
#include "UNotifyUpdateDlg.h"
#include "USelectTypeDlg.h"
#include "UWizardDlg.h"

namespace quarlen {

namespace {

struct TTour {
  TMainForm* Form = nullptr;
  std::string Folder, Suffix;
  std::vector<std::function<void()>> Steps;
  size_t Next = 0;

  void Save(QWidget* widget, const std::string& name) {
    if (!widget) {
      std::cerr << "screenshot tour: no window for " << name << std::endl;
      return;
    }
    std::string file = Folder + "/" + name + Suffix + ".png";
    if (!widget->grab().save(QString::fromStdString(file))) std::cerr << "screenshot tour: cannot write " << file << std::endl;
  }
  // Steps run one after another, each once the windows of the step before have painted.
  void Run() {
    if (Next >= Steps.size()) return;
    std::function<void()> step = Steps[Next++];
    QTimer::singleShot(700, Form, [this, step] {
      Run();  // the next step is scheduled before this one may open a modal window
      step();
    });
  }
};

void ClickItem(TRadioGroup* group, const QString& item) {
  for (int i = 0; i < group->Count(); ++i)
    if (group->Button(i)->text() == item) group->Button(i)->click();
}

}  // namespace

bool StartScreenshotTour(TMainForm* form) {
  const char* folder = std::getenv("QUARLEN_SCREENSHOTS");
  if (!folder || !*folder) return false;
  auto* tour = new TTour;
  tour->Form = form;
  tour->Folder = folder;
  if (const char* suffix = std::getenv("QUARLEN_SCREENSHOT_SUFFIX")) tour->Suffix = suffix;
  const char* set = std::getenv("QUARLEN_SCREENSHOT_SET");
  bool mainOnly = set && std::string(set) == "main";
  auto modal = [] { return QApplication::activeModalWidget(); };
  if (!mainOnly)
    tour->Steps.push_back([tour, modal] {
      // The start-up update check's dialog, when the service offered an update.
      if (auto* dialog = dynamic_cast<TNotifyUpdateDlg*>(modal())) {
        tour->Save(dialog, "update");
        dialog->accept();
      }
    });
  tour->Steps.push_back([tour] { tour->Save(tour->Form, "main"); });
  if (!mainOnly) {
    tour->Steps.push_back([tour] { QTimer::singleShot(0, tour->Form, [tour] { tour->Form->About1Click(); }); });
    tour->Steps.push_back([tour, modal] {
      tour->Save(modal(), "about");
      if (auto* dialog = qobject_cast<QDialog*>(modal())) dialog->accept();
    });
    tour->Steps.push_back([tour] { QTimer::singleShot(0, tour->Form, [tour] { tour->Form->actNewConvertExecute(); }); });
    tour->Steps.push_back([tour, modal] {
      auto* select = dynamic_cast<TSelectTypeDlg*>(modal());
      if (!select) return;
      ClickItem(select->rgSourceFormat, "CSV");
      ClickItem(select->rgTargetFormat, "TXT");
      tour->Save(select, "select-type");
      select->btnNext->click();
    });
    tour->Steps.push_back([tour, modal] {
      auto* wizard = dynamic_cast<TWizardWindow*>(modal());
      tour->Save(wizard, "wizard");
      if (wizard) wizard->reject();
    });
  }
  tour->Steps.push_back([tour] {
    tour->Form->close();
    delete tour;
  });
  tour->Run();
  return true;
}

}  // namespace quarlen
