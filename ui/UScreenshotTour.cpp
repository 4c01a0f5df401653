/*
 * A scripted walk through the program that saves window pictures as PNG files when
 * QUARLEN_SCREENSHOTS names a folder. Each step pairs a Ready test with an Act. A 300 ms timer
 * polls the next step's Ready and, once it holds, posts that step's Act to the event loop.
 * QUARLEN_SCREENSHOT_SET=main limits the walk to the update check and the main window, and
 * QUARLEN_SCREENSHOT_SESSION appends a run of a saved session. The last step stops the timer, ends
 * the process with code 1 if any step set Failed, otherwise closes the main form and frees the
 * tour.
 */
#include "UScreenshotTour.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "UExceptionReport.h"
#include "app/URtl.h"
#include "UFormHelpers.h"
#include "UItemMapDlg.h"
#include "UMainForm.h"
#include "UOutputDlg.h"
#include "USessionSaveDlg.h"
#include "USummaryDlg.h"
#include "UNotifyUpdateDlg.h"
#include "USelectTypeDlg.h"
#include "UWizardDlg.h"

namespace quarlen {

namespace {

// A step runs once its window is there; a step that waits too long ends the walk.
struct TStep {
  // Polled on each tick, so it must be cheap and free of side effects.
  std::function<bool()> Ready;
  std::function<void()> Act;
};

struct TTour {
  TMainForm* Form = nullptr;
  std::string Folder, Suffix;
  std::vector<TStep> Steps;
  // Index of the step whose Ready is polled next; it moves past a step before that step's Act
  // runs.
  size_t Next = 0;
  // Failed polls of the current step; multiplied by the timer interval it gives the time waited.
  int Waited = 0;
  bool Failed = false;    // the walk found a fault: the program ends with exit code 1
  bool RunTaken = false;  // the picture of the run in progress is taken
  QTimer Timer;

  // The file is Folder + "/" + name + Suffix + ".png". Folder "/tmp/shots" with suffix "-dark"
  // gives "/tmp/shots/main-dark.png". A missing window or a failed write is only logged and does
  // not set Failed.
  void Save(QWidget* widget, const std::string& name) {
    if (!widget) {
      std::cerr << "screenshot tour: no window for " << name << std::endl;
      return;
    }
    std::string file = Folder + "/" + name + Suffix + ".png";
    if (!widget->grab().save(QString::fromStdString(file))) std::cerr << "screenshot tour: cannot write " << file << std::endl;
  }
  void Tick() {
    // Past the last step nothing runs. The last step stops the timer anyway.
    if (Next >= Steps.size()) return;
    if (!Steps[Next].Ready()) {
      // With the 300 ms interval the limit passes on the 201st failed poll (201 × 300 = 60300 ms).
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

// The text must match exactly; each matching button is clicked.
void ClickItem(TRadioGroup* group, const QString& item) {
  for (int i = 0; i < group->Count(); ++i)
    if (group->Button(i)->text() == item) group->Button(i)->click();
}

// Null when no modal window is open.
QWidget* Modal() { return QApplication::activeModalWidget(); }

// A real many-to-many session from a file (made by scripts/screenshots: a folder of CSV files
// to TSV): Map Items, the run page while it converts, then Save Session under a new name and
// Close, which must not ask to save the session again.
void AddSessionRun(TTour* tour, const std::string& session, const std::function<TWizardDlg*()>& wizardPage) {
  // Clicks Next at most 20 times. It stops early when the wizard is gone, the wanted page is
  // reached or a message box is modal, for example a page's validation message. The result tells
  // whether the wanted page is current.
  auto nextUntil = [wizardPage](const std::function<bool(TWizardDlg*)>& arrived) {
    for (int i = 0; i < 20 && wizardPage() && !arrived(wizardPage()) && !Modal()->inherits("QMessageBox"); ++i)
      wizardPage()->btnNext->click();
    return wizardPage() && arrived(wizardPage());
  };
  // The session opens only when no dialog is in front, so the wizard it shows is the first modal
  // window the next step sees.
  tour->Steps.push_back({[] { return !Modal(); }, [tour, session] { tour->Form->OpenSessionFile(session); }});
  tour->Steps.push_back({[] { return dynamic_cast<TWizardWindow*>(Modal()) != nullptr; }, [tour, nextUntil] {
                           auto isMap = [](TWizardDlg* page) { return dynamic_cast<TItemMapDlg*>(page) != nullptr; };
                           if (!nextUntil(isMap)) {
                             std::cerr << "screenshot tour: the session's wizard shows no Map Items step" << std::endl;
                             tour->Failed = true;
                             return;
                           }
                           tour->Save(Modal(), "map-items");
                           nextUntil([](TWizardDlg* page) { return dynamic_cast<TSimpleSummaryDlg*>(page) != nullptr; });
                         }});
  // Next on the summary page brings up the "Start Converting?" box that the following step waits
  // for.
  tour->Steps.push_back({[wizardPage] { return dynamic_cast<TSimpleSummaryDlg*>(wizardPage()) != nullptr; },
                         [wizardPage] { wizardPage()->btnNext->click(); }});
  // "Start Converting?": the picture is taken from the record bar's own signal once it has
  // passed half of a file, while the engine runs; then OK.
  tour->Steps.push_back({[wizardPage] {
                           // Both must hold: the box is modal and the run page is already current
                           // behind it.
                           return qobject_cast<QMessageBox*>(Modal()) && dynamic_cast<TOutputDlg*>(wizardPage());
                         },
                         [tour, wizardPage] {
                           auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
                           QProgressBar* bar = run->pbConvert;
                           // Connected before OK is clicked, so the signal is watched from the
                           // first record on. With run as context the connection ends with the
                           // page. A maximum of 1000 takes the picture at value 500, since 500 × 2
                           // is not below 1000. RunTaken keeps it to one picture.
                           QObject::connect(bar, &QProgressBar::valueChanged, run, [tour, run, bar](int value) {
                             if (tour->RunTaken || !run->Running() || bar->maximum() <= 0 || value * 2 < bar->maximum())
                               return;
                             auto* all = dynamic_cast<TOutputAllDlg*>(run);
                             if (all && all->pbBatch->value() < 1) return;  // on the second file or later
                             tour->RunTaken = true;
                             tour->Save(run->window(), "run-progress");
                           });
                           auto* box = qobject_cast<QMessageBox*>(Modal());
                           if (box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
                         }});
  tour->Steps.push_back({[wizardPage] {
                           auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
                           // The run has finished and no other dialog, such as an error report, is
                           // in front of its window.
                           return run && !run->Running() && Modal() == run->window();
                         },
                         [tour, wizardPage] {
                           auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
                           if (!tour->RunTaken) {
                             std::cerr << "screenshot tour: the run ended before its picture was taken" << std::endl;
                             tour->Failed = true;
                           }
                           run->btnSaveConfig->click();
                         }});
  tour->Steps.push_back({[] { return dynamic_cast<TSessionSaveDlg*>(Modal()) != nullptr; }, [session] {
                           auto* save = dynamic_cast<TSessionSaveDlg*>(Modal());
                           // The session's folder with the file name "saved-now.qsn", so the
                           // session gets a new name.
                           save->edtSessionFile->SetFileName(ExtractFilePath(session) + "saved-now.qsn");
                           save->BtnSave->click();
                         }});
  // Saving returns to the wizard as the modal window; only then is Close clicked on the run page.
  tour->Steps.push_back({[] { return dynamic_cast<TWizardWindow*>(Modal()) != nullptr; }, [wizardPage] {
                           if (auto* run = dynamic_cast<TOutputDlg*>(wizardPage())) run->btnClose->click();
                         }});
  // A session saved a moment ago is not changed: Close must not ask to save it again.
  tour->Steps.push_back({[] { return !Modal() || qobject_cast<QMessageBox*>(Modal()); }, [tour] {
                           auto* box = qobject_cast<QMessageBox*>(Modal());
                           if (!box) return;
                           std::cerr << "screenshot tour: a session saved just now counts as changed: "
                                     << box->text().toStdString() << std::endl;
                           tour->Failed = true;
                           // Answering No lets the walk continue to the last step, where Failed
                           // ends the process.
                           if (box->button(QMessageBox::No)) box->button(QMessageBox::No)->click();
                         }});
}

}  // namespace

bool StartScreenshotTour(TMainForm* form) {
  const char* folder = std::getenv("QUARLEN_SCREENSHOTS");
  // An unset or empty variable starts nothing, and the function returns false.
  if (!folder || !*folder) return false;
  // Lives on the heap until the last step deletes it; the timer and every step's lambdas use this
  // pointer.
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
  // The main window is grabbed only after the check is over and no dialog covers it.
  tour->Steps.push_back({[form, modal] { return form->StartCheckDone && !modal(); },
                         [tour] { tour->Save(tour->Form, "main"); }});
  if (!mainOnly) {
    // Always ready, because the main window step has just run with no dialog open.
    tour->Steps.push_back({always, [tour] { tour->Form->About1Click(); }});
    tour->Steps.push_back({[modal] { return modal() != nullptr; }, [tour, modal] {
                             tour->Save(modal(), "about");
                             if (auto* dialog = qobject_cast<QDialog*>(modal())) dialog->accept();
                           }});
    tour->Steps.push_back({[modal] { return !modal(); }, [tour] { tour->Form->actNewConvertExecute(); }});
    // CSV to TXT selects the TXT Set Target page built in USaveTxtDlg.cpp.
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
                             // On through the steps not built yet to the Summary.
                             while (wizard->CurrentPage() && !dynamic_cast<TSimpleSummaryDlg*>(wizard->CurrentPage()))
                               wizard->CurrentPage()->btnNext->click();
                           }});
    // The current page of the first visible wizard window. The modal window may be a message box
    // over the wizard, so the pages are looked up among the top-level widgets instead.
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
    // The run page has finished and its window is the modal one, so no report or box stands in
    // front of it.
    auto runIdle = [modal, wizardPage] {
      auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
      return run && !run->Running() && modal() == run->window();
    };
    // Ready on whichever comes first: the error report, or an idle run page when no report
    // appears. The act grabs and cancels only a report.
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
                             // Save Config is clicked only when visible; otherwise the next step
                             // waits for a save dialog that never opens and, after a minute, the
                             // walk jumps to the last step.
                             if (run->btnSaveConfig->isVisible()) run->btnSaveConfig->click();
                           }});
    tour->Steps.push_back({[modal] { return dynamic_cast<TSessionSaveDlg*>(modal()) != nullptr; }, [tour, modal] {
                             auto* save = dynamic_cast<TSessionSaveDlg*>(modal());
                             save->edtSessionFile->SetFileName("daily orders");
                             tour->Save(save, "save-session");
                             // The Batch button opens the batch-file dialog that the next step
                             // grabs and cancels.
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
                             // Close on the run page, or reject when the wizard shows another
                             // page.
                             if (auto* run = dynamic_cast<TOutputDlg*>(wizard->CurrentPage())) run->btnClose->click();
                             else wizard->reject();
                           }});
    // "Save changed session now?": this session names no source file, so its saved file
    // cannot be read back to compare (loading it fails on the missing source) and it counts
    // as changed. No.
    tour->Steps.push_back({[modal] { return !modal() || qobject_cast<QMessageBox*>(modal()); }, [modal] {
                             if (auto* box = qobject_cast<QMessageBox*>(modal()))
                               if (box->button(QMessageBox::No)) box->button(QMessageBox::No)->click();
                           }});
    // Appended after the main walk, before the final step, so a session run also ends through that
    // step.
    if (const char* session = std::getenv("QUARLEN_SCREENSHOT_SESSION"); session && *session)
      AddSessionRun(tour, session, wizardPage);
  }
  // Ready when no dialog is open, including after a timed-out step jumped here.
  tour->Steps.push_back({[modal] { return !modal(); }, [tour] {
                           tour->Timer.stop();
                           // The program's exit code is not the event loop's, so a failed walk
                           // ends the process here, its pictures written.
                           if (tour->Failed) std::_Exit(1);
                           // The form is closed before the tour is freed; the timer was stopped
                           // above, so no tick uses the freed tour.
                           tour->Form->close();
                           delete tour;
                         }});
  // With the form as context, ticks stop if the form is destroyed.
  QObject::connect(&tour->Timer, &QTimer::timeout, form, [tour] { tour->Tick(); });
  tour->Timer.start(300);
  return true;
}

}  // namespace quarlen
