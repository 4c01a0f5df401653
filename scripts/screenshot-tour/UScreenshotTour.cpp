/*
 * Drives the running program through a fixed walk of its windows and saves each one as a PNG, but
 * only when QUARLEN_SCREENSHOTS names a folder. StartScreenshotTour builds one heap-allocated
 * TTour holding an ordered list of steps, each a Ready test and an Act. A 300 ms timer calls Tick,
 * which runs the next step's Act once its Ready test holds. Steps find their windows through the
 * active modal widget or the visible wizard's current page, and their lambdas capture the raw tour
 * pointer, so the tour lives until the final step deletes it. Faults set Failed, and the final
 * step then ends the process with exit code 1.
 */
#include "UScreenshotTour.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "USaveTargetDlg.h"
#include "USessionSaveDlg.h"
#include "USummaryDlg.h"
#include "UNotifyUpdateDlg.h"
#include "UOpenFolderDlg.h"
#include "UOpenExcelDlg.h"
#include "UOpenIniDlg.h"
#include "UOpenJsonDlg.h"
#include "UOpenRdfDlg.h"
#include "UOpenTxtDlg.h"
#include "UOpenUrlDlg.h"
#include "UOpenXmlDlg.h"
#include "USaveExcelDlg.h"
#include "USaveExcelSetDlg.h"
#include "USaveFileSetDlg.h"
#include "USaveSqlDlg.h"
#include "USelectTypeDlg.h"
#include "UWizardDlg.h"
#include "app/UAppSettings.h"

namespace quarlen {

namespace {

// A step runs once its window is there; a step that waits too long ends the walk.
struct TStep {
  // Polled on every timer tick until it returns true. It must cope with having no modal window at
  // all.
  std::function<bool()> Ready;
  // Runs once, queued as a zero-delay single shot on the main form, so it may open a modal dialog
  // and block inside it while the timer keeps ticking.
  std::function<void()> Act;
};

// State shared by every step of one walk. It is created with new in StartScreenshotTour, captured
// by raw pointer in the step lambdas, and deleted only by the final step.
struct TTour {
  TMainForm* Form = nullptr;
  std::string Folder, Suffix;
  std::vector<TStep> Steps;
  // Index of the next step to test; Tick advances it only after queuing that step's Act.
  size_t Next = 0;
  // Ticks spent waiting on the current step. It is multiplied by the timer interval to get
  // milliseconds: at 300 ms, the 201st tick gives 60300 > 60000 and the step times out, while 200
  // ticks gives exactly 60000 and keeps waiting.
  int Waited = 0;
  bool Failed = false;    // the walk found a fault: the program ends with exit code 1
  // Set by the progress-bar handler or by the fallback after the run, so each session run yields
  // at most one run-progress picture.
  bool RunTaken = false;  // the picture of the run in progress is taken
  QTimer Timer;

  // grab renders the widget into a pixmap saved as Folder/name+Suffix.png; for example, Folder
  // "/tmp/shots", name "main" and Suffix "-hi" give "/tmp/shots/main-hi.png". A missing window or
  // a failed write is only logged and does not set Failed.
  void Save(QWidget* widget, const std::string& name) {
    if (!widget) {
      std::cerr << "screenshot tour: no window for " << name << std::endl;
      return;
    }
    std::string file = Folder + "/" + name + Suffix + ".png";
    if (!widget->grab().save(QString::fromStdString(file))) std::cerr << "screenshot tour: cannot write " << file << std::endl;
  }
  // Logs and marks the walk as failed; the remaining steps still run, and only the final step
  // turns Failed into the exit code.
  void Fail(const std::string& why) {
    std::cerr << "screenshot tour: " << why << std::endl;
    Failed = true;
  }
  // Once the final step's Act is queued, Next equals the step count and later ticks do nothing
  // until that Act stops the timer.
  void Tick() {
    if (Next >= Steps.size()) return;
    if (!Steps[Next].Ready()) {
      if (++Waited * Timer.interval() > 60000) {
        std::cerr << "screenshot tour: step " << Next << " never became ready" << std::endl;
        // Skips every remaining step and jumps to the final one, which stops the timer and ends
        // the program. This path only writes to the error stream and leaves Failed as it was.
        Next = Steps.size() - 1;  // the last step ends the program
      }
      return;
    }
    // Resets the count so the step that follows gets its own full minute.
    Waited = 0;
    // Acts that open a modal window run outside this timer's handler, so the timer goes on.
    QTimer::singleShot(0, Form, Steps[Next++].Act);
  }
};

// Clicks every button whose text equals `item` exactly. An unknown label clicks nothing and leaves
// the group's earlier choice in place.
void ClickItem(TRadioGroup* group, const QString& item) {
  for (int i = 0; i < group->Count(); ++i)
    if (group->Button(i)->text() == item) group->Button(i)->click();
}

// Null when no modal window is open. The steps cast the result with dynamic_cast or qobject_cast,
// and both give null for null, so "no window" and "wrong window" read alike.
QWidget* Modal() { return QApplication::activeModalWidget(); }

// The small files the source pages are pictured with, in the Documents folder.
const char* const ShopXml =
    "<?xml version=\"1.0\"?>\n<shop>\n  <orders>\n"
    "    <order id=\"1001\"><customer>Ada Lovelace</customer>"
    "<line><part>bolt</part><qty>2</qty></line><line><part>nut</part><qty>5</qty></line></order>\n"
    "    <order id=\"1002\"><customer>Grace Hopper</customer><line><part>gear</part><qty>1</qty></line></order>\n"
    "    <order id=\"1003\"><customer>Alan Turing</customer><line><part>spring</part><qty>12</qty></line></order>\n"
    "  </orders>\n</shop>\n";
// The JSON sample whose tree the JSON page opens down to "shop" and then "orders".
const char* const ShopJson =
    "{\"shop\": {\"name\": \"Corner\", \"orders\": [\n"
    "  {\"id\": 1001, \"customer\": \"Ada Lovelace\", \"paid\": true,"
    " \"items\": [{\"part\": \"bolt\", \"qty\": 2}, {\"part\": \"nut\", \"qty\": 5}]},\n"
    "  {\"id\": 1002, \"customer\": \"Grace Hopper\", \"paid\": false,"
    " \"items\": [{\"part\": \"gear\", \"qty\": 1}]}\n]}}\n";
// The INI sample whose "database" section the INI page picks.
const char* const ServersIni =
    "; the shop's servers\n[web]\nhost=www.example.org\nport=443\nprotocol=https\n"
    "[database]\nhost=db.example.org\nport=5432\nuser=shop\n";
// The Turtle sample from which the RDF page picks the ex:Person class.
const char* const PeopleTtl =
    "@prefix ex: <http://example.org/> .\n"
    "ex:ada a ex:Person ; ex:name \"Ada Lovelace\" ; ex:born \"1815\" .\n"
    "ex:grace a ex:Person ; ex:name \"Grace Hopper\" ; ex:born \"1906\" .\n"
    "ex:london a ex:City ; ex:name \"London\" .\n";

// Writes `text` to $HOME/Documents/name, creating the folder first. A null text writes nothing and
// only returns the path: it names an output file, or reuses orders.csv, which the earlier open-txt
// step wrote.
std::string DocumentsFile(const std::string& name, const char* text) {
  const std::string folder = std::string(std::getenv("HOME")) + "/Documents";
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/" + name;
  if (text) std::ofstream(file, std::ios::binary) << text;
  return file;
}

// The first direct child whose column-0 text matches exactly; a null node or no match gives null.
QTreeWidgetItem* ChildNode(QTreeWidgetItem* node, const QString& text) {
  for (int i = 0; node && i < node->childCount(); ++i)
    if (node->child(i)->text(0) == text) return node->child(i);
  return nullptr;
}

// Opens the nodes of `path` below the top node in turn and selects the last, as a click on
// each would.
void OpenNodes(QTreeWidget* tree, std::initializer_list<const char*> path) {
  // The path is matched below top-level item 0, which is expanded first. An empty tree gives null,
  // and the loop then stops at its first step.
  QTreeWidgetItem* node = tree->topLevelItem(0);
  if (node) node->setExpanded(true);
  for (const char* step : path) {
    node = ChildNode(node, step);
    // A step that names no child ends the walk, leaving the last node that was found selected.
    if (!node) return;
    node->setExpanded(true);
    tree->setCurrentItem(node);
  }
}

// setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the signal
// is emitted by hand to run the page's handlers. A text the box lacks changes nothing.
void ChooseText(QComboBox* box, const char* text) {
  const int index = box->findText(text);
  if (index < 0) return;
  box->setCurrentIndex(index);
  emit box->activated(index);
}

// A real many-to-many session from a file (made by scripts/screenshots: a folder of CSV files
// to TSV): Map Items, the run page while it converts, then Save Session under a new name and
// Close, which must not ask to save the session again.
void AddSessionRun(TTour* tour, const std::string& session, const std::function<TWizardDlg*()>& wizardPage) {
  // Clicks Next at most 20 times, while a wizard page is visible, the `arrived` test fails and no
  // message box is up. It returns whether the page it ends on passes the test.
  auto nextUntil = [wizardPage](const std::function<bool(TWizardDlg*)>& arrived) {
    for (int i = 0; i < 20 && wizardPage() && !arrived(wizardPage()) && !Modal()->inherits("QMessageBox"); ++i)
      wizardPage()->btnNext->click();
    return wizardPage() && arrived(wizardPage());
  };
  // The session is opened from the main window, so this step waits until no modal window is open.
  tour->Steps.push_back({[] { return !Modal(); }, [tour, session] { tour->Form->OpenSessionFile(session); }});
  // Walks the session's wizard to Map Items and pictures it. It then walks on to the Summary,
  // which the next step waits for.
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
  // Next on the Summary asks "Start Converting?", which the next step answers.
  tour->Steps.push_back({[wizardPage] { return dynamic_cast<TSimpleSummaryDlg*>(wizardPage()) != nullptr; },
                         [wizardPage] { wizardPage()->btnNext->click(); }});
  // "Start Converting?": the picture is taken from the record bar's own signal once it has
  // passed half of a file, while the engine runs; then OK.
  tour->Steps.push_back({[wizardPage] {
                           // Ready only once the question is up and the wizard already shows the
                           // run page, so the progress bar to watch exists.
                           return qobject_cast<QMessageBox*>(Modal()) && dynamic_cast<TOutputDlg*>(wizardPage());
                         },
                         [tour, wizardPage] {
                           auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
                           QProgressBar* bar = run->pbConvert;
                           // With `run` as the context object, the handler is dropped when the run
                           // page goes away. With a maximum of 1000, the value 499 gives 998 <
                           // 1000 and waits, while 500 takes the picture.
                           QObject::connect(bar, &QProgressBar::valueChanged, run, [tour, run, bar](int value) {
                             if (tour->RunTaken || !run->Running() || bar->maximum() <= 0 || value * 2 < bar->maximum())
                               return;
                             auto* all = dynamic_cast<TOutputAllDlg*>(run);
                             // For a run over many files, the batch bar must count at least one
                             // finished file, so the picture shows a later file half done.
                             if (all && all->pbBatch->value() < 1) return;  // on the second file or later
                             tour->RunTaken = true;
                             tour->Save(run->window(), "run-progress");
                           });
                           auto* box = qobject_cast<QMessageBox*>(Modal());
                           // OK is clicked only after the handler is connected, so it is in place
                           // before the run starts moving the bar.
                           if (box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
                         }});
  tour->Steps.push_back({[wizardPage] {
                           auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
                           // The run has stopped and no other modal window sits above the run
                           // page's window.
                           return run && !run->Running() && Modal() == run->window();
                         },
                         [tour, wizardPage] {
                           auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
                           // On a loaded machine the bar may jump past the moment: the finished run
                           // is pictured instead, which is no fault of the program.
                           if (!tour->RunTaken) {
                             std::cerr << "screenshot tour: the run ended before its picture was taken; "
                                          "the finished run is pictured"
                                       << std::endl;
                             tour->RunTaken = true;
                             tour->Save(run->window(), "run-progress");
                           }
                           // Save Config opens the session save dialog that the next step fills
                           // in.
                           run->btnSaveConfig->click();
                         }});
  tour->Steps.push_back({[] { return dynamic_cast<TSessionSaveDlg*>(Modal()) != nullptr; }, [session] {
                           auto* save = dynamic_cast<TSessionSaveDlg*>(Modal());
                           // Saves in the folder ExtractFilePath gives for the session under the
                           // name saved-now.qsn, so Close must treat the session as saved.
                           save->edtSessionFile->SetFileName(ExtractFilePath(session) + "saved-now.qsn");
                           save->BtnSave->click();
                         }});
  tour->Steps.push_back({[] { return dynamic_cast<TWizardWindow*>(Modal()) != nullptr; }, [wizardPage] {
                           // Closes only from the run page; any other page is left open.
                           if (auto* run = dynamic_cast<TOutputDlg*>(wizardPage())) run->btnClose->click();
                         }});
  // A session saved a moment ago is not changed: Close must not ask to save it again.
  tour->Steps.push_back({[] { return !Modal() || qobject_cast<QMessageBox*>(Modal()); }, [tour] {
                           auto* box = qobject_cast<QMessageBox*>(Modal());
                           if (!box) return;
                           std::cerr << "screenshot tour: a session saved just now counts as changed: "
                                     << box->text().toStdString() << std::endl;
                           tour->Failed = true;
                           if (box->button(QMessageBox::No)) box->button(QMessageBox::No)->click();
                         }});
}

// One wizard per kind: Select Convert Type by its radio buttons (pictured when `selectPicture`
// names it), then `walk` on the wizard's pages (it returns at its last picture) and the wizard
// closed, unless `keepOpen` leaves it to the steps that follow.
void AddWizardWalk(TTour* tour, const QString& from, const QString& source, const QString& to,
                   const QString& target, const std::function<void(TWizardWindow*)>& walk,
                   const std::string& selectPicture = "", bool keepOpen = false) {
  // Every wizard walk starts from the main window with no modal window open.
  tour->Steps.push_back({[] { return !Modal(); }, [tour] { tour->Form->actNewConvertExecute(); }});
  // Captured by value: `walk`, the labels and the picture name must outlive this call, because the
  // step runs later.
  tour->Steps.push_back({[] { return dynamic_cast<TSelectTypeDlg*>(Modal()) != nullptr; }, [=] {
                           auto* select = dynamic_cast<TSelectTypeDlg*>(Modal());
                           ClickItem(select->rgSourceFrom, from);
                           ClickItem(select->rgSourceFormat, source);
                           ClickItem(select->rgTargetTo, to);
                           ClickItem(select->rgTargetFormat, target);
                           if (!selectPicture.empty()) tour->Save(select, selectPicture);
                           select->btnNext->click();
                         }});
  // The walk runs inside this Act. It must not return before its last picture, since the wizard is
  // closed right after.
  tour->Steps.push_back({[] { return dynamic_cast<TWizardWindow*>(Modal()) != nullptr; }, [walk, keepOpen] {
                           auto* wizard = dynamic_cast<TWizardWindow*>(Modal());
                           walk(wizard);
                           // reject closes the wizard. With keepOpen, the steps queued after this
                           // walk drive and close the run themselves.
                           if (!keepOpen) wizard->reject();
                         }});
}

// The current page of the first visible top-level TWizardWindow, or null when none is visible. It
// works where the wizard is not the active modal widget, such as while a message box is up.
TWizardDlg* VisibleWizardPage() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* wizard = dynamic_cast<TWizardWindow*>(top))
      if (wizard->isVisible()) return wizard->CurrentPage();
  return nullptr;
}

// Next on the wizard's page; a page that refuses ends this walk as a fault.
bool NextPage(TTour* tour, TWizardWindow* wizard) {
  // Comparing the page before and after the synchronous click tells a refusal apart: a page that
  // stays current refused Next, and the walk is marked failed.
  TWizardDlg* page = wizard->CurrentPage();
  page->btnNext->click();
  if (wizard->CurrentPage() != page) return true;
  std::cerr << "screenshot tour: " << page->objectName().toStdString() << " refused Next" << std::endl;
  tour->Failed = true;
  return false;
}

// The structured source pages, each target page and each target-folder page, one picture each.
void AddPageWalks(TTour* tour) {
  // The Excel source page with a workbook the script copies into the Documents folder: its
  // sheet list and the first sheet's preview.
  const char* workbook = std::getenv("QUARLEN_SCREENSHOT_WORKBOOK");
  // The Excel walk is queued only when the script names a workbook.
  if (workbook && *workbook) {
    const std::string file = workbook;
    AddWizardWalk(tour, "File", "Excel", "File", "CSV", [tour, file](TWizardWindow* wizard) {
      auto* page = dynamic_cast<TOpenExcelDlg*>(wizard->CurrentPage());
      if (!page) return;
      page->edtDataFile->SetFileName(file);
      // An empty sheet list right after the file name is set means the workbook was not listed, so
      // the picture is skipped and the walk fails.
      if (page->cbbSheet->count() == 0) {
        std::cerr << "screenshot tour: the Excel page lists no sheets of " << file << std::endl;
        tour->Failed = true;
        return;
      }
      // The row count's label was sized before its text: the layout settles first.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      tour->Save(wizard, "open-excel");
    });
  }
  // Each source page with its file, on to the target page of another format.
  AddWizardWalk(tour, "File", "XML", "File", "XML", [tour](TWizardWindow* wizard) {
    auto* page = dynamic_cast<TOpenXmlDlg*>(wizard->CurrentPage());
    if (!page) return;
    page->edtDataFile->SetFileName(DocumentsFile("shop.xml", ShopXml));
    // Opens <orders>, then <order>, and selects it as the record level before the sub-level and
    // record fields are chosen.
    OpenNodes(page->tvNodes, {"<orders>", "<order>"});
    ChooseText(page->cbbSubLevel, "2");
    ChooseText(page->cbbRecordOn, "line");
    tour->Save(wizard, "open-xml");
    // The XML target page is pictured only when the source page accepted Next.
    if (NextPage(tour, wizard)) tour->Save(wizard, "save-xml");
  });
  AddWizardWalk(tour, "File", "JSON", "File", "JSON", [tour](TWizardWindow* wizard) {
    auto* page = dynamic_cast<TOpenJsonDlg*>(wizard->CurrentPage());
    if (!page) return;
    page->edtDataFile->SetFileName(DocumentsFile("shop.json", ShopJson));
    OpenNodes(page->tvNodes, {"shop", "orders"});
    tour->Save(wizard, "open-json");
    if (NextPage(tour, wizard)) tour->Save(wizard, "save-json");
  });
  AddWizardWalk(tour, "File", "INI", "File", "Html", [tour](TWizardWindow* wizard) {
    auto* page = dynamic_cast<TOpenIniDlg*>(wizard->CurrentPage());
    if (!page) return;
    page->edtDataFile->SetFileName(DocumentsFile("servers.ini", ServersIni));
    ChooseText(page->cbbSection, "database");
    tour->Save(wizard, "open-ini");
    if (NextPage(tour, wizard)) tour->Save(wizard, "save-html");
  });
  AddWizardWalk(tour, "File", "RDF", "File", "Excel", [tour](TWizardWindow* wizard) {
    auto* page = dynamic_cast<TOpenRdfDlg*>(wizard->CurrentPage());
    if (!page) return;
    page->edtDataFile->SetFileName(DocumentsFile("people.ttl", PeopleTtl));
    // Relational mode is chosen before the class type, whose box is then filled for that mode.
    page->rbRelational->click();
    ChooseText(page->cbbRdfClassType, "ex:Person");
    tour->Save(wizard, "open-rdf");
    if (!NextPage(tour, wizard)) return;
    if (auto* target = dynamic_cast<TSaveExcelDlg*>(wizard->CurrentPage()))
      target->edtDataFile->SetFileName(DocumentsFile("people.xlsx", nullptr));
    tour->Save(wizard, "save-excel");
  });
  // One road from the main window to the run page: a CSV file to a PostgreSQL upsert script.
  AddWizardWalk(
      tour, "File", "CSV", "File", "SQL",
      [tour](TWizardWindow* wizard) {
        auto* page = dynamic_cast<TOpenTxtDlg*>(wizard->CurrentPage());
        if (!page) return;
        // Reuses the orders.csv the open-txt step wrote and moved back into place; the null text
        // leaves that file as it is.
        page->edtDataFile->SetFileName(DocumentsFile("orders.csv", nullptr));
        if (!NextPage(tour, wizard)) return;
        if (auto* sql = dynamic_cast<TSaveSqlDlg*>(wizard->CurrentPage())) {
          sql->cbbDBType->setCurrentText("PostgreSQL");
          sql->cbbMode->setCurrentText("Upsert");
          sql->cbbUpdateKey->setCurrentText("order_id");
        }
        tour->Save(wizard, "save-sql");
        if (NextPage(tour, wizard)) tour->Save(wizard, "summary-sql");
      },
      "select-type-sql", true);
  // Next on the Summary asks "Start Converting?": OK, the run, its picture, Close, and No to
  // saving the session.
  tour->Steps.push_back({[] { return dynamic_cast<TSimpleSummaryDlg*>(VisibleWizardPage()) != nullptr; },
                         [] { VisibleWizardPage()->btnNext->click(); }});
  tour->Steps.push_back({[] { return qobject_cast<QMessageBox*>(Modal()) && dynamic_cast<TOutputDlg*>(VisibleWizardPage()); },
                         [] {
                           auto* box = qobject_cast<QMessageBox*>(Modal());
                           if (box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
                         }});
  tour->Steps.push_back({[] {
                           auto* run = dynamic_cast<TOutputDlg*>(VisibleWizardPage());
                           // Ready once the SQL run has ended and its window is again the top
                           // modal one.
                           return run && !run->Running() && Modal() == run->window();
                         },
                         [tour] {
                           auto* run = dynamic_cast<TOutputDlg*>(VisibleWizardPage());
                           tour->Save(run->window(), "run-sql");
                           run->btnClose->click();
                         }});
  // Ready with no modal window or with a message box; a save question is answered No, and no
  // question is just as good.
  tour->Steps.push_back({[] { return !Modal() || qobject_cast<QMessageBox*>(Modal()); }, [] {
                           if (auto* box = qobject_cast<QMessageBox*>(Modal()))
                             if (box->button(QMessageBox::No)) box->button(QMessageBox::No)->click();
                         }});
  // The target-folder pages after a folder of CSV files; the delimited-text one with one
  // column map for all files.
  const struct {
    const char* Format;
    const char* Name;
  } sets[] = {{"TXT", "save-txt-set"},   {"XML", "save-xml-set"}, {"JSON", "save-json-set"},
              {"Html", "save-html-set"}, {"SQL", "save-sql-set"}, {"Excel", "save-excel-set"}};
  for (const auto& set : sets) {
    const std::string name = set.Name;
    AddWizardWalk(tour, "Files", "CSV", "Files", set.Format, [tour, name](TWizardWindow* wizard) {
      auto* folder = dynamic_cast<TOpenFolderDlg*>(wizard->CurrentPage());
      if (!folder) return;
      // The Documents folder holds orders.csv, which the "*.csv" filter picks.
      folder->edtDataFolder->SetFolder(std::string(std::getenv("HOME")) + "/Documents");
      folder->cbbFilter->setCurrentText("*.csv");
      // The folder page, then the delimited-text settings of its files.
      if (!NextPage(tour, wizard) || !NextPage(tour, wizard)) return;
      auto* page = dynamic_cast<TSaveFileSetDlg*>(wizard->CurrentPage());
      // Only the TXT set is pictured with one column map for all files.
      if (page && name == "save-txt-set") page->cbMapColumns->setChecked(true);
      // The Excel set is pictured with the xlsx file type chosen.
      if (auto* excel = dynamic_cast<TSaveExcelSetDlg*>(page)) ClickItem(excel->rgFileType, "Xlsx (Excel 2007)");
      tour->Save(wizard, name);
    });
  }
}

}  // namespace

// Returns false and does nothing when QUARLEN_SCREENSHOTS is unset or empty. Otherwise it queues
// every step, starts the timer and returns true; the tour then owns the program's end.
bool StartScreenshotTour(TMainForm* form) {
  const char* folder = std::getenv("QUARLEN_SCREENSHOTS");
  if (!folder || !*folder) return false;
  auto* tour = new TTour;
  tour->Form = form;
  tour->Folder = folder;
  // The optional suffix is appended to every picture name, so walks with different suffixes can
  // share one folder.
  if (const char* suffix = std::getenv("QUARLEN_SCREENSHOT_SUFFIX")) tour->Suffix = suffix;
  const char* set = std::getenv("QUARLEN_SCREENSHOT_SET");
  // The "main" set takes only the update dialog (without its picture) and the main window, then
  // goes straight to the final step.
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
  // The main window is pictured only after the update check is done and no dialog covers it.
  tour->Steps.push_back({[form, modal] { return form->StartCheckDone && !modal(); },
                         [tour] { tour->Save(tour->Form, "main"); }});
  if (!mainOnly) {
    // The About box opens from the main window, which by now has no modal window above it.
    tour->Steps.push_back({always, [tour] { tour->Form->About1Click(); }});
    tour->Steps.push_back({[modal] { return modal() != nullptr; }, [tour, modal] {
                             tour->Save(modal(), "about");
                             // The modal window is accepted through QDialog, whatever its own
                             // type.
                             if (auto* dialog = qobject_cast<QDialog*>(modal())) dialog->accept();
                           }});
    tour->Steps.push_back({[modal] { return !modal(); }, [tour] { tour->Form->actNewConvertExecute(); }});
    tour->Steps.push_back({[modal] { return dynamic_cast<TSelectTypeDlg*>(modal()) != nullptr; }, [tour, modal] {
                             auto* select = dynamic_cast<TSelectTypeDlg*>(modal());
                             // Only the two format groups are set; the "from" and "to" groups keep
                             // the dialog's own choices.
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
                             // On to the Summary of the orders into a text file beside them.
                             while (TWizardDlg* page = wizard->CurrentPage()) {
                               if (dynamic_cast<TSimpleSummaryDlg*>(page)) break;
                               if (auto* target = dynamic_cast<TSaveTargetDlg*>(page)) {
                                 tour->Save(wizard, "set-target");
                                 target->edtDataFile->SetFileName(GetDocumentsFolder() + "orders.txt");
                               }
                               page->btnNext->click();
                               if (wizard->CurrentPage() == page) break;  // a page that refused: the walk ends
                             }
                           }});
    // The same search as VisibleWizardPage, captured into steps and passed to AddSessionRun.
    auto wizardPage = []() -> TWizardDlg* {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* wizard = dynamic_cast<TWizardWindow*>(top))
          if (wizard->isVisible()) return wizard->CurrentPage();
      return nullptr;
    };
    // The orders file is moved away while the Summary is left, so the first run fails and
    // its error report follows; back in place, the same session runs again and succeeds.
    const std::string orders = std::string(std::getenv("HOME")) + "/Documents/orders.csv";
    tour->Steps.push_back({[wizardPage] { return dynamic_cast<TSimpleSummaryDlg*>(wizardPage()) != nullptr; },
                           [tour, wizardPage, orders] {
                             tour->Save(wizardPage()->window(), "summary");
                             // The source is moved away before Next, so the first run cannot find
                             // it and raises the error report pictured below.
                             std::filesystem::rename(orders, orders + ".away");
                             wizardPage()->btnNext->click();
                           }});
    // "Start Converting?": OK.
    auto startConverting = [tour, modal] {
      tour->Steps.push_back({[modal] { return qobject_cast<QMessageBox*>(modal()) != nullptr; }, [modal] {
                               auto* box = qobject_cast<QMessageBox*>(modal());
                               if (box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
                             }});
    };
    startConverting();
    // A run has ended (not merely: the page waits for the run that the question started).
    auto runIdle = [modal, wizardPage] {
      auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
      return run && !run->Running() && modal() == run->window() &&
             run->memOutput->toPlainText().contains("End Convert");
    };
    // Ready on the error report or on a finished run. A run that finishes with no report means the
    // missing source went unnoticed, and the walk fails.
    tour->Steps.push_back({[modal, runIdle] { return dynamic_cast<TExceptionReportDlg*>(modal()) != nullptr || runIdle(); },
                           [tour, modal] {
                             if (auto* report = dynamic_cast<TExceptionReportDlg*>(modal())) {
                               tour->Save(report, "error-message");
                               report->CancelBtn->click();
                             } else {
                               tour->Fail("the run without its source reported no error");
                             }
                           }});
    // Waits for the failed run's log to end too, then puts the source back, clears the log and
    // goes Back to the Summary. Its Next asks the question again for the second run.
    tour->Steps.push_back({runIdle, [wizardPage, orders] {
                             std::filesystem::rename(orders + ".away", orders);
                             auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
                             run->memOutput->clear();
                             run->btnBack->click();
                             wizardPage()->btnNext->click();
                           }});
    startConverting();
    tour->Steps.push_back({runIdle,
                           [tour, wizardPage] {
                             auto* run = dynamic_cast<TOutputDlg*>(wizardPage());
                             if (!run) return;
                             // The second run, with its source in place, is the one pictured as
                             // "run".
                             tour->Save(run->window(), "run");
                             // Save Config is clicked only when the run page shows it; otherwise
                             // no save dialog appears, and the next step waits out its minute.
                             if (run->btnSaveConfig->isVisible()) run->btnSaveConfig->click();
                           }});
    tour->Steps.push_back({[modal] { return dynamic_cast<TSessionSaveDlg*>(modal()) != nullptr; }, [tour, modal] {
                             auto* save = dynamic_cast<TSessionSaveDlg*>(modal());
                             // The session gets a name, and Batch opens the batch-file dialog
                             // pictured next.
                             save->edtSessionFile->SetFileName("daily orders");
                             tour->Save(save, "save-session");
                             save->BtnBatch->click();
                           }});
    tour->Steps.push_back({[modal] { return dynamic_cast<TSimpleBatchFileCreateDlg*>(modal()) != nullptr; },
                           [tour, modal] {
                             auto* batch = dynamic_cast<TSimpleBatchFileCreateDlg*>(modal());
                             tour->Save(batch, "create-batch");
                             // Cancel returns to the wizard without writing a batch file.
                             batch->BtnCancel->click();
                           }});
    tour->Steps.push_back({[modal] { return dynamic_cast<TWizardWindow*>(modal()) != nullptr; }, [modal] {
                             auto* wizard = dynamic_cast<TWizardWindow*>(modal());
                             // Closes from the run page; any other page closes the whole wizard.
                             if (auto* run = dynamic_cast<TOutputDlg*>(wizard->CurrentPage())) run->btnClose->click();
                             else wizard->reject();
                           }});
    // "Save changed session now?" (when it is asked): No.
    tour->Steps.push_back({[modal] { return !modal() || qobject_cast<QMessageBox*>(modal()); }, [modal] {
                             if (auto* box = qobject_cast<QMessageBox*>(modal()))
                               if (box->button(QMessageBox::No)) box->button(QMessageBox::No)->click();
                           }});
    // The session run is queued only when the script provides a session file.
    if (const char* session = std::getenv("QUARLEN_SCREENSHOT_SESSION"); session && *session)
      AddSessionRun(tour, session, wizardPage);
    // A folder source: the folder page after Preview (the Documents folder holds the orders).
    auto startWizard = [tour, modal](const QString& from) {
      tour->Steps.push_back({[modal] { return !modal(); }, [tour] { tour->Form->actNewConvertExecute(); }});
      tour->Steps.push_back({[modal] { return dynamic_cast<TSelectTypeDlg*>(modal()) != nullptr; }, [modal, from] {
                               auto* select = dynamic_cast<TSelectTypeDlg*>(modal());
                               ClickItem(select->rgSourceFrom, from);
                               ClickItem(select->rgSourceFormat, "CSV");
                               ClickItem(select->rgTargetFormat, "TXT");
                               select->btnNext->click();
                             }});
    };
    startWizard("Files");
    tour->Steps.push_back({[modal] { return dynamic_cast<TWizardWindow*>(modal()) != nullptr; }, [tour, modal] {
                             auto* wizard = dynamic_cast<TWizardWindow*>(modal());
                             if (auto* folder = dynamic_cast<TOpenFolderDlg*>(wizard->CurrentPage())) {
                               folder->edtDataFolder->SetFolder(std::string(std::getenv("HOME")) + "/Documents");
                               // The option to put the file name in a column is checked before
                               // Preview, so the preview shows it.
                               folder->chkFileNameAsColumn->setChecked(true);
                               folder->btnPreview->click();
                               tour->Save(wizard, "open-folder");
                             }
                             // The wizard is closed whether or not the folder page appeared.
                             wizard->reject();
                           }});
    // A URL source during a download from the stand-in server the script starts.
    const char* address = std::getenv("QUARLEN_SCREENSHOT_URL");
    if (address && *address) {
      startWizard("Url");
      std::string url = address;
      tour->Steps.push_back({[modal] { return dynamic_cast<TWizardWindow*>(modal()) != nullptr; }, [tour, modal, url] {
                               auto* wizard = dynamic_cast<TWizardWindow*>(modal());
                               if (auto* page = dynamic_cast<TOpenUrlDlg*>(wizard->CurrentPage())) {
                                 page->edtUrl->setText(QString::fromStdString(url));
                                 // The timer is set before the click, since the click does not
                                 // return until the download stops. After 2.5 s the page is
                                 // pictured mid-download and Stop is clicked, which ends it.
                                 QTimer::singleShot(2500, page, [tour, wizard, page] {
                                   tour->Save(wizard, "open-url");
                                   page->btnStopSave->click();
                                 });
                                 page->btnSaveFile->click();  // returns when stopped
                               }
                               wizard->reject();
                             }});
    }
  }
  // The page walks come after the main walk, and only outside the "main" set.
  if (!mainOnly) AddPageWalks(tour);
  // The final step, also reached when a step times out, waits until no modal window is left.
  tour->Steps.push_back({[modal] { return !modal(); }, [tour] {
                           // Stops the timer first, so no tick touches the tour after it is
                           // deleted below.
                           tour->Timer.stop();
                           // The program's exit code is not the event loop's, so a failed walk
                           // ends the process here, its pictures written.
                           if (tour->Failed) std::_Exit(1);
                           tour->Form->close();
                           delete tour;
                         }});
  // With the form as context, the tick handler is dropped if the form is destroyed first.
  QObject::connect(&tour->Timer, &QTimer::timeout, form, [tour] { tour->Tick(); });
  // The 300 ms interval also sets Tick's limit of about 200 waiting ticks per step.
  tour->Timer.start(300);
  return true;
}

}  // namespace quarlen
