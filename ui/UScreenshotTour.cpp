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

// A step runs once its window is there; a step that waits too long ends the walk.
struct TStep {
  std::function<bool()> Ready;
  std::function<void()> Act;
};

struct TTour {
  TMainForm* Form = nullptr;
  std::string Folder, Suffix;
  std::vector<TStep> Steps;
  size_t Next = 0;
  int Waited = 0;
  QTimer Timer;

  void Save(QWidget* widget, const std::string& name) {
    if (!widget) {
      std::cerr << "screenshot tour: no window for " << name << std::endl;
      return;
    }
    std::string file = Folder + "/" + name + Suffix + ".png";
    if (!widget->grab().save(QString::fromStdString(file))) std::cerr << "screenshot tour: cannot write " << file << std::endl;
  }
  void Tick() {
    if (Next >= Steps.size()) return;
    if (!Steps[Next].Ready()) {
      if (++Waited * Timer.interval() > 60000) {
        std::cerr << "screenshot tour: step " << Next << " never became ready" << std::endl;
        Next = Steps.size() - 1;  // the last step ends the program
      }
      return;
    }
    Waited = 0;
    // Acts that open a modal window run outside this timer's handler, so the timer goes on.
    QTimer::singleShot(0, Form, Steps[Next++].Act);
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
  auto always = [] { return true; };
  // The start-up update check first: its dialog, when the service offered an update.
  tour->Steps.push_back({[form, modal] { return dynamic_cast<TNotifyUpdateDlg*>(modal()) || form->StartCheckDone; },
                         [tour, modal, mainOnly] {
                           if (auto* dialog = dynamic_cast<TNotifyUpdateDlg*>(modal())) {
                             if (!mainOnly) tour->Save(dialog, "update");
                             dialog->accept();
                           }
                         }});
  tour->Steps.push_back({[form, modal] { return form->StartCheckDone && !modal(); },
                         [tour] { tour->Save(tour->Form, "main"); }});
  if (!mainOnly) {
    tour->Steps.push_back({always, [tour] { tour->Form->About1Click(); }});
    tour->Steps.push_back({[modal] { return modal() != nullptr; }, [tour, modal] {
                             tour->Save(modal(), "about");
                             if (auto* dialog = qobject_cast<QDialog*>(modal())) dialog->accept();
                           }});
    tour->Steps.push_back({[modal] { return !modal(); }, [tour] { tour->Form->actNewConvertExecute(); }});
    tour->Steps.push_back({[modal] { return dynamic_cast<TSelectTypeDlg*>(modal()) != nullptr; }, [tour, modal] {
                             auto* select = dynamic_cast<TSelectTypeDlg*>(modal());
                             ClickItem(select->rgSourceFormat, "CSV");
                             ClickItem(select->rgTargetFormat, "TXT");
                             tour->Save(select, "select-type");
                             select->btnNext->click();
                           }});
    tour->Steps.push_back({[modal] { return dynamic_cast<TWizardWindow*>(modal()) != nullptr; }, [tour, modal] {
                             auto* wizard = dynamic_cast<TWizardWindow*>(modal());
                             tour->Save(wizard, "wizard");
                             wizard->reject();
                           }});
  }
  tour->Steps.push_back({[modal] { return !modal(); }, [tour] {
                           tour->Timer.stop();
                           tour->Form->close();
                           delete tour;
                         }});
  QObject::connect(&tour->Timer, &QTimer::timeout, form, [tour] { tour->Tick(); });
  tour->Timer.start(300);
  return true;
}

}  // namespace quarlen
