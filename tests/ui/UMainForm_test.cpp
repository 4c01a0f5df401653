// The main window and the Select Convert Type dialog: every choice of the dialog, new
// conversions, opening sessions (also from the recent list and from older files), the
// Tools and Help menus.
#include "UMainForm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "UFormHelpers.h"
#include "USelectTypeDlg.h"
#include "UServiceSettings.h"
#include "UUIServices.h"
#include "UWizardDlg.h"
#include "UiTestSupport.h"
#include "app/UAppGlobals.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertSession.h"
#include "model/UConvertTypeOptions.h"
#include "model/UFileSourceOptions.h"
#include "model/UMRUListFileStore.h"
#include "model/UQuarlenSessionObjectFactory.h"
#include "model/USourceSetOptions.h"

using namespace quarlen;

namespace {

// What a wizard showed: its caption, whether its session came from a file, the log file.
struct TWizardSeen {
  // Window title of the wizard at the moment it was seen.
  QString Caption;
  bool Loaded = false;
  std::string LogFile;
};

// A wizard page that prepares and saves nothing, so any wizard can open without its real pages.
class TBlankPage : public TWizardDlg {
 public:
  void PreparePage() override {}
  void SavePage() override {}
};

class MainForm : public test::UiHomeTest {
 protected:
  // Installs the session factory, a page maker that returns a blank page for every name, the
  // recording services and fresh service settings, all as globals.
  MainForm() {
    factory = NewQuarlenSessionObjectFactory();
    GlobalSessionObjectFactory = factory.get();
    SetWizardPageMaker([](const std::string&) { return std::make_unique<TBlankPage>(); });
    SetUIServices(&services);
    ReloadServiceSettings();
  }
  // Clears every global the fixture or a test sets, including the saved-task store and the modal
  // hook, so that the next test starts clean.
  ~MainForm() override {
    SetUIServices(nullptr);
    SetWizardPageMaker(nullptr);
    GlobalSessionObjectFactory = nullptr;
    SavedTaskStore = nullptr;
    ModalHook = nullptr;
  }
  // Closes the wizard that is about to run and records what it showed.
  void SeeWizardLater() {
    // Runs once the wizard's modal loop has begun. It records each running wizard window's title,
    // load flag and log file, then rejects that window so the call that opened it returns.
    test::Later([this] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<TWizardWindow*>(widget); window && window->Running()) {
          TWizardDlg* page = window->CurrentPage();
          wizards.push_back({window->windowTitle(), page->Loaded, page->Session->MiscOptions->LogFile});
          window->reject();
        }
    });
  }
  // Writes a small CSV and builds a single-file Csv-to-Txt session with that source and log file.
  // It saves the session under the given name in the test folder and returns the path.
  std::string SaveSession(const std::string& name, const std::string& logFile) {
    std::string source = File("orders.csv");
    test::WriteFile(source, "id,name\r\n1,a\r\n");
    auto options = std::make_unique<TConvertTypeOptions>();
    options->ConvertType = "FileToFile";
    options->SourceType = "Csv";
    options->DestType = "Txt";
    auto session = factory->NewConvertSession(std::move(options));
    dynamic_cast<TFileSourceOptions&>(*session->SourceSetOptions->SourceOptions).SetSourceFile(source);
    session->MiscOptions->LogFile = logFile;
    session->Save(File(name));
    return File(name);
  }

  std::shared_ptr<TQuarlenSessionObjectFactory> factory;
  TRecordingUIServices services;
  std::vector<TWizardSeen> wizards;
};

// Clicks every button whose text matches the item; no match leaves the group as it was.
void Click(TRadioGroup* group, const QString& item) {
  for (int i = 0; i < group->Count(); ++i)
    if (group->Button(i)->text() == item) group->Button(i)->click();
}

}  // namespace

TEST_F(MainForm, SelectConvertTypeMapsEveryChoice) {
  // The dialog texts and the option type names are parallel lists matched by index.
  const QStringList sources = {"TXT", "CSV", "TSV", "INI", "Excel", "XML", "JSON", "RDF"};
  const std::vector<std::string> sourceTypes = {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"};
  const QStringList targets = {"SQL", "TXT", "CSV", "TSV", "Excel", "XML", "JSON", "Html"};
  const std::vector<std::string> targetTypes = {"Sql", "Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Html"};
  TSelectTypeDlg dialog;
  auto items = [](const TRadioGroup* group) {
    QStringList texts;
    for (int i = 0; i < group->Count(); ++i) texts << group->Button(i)->text();
    return texts;
  };
  EXPECT_EQ(items(dialog.rgSourceFormat), sources);
  EXPECT_EQ(items(dialog.rgTargetFormat), targets);
  // First showing: "To" follows "From" only once "From" is clicked, so "Files" is still on
  // offer; chosen for a single source it still gives a single target.
  EXPECT_EQ(dialog.rgSourceFrom->SelectedText(), "File");
  // The dialog starts on a single file, TXT source, single file target and SQL.
  EXPECT_EQ(dialog.rgSourceFormat->SelectedText(), "TXT");
  EXPECT_EQ(dialog.rgTargetTo->SelectedText(), "File");
  // Button 1 of the target group is "Files".
  EXPECT_TRUE(dialog.rgTargetTo->Button(1)->isEnabled());
  EXPECT_EQ(dialog.rgTargetFormat->SelectedText(), "SQL");
  Click(dialog.rgTargetTo, "Files");
  EXPECT_EQ(dialog.rgTargetTo->SelectedText(), "Files");
  {
    TConvertTypeOptions options;
    dialog.FillOptions(options);
    EXPECT_EQ(options.SourceType, "Txt");
    EXPECT_EQ(options.DestType, "Sql");
    // A single source with "Files" picked still stores "Sql" without "Set" and a one-to-one kind.
    EXPECT_EQ(options.SetKind(), "SetType1To1");
  }

  // 3 × 2 × 8 × 8 gives 384 combinations, each clicked on the same dialog.
  for (const QString from : {"File", "Files", "Url"})
    for (const QString to : {"Files", "File"})
      for (int s = 0; s < sources.size(); ++s)
        for (int t = 0; t < targets.size(); ++t) {
          SCOPED_TRACE((from + " " + sources[s] + " -> " + to + " " + targets[t]).toStdString());
          Click(dialog.rgSourceFrom, from);
          Click(dialog.rgSourceFormat, sources[s]);
          Click(dialog.rgTargetTo, to);  // a disabled button takes no click
          Click(dialog.rgTargetFormat, targets[t]);
          TConvertTypeOptions options;
          dialog.FillOptions(options);
          // Only a folder source adds "Set" to the source type and enables the "Files" target.
          // "Url" changes only the store type, and the convert type is always FileToFile. For
          // example, Files CSV to Files TSV gives CsvSet, TsvSet and SetTypeNToN.
          bool folderSource = from == "Files";
          EXPECT_EQ(dialog.rgTargetTo->Button(1)->isEnabled(), folderSource);
          EXPECT_EQ(options.ConvertType, "FileToFile");
          EXPECT_EQ(options.SourceType, sourceTypes[s] + (folderSource ? "Set" : ""));
          EXPECT_EQ(options.DestType, targetTypes[t] + (folderSource && to == "Files" ? "Set" : ""));
          EXPECT_EQ(options.SourceStoreType, from == "Url" ? "Url" : "");
          EXPECT_EQ(options.SetKind(), !folderSource ? "SetType1To1" : to == "Files" ? "SetTypeNToN" : "SetTypeNTo1");
        }
  // Back from a folder to a single file: the target becomes a single file again.
  Click(dialog.rgSourceFrom, "Files");
  // With the folder source, "Files" is enabled for the target and taken before the source goes
  // back to a single file.
  Click(dialog.rgTargetTo, "Files");
  Click(dialog.rgSourceFrom, "File");
  EXPECT_EQ(dialog.rgTargetTo->SelectedText(), "File");
}

TEST_F(MainForm, NewConvertStartsTheWizardOnlyAfterOk) {
  TMainForm form;
  int shown = 0;
  // Returning 0 stands for the dialog closed without OK, so no wizard may run.
  ModalHook = [&](QDialog&) {
    ++shown;
    return 0;  // closed without OK
  };
  form.actNewConvertExecute();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(wizards.empty());

  // Picks a folder of CSV files to a folder of TSV files, accepts with Next, and schedules the
  // wizard check before returning 1.
  ModalHook = [&](QDialog& dialog) {
    auto& select = dynamic_cast<TSelectTypeDlg&>(dialog);
    Click(select.rgSourceFrom, "Files");
    Click(select.rgSourceFormat, "CSV");
    Click(select.rgTargetTo, "Files");
    Click(select.rgTargetFormat, "TSV");
    select.btnNext->click();
    SeeWizardLater();
    return 1;
  };
  form.actNewConvertExecute();
  ASSERT_EQ(wizards.size(), 1u);
  // A folder source starts on the page titled "Open Source Set".
  EXPECT_EQ(wizards[0].Caption, "Open Source Set");
  EXPECT_FALSE(wizards[0].Loaded);
  // The current type options are cleared again once the wizard has run.
  EXPECT_EQ(CurrentConvertTypeOptions, nullptr);
  // The dialog keeps its choices for the next conversion.
  EXPECT_EQ(form.SelectTypeDlg->rgSourceFormat->SelectedText(), "CSV");

  // A wizard that cannot be made: the failure reaches the caller (the application's
  // handler) and leaves no current options behind.
  SetWizardPageMaker([](const std::string&) { return nullptr; });
  // The dialog keeps the folder choice, so the wizard first asks for TOpenFolderDlg, and the page
  // maker now refuses every page.
  ModalHook = [&](QDialog& dialog) {
    dynamic_cast<TSelectTypeDlg&>(dialog).btnNext->click();
    return 1;
  };
  // ErrorOf returns the text of the error that the call lets out.
  EXPECT_EQ(test::ErrorOf([&] { form.actNewConvertExecute(); }),
            "The wizard page TOpenFolderDlg is not available in this program.");
  EXPECT_EQ(CurrentConvertTypeOptions, nullptr);
  EXPECT_EQ(wizards.size(), 1u);
}

TEST_F(MainForm, RecentSessionsOpenExactlyTheNamedFile) {
  std::string first = SaveSession("first.qsn", "first.log");
  std::string second = SaveSession("R&D.qsn", "second.log");
  // A recent-files list in saved_tasks.txt holding at most 5 entries.
  TMRUListFileStore store(File("saved_tasks.txt"), 5);
  store.Add(first);
  store.Add(second);
  SavedTaskStore = &store;
  TMainForm form;
  QList<QAction*> items = form.pmSessions->actions();
  ASSERT_EQ(items.size(), 2);
  // The newest entry comes first. The "&" is doubled in the action text because a single "&" would
  // mark a mnemonic.
  EXPECT_EQ(items[0]->text().toStdString(), File("R&&D.qsn"));  // shown as "R&D.qsn"
  EXPECT_EQ(items[1]->text().toStdString(), first);
  SeeWizardLater();
  // Triggering the older entry must open exactly that file, which the log file "first.log"
  // confirms.
  items[1]->trigger();
  ASSERT_EQ(wizards.size(), 1u);
  EXPECT_EQ(wizards[0].Caption, "Open Source");
  EXPECT_TRUE(wizards[0].Loaded);
  EXPECT_EQ(wizards[0].LogFile, "first.log");

  // A file that has gone since: a message, no wizard, no error report.
  std::remove(second.c_str());
  // OpenSessionFile is called directly with the deleted path.
  form.OpenSessionFile(second);
  EXPECT_EQ(services.Calls, std::vector<std::string>{"message: session file: " + second + " not exists."});
  EXPECT_EQ(wizards.size(), 1u);
}

TEST_F(MainForm, OpenSessionReadsTheTypeFromTheSectionTheSessionLoadsFrom) {
  std::string source = File("orders.csv");
  test::WriteFile(source, "id,name\r\n1,a\r\n");
  std::string older = File("older.qsn");
  // The session keys sit under [Load] instead of [Convert]. The form must still find the type
  // there to pick the first page.
  test::WriteFile(older, "[Load]\r\nConvertType=FileToFile\r\nSourceType=Csv\r\nDestType=Txt\r\nSourceFile=" +
                             source + "\r\nLogFile=older.log\r\n");
  TMainForm form;
  // Queues the name that the open-file dialog will return; once the queue is empty, the dialog
  // counts as cancelled.
  services.FileNames.push_back(older);
  SeeWizardLater();
  form.actOpenSessionExecute();
  // The filter is recorded as description and pattern separated by "|".
  EXPECT_EQ(services.Calls, std::vector<std::string>{"open file: Quarlen Session (*.qsn)|*.qsn"});
  EXPECT_EQ(services.LastFileDialog.DefaultExt, "qsn");
  ASSERT_EQ(wizards.size(), 1u);
  EXPECT_EQ(wizards[0].Caption, "Open Source");
  EXPECT_EQ(wizards[0].LogFile, "older.log");
  // Cancelled dialog: nothing opens.
  form.actOpenSessionExecute();
  EXPECT_EQ(wizards.size(), 1u);
}

TEST_F(MainForm, ToolsAndHelpMenus) {
  {
    // Scheduled tasks is triggered twice; the second time the start fails with the prepared error.
    TMainForm form;  // nothing configured: the items that need an address are hidden
    EXPECT_FALSE(form.mniContent->isVisible());
    EXPECT_FALSE(form.mniHome->isVisible());
    EXPECT_FALSE(form.mniSupportEmail->isVisible());
    EXPECT_FALSE(form.mniCheckUpdate->isVisible());
    EXPECT_TRUE(form.mniShowLog->isVisible());
    form.mniScheduledTasks->trigger();
    services.StartError = "The program Tallowick could not be started.";
    form.mniScheduledTasks->trigger();
  }
  // Writing the three service keys and reloading the settings makes the items that need them
  // visible.
  test::WriteFile(AppDataFolder() + "config.ini",
                  "[Service]\nServiceUrl=https://service.example/\nHomePage=https://quarlen.example/\n"
                  "SupportEmail=support@quarlen.example\n");
  ReloadServiceSettings();
  TMainForm form;
  EXPECT_TRUE(form.mniContent->isVisible());
  EXPECT_TRUE(form.mniCheckUpdate->isVisible());
  // Content and Home both open the configured home page, and the support item opens a mailto link
  // with the configured address.
  form.mniContent->trigger();
  form.mniHome->trigger();
  form.mniSupportEmail->trigger();
  std::vector<QString> dialogs;
  // Records the title of each modal dialog and closes it at once.
  ModalHook = [&](QDialog& dialog) {
    dialogs.push_back(dialog.windowTitle());
    return 0;
  };
  form.mniAbout->trigger();
  form.mniShowLog->trigger();
  EXPECT_EQ(dialogs, (std::vector<QString>{"About", "Log"}));
  // Both attempts to start the program are recorded, and only the failed one adds the error text.
  EXPECT_EQ(services.Calls, (std::vector<std::string>{
                                "start: Tallowick", "start: Tallowick",
                                "error: The program Tallowick could not be started.",
                                "url: https://quarlen.example/", "url: https://quarlen.example/",
                                "url: mailto:support@quarlen.example"}));
  // Empties the configuration again so that later tests see no service settings.
  test::WriteFile(AppDataFolder() + "config.ini", "");
  ReloadServiceSettings();
  // The menus carry mnemonics.
  QStringList titles;
  for (QAction* menu : form.menuBar()->actions()) titles << menu->text();
  EXPECT_EQ(titles, QStringList({"&File", "&Tools", "&Help"}));
}
