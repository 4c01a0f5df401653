// Runs a real wizard (the built pages, stand-ins for the rest) on a session the test
// configures in code, with a recording user-interface service and a GUI agent that lets
// the engine process events during a run.
#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "UConvertWizard.h"
#include "UOpenFolderDlg.h"
#include "UOpenSourceDlg.h"
#include "UGUIAgent.h"
#include "UUIServices.h"
#include "UWizardDlg.h"
#include "UWizardPages.h"
#include "UiTestSupport.h"
#include "app/UAppGlobals.h"
#include "model/UConvertSession.h"
#include "model/UConvertTypeOptions.h"
#include "model/UFolderChoiceOptions.h"
#include "model/UNItemSourceSetOptions.h"
#include "model/UQuarlenSessionObjectFactory.h"

namespace quarlen::test {

class WizardTest : public UiHomeTest {
 protected:
  WizardTest() {
    factory = NewQuarlenSessionObjectFactory();
    GlobalSessionObjectFactory = factory.get();
    InstallWizardPages();
    SetUIServices(&services);
    oldAgent = GlobalUIAgent;
    GlobalUIAgent = &agent;
  }
  ~WizardTest() override {
    GlobalUIAgent = oldAgent;
    SetUIServices(nullptr);
    SetWizardPageMaker(nullptr);
    GlobalSessionObjectFactory = nullptr;
  }

  std::unique_ptr<TConvertWizard> NewWizard(const char* source, const char* dest) {
    typeOptions = std::make_unique<TConvertTypeOptions>();
    typeOptions->ConvertType = "FileToFile";
    typeOptions->SourceType = source;
    typeOptions->DestType = dest;
    return TConvertWizardFactory::NewWizard(*typeOptions);
  }

  // Runs the wizard's showing (`start`) with `script` acting inside it; a script that
  // leaves the wizard open is ended by force and fails the test, so nothing hangs.
  void Run(TConvertWizard& wizard, const std::function<void()>& start, const std::function<void()>& script) {
    bool ended = true;
    Later([&] {
      script();
      if (!wizard.Window->Ended()) {
        ended = false;
        wizard.Window->EndShowing();
      }
    });
    start();
    EXPECT_TRUE(ended) << "the script left the wizard open";
  }

  // Stand-ins in place of the named pages, for tests about other steps that walk past them
  // with Next whatever they show.
  static void StandIns(std::initializer_list<const char*> pageClasses) {
    for (const char* name : pageClasses)
      RegisterWizardPage(name, [name] { return std::make_unique<test::TStandInPage>(name); });
  }
  static void TargetPageStandIns() {
    StandIns({"TSaveTxtDlg", "TSaveXmlDlg", "TSaveJsonDlg", "TSaveHtmlDlg", "TSaveSqlDlg", "TSaveExcelDlg",
              "TSaveTxtSetDlg", "TSaveXmlSetDlg", "TSaveJsonSetDlg", "TSaveFileSetDlg", "TSaveSqlSetDlg",
              "TSaveExcelSetDlg"});
  }

  static TWizardDlg* Current(TConvertWizard& wizard) { return wizard.Window->CurrentPage(); }
  static void Next(TConvertWizard& wizard) { QTest::mouseClick(Current(wizard)->btnNext, Qt::LeftButton); }
  // Presses Next on a page outside a wizard window: its messages are the only calls
  // recorded; true when the page moved on.
  bool PressNext(TWizardDlg& page) {
    services.Calls.clear();
    bool moved = false;
    page.OnNext = [&](TWizardDlg*) { moved = true; };
    page.btnNext->click();
    page.OnNext = nullptr;
    return moved;
  }
  // The reasons shown in plain error boxes (a file a page can not read), in order.
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const std::string& call : services.Calls)
      if (call.rfind("error: ", 0) == 0) errors.push_back(call.substr(7));
    return errors;
  }
  // Tab from the focused control visits `order` (a control or one of its children) in turn.
  static void ExpectTabOrder(const std::vector<QWidget*>& order) {
    for (QWidget* expected : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus))
          << "expected " << expected->objectName().toStdString() << ", focus on "
          << (focus ? focus->objectName().toStdString() : "nothing");
    }
  }
  // On the folder page of a session the test configured in code (and started as new), types
  // the session's folder and mask as a user would, so Next can pass.
  static void FillFolderPage(TConvertWizard& wizard) {
    auto* page = dynamic_cast<TOpenFolderDlg*>(Current(wizard));
    auto* set = dynamic_cast<TNItemSourceSetOptions*>(wizard.Session->SourceSetOptions);
    auto* folder = set ? dynamic_cast<TFolderChoiceOptions*>(set->SetChooser.get()) : nullptr;
    if (!page || !folder || !page->edtDataFolder->Folder().empty()) return;
    page->edtDataFolder->SetFolder(folder->DataFolder);
    page->cbbFilter->setCurrentText(QString::fromStdString(folder->Filter));
  }

  std::shared_ptr<TQuarlenSessionObjectFactory> factory;
  std::unique_ptr<TConvertTypeOptions> typeOptions;
  TRecordingUIServices services;
  TGUIAgent agent;
  TUIAgent* oldAgent = nullptr;
};

// Holds every long load of `page` on its helper thread until the flag returned is set, so a
// test can press Stop while the load still runs.
inline std::shared_ptr<std::atomic<bool>> HoldLongLoads(TOpenSourceDlg* page) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  page->HoldLongLoad = [release] {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  return release;
}

}  // namespace quarlen::test
