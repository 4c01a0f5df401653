#include "UScreenshotTour.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "UExceptionReport.h"
#include "UFormHelpers.h"
#include "UMainForm.h"
#include "UOutputDlg.h"
#include "USaveTargetDlg.h"
#include "USessionSaveDlg.h"
#include "USummaryDlg.h"
#include "UNotifyUpdateDlg.h"
#include "UOpenTxtDlg.h"
#include "USelectTypeDlg.h"
#include "UWizardDlg.h"
#include "app/UAppSettings.h"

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
                             // A small orders file, sniffed and previewed by the delimited-text page.
                             if (auto* txt = dynamic_cast<TOpenTxtDlg*>(wizard->CurrentPage())) {
                               const std::string folder = std::string(std::getenv("HOME")) + "/Documents";
                               std::filesystem::create_directories(folder);
                               std::ofstream(folder + "/orders.csv", std::ios::binary)
                                   << "order_id;customer;order_date;amount\r\n1001;Ada Lovelace;2024-03-01;12,50\r\n"
                                      "1002;Grace Hopper;2024-03-02;7,25\r\n1003;Alan Turing;2024-03-02;30,00\r\n"
                                      "1004;Edsger Dijkstra;2024-03-04;18,75\r\n";
                               txt->edtDataFile->SetFileName(folder + "/orders.csv");
                               tour->Save(wizard, "open-txt");
                             }
                             // On to the Summary. The target lies under a file, so the run fails and
                             // the error report follows.
                             while (TWizardDlg* page = wizard->CurrentPage()) {
                               if (dynamic_cast<TSimpleSummaryDlg*>(page)) break;
                               if (auto* target = dynamic_cast<TSaveTargetDlg*>(page)) {
                                 tour->Save(wizard, "set-target");
                                 target->edtDataFile->SetFileName(GetDocumentsFolder() + "orders.csv/orders.txt");
                               }
                               page->btnNext->click();
                               if (wizard->CurrentPage() == page) break;  // a page that refused: the walk ends
                             }
                           }});
    auto wizardPage = []() -> TWizardDlg* {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* wizard = dynamic_cast<TWizardWindow*>(top))
          if (wizard->isVisible()) return wizard->CurrentPage();
      return nullptr;
    };
    tour->Steps.push_back({[wizardPage] { return dynamic_cast<TSimpleSummaryDlg*>(wizardPage()) != nullptr; },
                           [tour, wizardPage] {
                             tour->Save(wizardPage()->window(), "summary");
                             wizardPage()->btnNext->click();
                           }});
    // "Start Converting?": OK. The new session names no source, so the run fails and the
    // error report follows.
    tour->Steps.push_back({[modal] { return qobject_cast<QMessageBox*>(modal()) != nullptr; }, [modal] {
                             auto* box = qobject_cast<QMessageBox*>(modal());
                             if (box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
                           }});
    auto runIdle = [modal, wizardPage] {
      auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
      return run && !run->Running() && modal() == run->window();
    };
    tour->Steps.push_back({[modal, runIdle] { return dynamic_cast<TExceptionReportDlg*>(modal()) != nullptr || runIdle(); },
                           [tour, modal] {
                             if (auto* report = dynamic_cast<TExceptionReportDlg*>(modal())) {
                               tour->Save(report, "error-message");
                               report->CancelBtn->click();
                             }
                           }});
    tour->Steps.push_back({runIdle,
                           [tour, wizardPage] {
                             auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
                             if (!run) return;
                             tour->Save(run->window(), "run");
                             if (run->btnSaveConfig->isVisible()) run->btnSaveConfig->click();
                           }});
    tour->Steps.push_back({[modal] { return dynamic_cast<TSessionSaveDlg*>(modal()) != nullptr; }, [tour, modal] {
                             auto* save = dynamic_cast<TSessionSaveDlg*>(modal());
                             save->edtSessionFile->SetFileName("daily orders");
                             tour->Save(save, "save-session");
                             save->BtnBatch->click();
                           }});
    tour->Steps.push_back({[modal] { return dynamic_cast<TSimpleBatchFileCreateDlg*>(modal()) != nullptr; },
                           [tour, modal] {
                             auto* batch = dynamic_cast<TSimpleBatchFileCreateDlg*>(modal());
                             tour->Save(batch, "create-batch");
                             batch->BtnCancel->click();
                           }});
    tour->Steps.push_back({[modal] { return dynamic_cast<TWizardWindow*>(modal()) != nullptr; }, [modal] {
                             auto* wizard = dynamic_cast<TWizardWindow*>(modal());
                             if (auto* run = dynamic_cast<TOutputDlg*>(wizard->CurrentPage())) run->btnClose->click();
                             else wizard->reject();
                           }});
    // "Save changed session now?" (the tour's session differs from its file): No.
    tour->Steps.push_back({[modal] { return !modal() || qobject_cast<QMessageBox*>(modal()); }, [modal] {
                             if (auto* box = qobject_cast<QMessageBox*>(modal()))
                               if (box->button(QMessageBox::No)) box->button(QMessageBox::No)->click();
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
