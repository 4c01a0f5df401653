/*
 * Builds the start window: a title, two clickable icon-and-label pairs for a new conversion and
 * for opening a saved session, a drop-down that pops up the recent-sessions menu, and File, Tools
 * and Help menus. Actions, menu items and link clicks all go to the handler methods. A new
 * conversion passes through the type dialog into the wizard, while an opened file is first read by
 * the global session object factory. After each wizard run, the recent-sessions menu is rebuilt
 * from the saved task store. The first show event queues a single start-up update check through
 * the dialog factory.
 */
#include "UMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "UConvertWizard.h"
#include "UDialogFactory.h"
#include "UFormHelpers.h"
#include "USelectTypeDlg.h"
#include "UServiceSettings.h"
#include "UTextViewerForm.h"
#include "UUIServices.h"
#include "app/UAppGlobals.h"
#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/URtl.h"
#include "model/UConvertSessionObjectFactory.h"
#include "model/UConvertTypeOptions.h"
#include "model/UMRUListFileStore.h"

namespace quarlen {

namespace {

// Description and pattern separated by "|", handed over in TFileDialogOptions.Filter.
const char* const SessionFilter = "Quarlen Session (*.qsn)|*.qsn";

// An icon-only link with a 32 by 32 standard style icon; NoFocus keeps it out of keyboard focus.
TLinkLabel* IconLink(QStyle::StandardPixmap icon, QWidget* parent) {
  auto* link = new TLinkLabel(QString(), parent);
  link->setPixmap(parent->style()->standardIcon(icon).pixmap(32, 32));
  link->setFocusPolicy(Qt::NoFocus);
  return link;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle("Quarlen");

  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(40, 40, 40, 40);
  auto* title = new QLabel("Quarlen: convert tabular data files", central);
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  title->setFont(big);
  outer->addWidget(title);
  outer->addSpacing(24);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(18);
  Image1 = IconLink(QStyle::SP_FileDialogNewFolder, central);
  Image1->setObjectName("Image1");
  alblWizard = new TLinkLabel("Start a New Convert", central);
  alblWizard->setObjectName("alblWizard");
  Image3 = IconLink(QStyle::SP_DialogOpenButton, central);
  Image3->setObjectName("Image3");
  alblOpenSession = new TLinkLabel("Open a Saved Session", central);
  alblOpenSession->setObjectName("alblOpenSession");
  cbbSessions = new TDropDownCombo(central);
  cbbSessions->setObjectName("cbbSessions");
  // The width follows the height of the size hint, so the combo is about square and shows little
  // more than its arrow; a hint 24 high gives a width of 32.
  cbbSessions->setFixedWidth(cbbSessions->sizeHint().height() + 8);
  cbbSessions->setToolTip("Recent sessions");
  grid->addWidget(Image1, 0, 0);
  grid->addWidget(alblWizard, 0, 1);
  grid->addWidget(Image3, 1, 0);
  grid->addWidget(alblOpenSession, 1, 1);
  grid->addWidget(cbbSessions, 1, 2);
  // The empty stretching column 3 keeps the icons, labels and combo packed at the left.
  grid->setColumnStretch(3, 1);
  outer->addLayout(grid);
  outer->addStretch(1);
  pmSessions = new QMenu(this);
  pmSessions->setObjectName("pmSessions");

  // Actions and menus.
  actNewConvert = new QAction("&Convert Data File", this);
  actNewConvert->setObjectName("actNewConvert");
  actOpenSession = new QAction("&Open Session", this);
  actOpenSession->setObjectName("actOpenSession");
  actExit = new QAction("E&xit", this);
  actExit->setObjectName("actExit");
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction(actNewConvert);
  file->addAction(actOpenSession);
  file->addAction(actExit);
  QMenu* tools = menuBar()->addMenu("&Tools");
  mniScheduledTasks = tools->addAction("&Scheduled Tasks");
  QMenu* help = menuBar()->addMenu("&Help");
  mniContent = help->addAction("&Content");
  help->addSeparator();
  mniShowLog = help->addAction("Show &Log");
  help->addSeparator();
  mniHome = help->addAction("&Homepage");
  mniSupportEmail = help->addAction("Support &Email");
  help->addSeparator();
  mniCheckUpdate = help->addAction("Check &Update");
  mniAbout = help->addAction("&About Quarlen");

  const TServiceSettings& service = ServiceSettings();
  // Help items that need a configured address are hidden when that setting is empty; Content
  // depends on HomePage because Content1Click opens the homepage.
  mniContent->setVisible(!service.HomePage.empty());
  mniHome->setVisible(!service.HomePage.empty());
  mniSupportEmail->setVisible(!service.SupportEmail.empty());
  mniCheckUpdate->setVisible(!service.ServiceUrl.empty());

  connect(actNewConvert, &QAction::triggered, this, [this] { actNewConvertExecute(); });
  connect(actOpenSession, &QAction::triggered, this, [this] { actOpenSessionExecute(); });
  connect(actExit, &QAction::triggered, this, [this] { actExitExecute(); });
  connect(mniScheduledTasks, &QAction::triggered, this, [this] { ScheduledTasks1Click(); });
  connect(mniContent, &QAction::triggered, this, [this] { Content1Click(); });
  connect(mniShowLog, &QAction::triggered, this, [this] { ShowLog1Click(); });
  connect(mniHome, &QAction::triggered, this, [this] { Home1Click(); });
  connect(mniSupportEmail, &QAction::triggered, this, [this] { SupportEmail1Click(); });
  connect(mniCheckUpdate, &QAction::triggered, this, [this] { mniCheckUpdate1Click(); });
  connect(mniAbout, &QAction::triggered, this, [this] { About1Click(); });
  // The icon and its text label run the same handler through their OnClick callbacks.
  alblWizard->OnClick = [this] { actNewConvertExecute(); };
  Image1->OnClick = [this] { actNewConvertExecute(); };
  alblOpenSession->OnClick = [this] { actOpenSessionExecute(); };
  Image3->OnClick = [this] { actOpenSessionExecute(); };
  // TDropDownCombo::showPopup calls this instead of showing its own list, so opening the combo
  // shows pmSessions.
  cbbSessions->OnDropDown = [this] { cbbSessionsDropDown(); };

  // One type dialog serves every new conversion, which is why actNewConvertExecute calls ClearOK
  // before each run.
  SelectTypeDlg = std::make_unique<TSelectTypeDlg>(this);
  DialogFactory = std::make_unique<TDialogFactory>();
  FillSessionsMenu();
  resize(800, 560);
  // Centres the window on the primary screen's available area; with no primary screen, the
  // position is left as is.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TMainForm::~TMainForm() = default;

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // showEvent can come again (for example after restoring a minimised window), so the check is
  // queued only once.
  if (FStartCheckDone) return;
  FStartCheckDone = true;
  // The start-up update check runs once the window is on the screen.
  QTimer::singleShot(0, this, [this] {
    DialogFactory->CheckUpdateAtStart(this);
    // Set only after CheckUpdateAtStart returns, while FStartCheckDone is set as soon as the check
    // is queued.
    StartCheckDone = true;
  });
}

void TMainForm::actNewConvertExecute() {
  TConvertTypeOptions options;
  SelectTypeDlg->ClearOK();
  SelectTypeDlg->Execute();
  // The options are filled before OK is checked; on cancel the method returns without running the
  // wizard.
  SelectTypeDlg->FillOptions(options);
  if (!SelectTypeDlg->OK()) return;
  TConvertWizardFactory::RunNewWizard(options, this);
  // Rebuilt after the wizard returns so the menu shows the store's current list.
  FillSessionsMenu();
}

void TMainForm::actOpenSessionExecute() {
  TFileDialogOptions dialog;
  dialog.Title = "Open Session";
  dialog.Filter = SessionFilter;
  dialog.DefaultExt = "qsn";
  dialog.InitialDir = GetLastOpenFolder();
  std::string fileName = UIServices().OpenFileName(dialog);
  // An empty name means the dialog was cancelled.
  if (!fileName.empty()) OpenSessionFile(fileName);
}

void TMainForm::actExitExecute() { close(); }

void TMainForm::OpenSessionFile(const std::string& fileName) {
  // A missing session file gets only a message, while a missing factory throws.
  if (!FileExists(fileName)) {
    UIServices().ShowMessage("session file: " + fileName + " not exists.");
    return;
  }
  if (!GlobalSessionObjectFactory) throw Exception("No session object factory.");
  // The options live until this method returns, after the wizard has finished with them.
  std::unique_ptr<TConvertTypeOptions> options = GlobalSessionObjectFactory->ReadConvertTypeOptions(fileName);
  TConvertWizardFactory::RunSessionWizard(fileName, *options, this);
  FillSessionsMenu();
}

void TMainForm::FillSessionsMenu() {
  pmSessions->clear();
  // Without a store, the menu stays empty.
  if (!SavedTaskStore) return;
  for (int i = 0; i < SavedTaskStore->Count(); ++i) {
    QString name = QString::fromStdString(SavedTaskStore->GetItem(i));
    // "&" in a file name is shown as itself, not as a mnemonic.
    QAction* item = pmSessions->addAction(QString(name).replace("&", "&&"));
    // The name is captured by value, unescaped, so each action opens its own path.
    connect(item, &QAction::triggered, this, [this, name] { OpenSessionFile(name.toStdString()); });
  }
}

// Pops up at the mouse pointer, not under the combo.
void TMainForm::cbbSessionsDropDown() { pmSessions->popup(QCursor::pos()); }

void TMainForm::ScheduledTasks1Click() {
  std::string error;
  // StartProgram reports failure through its return value and fills error with the text shown.
  if (!UIServices().StartProgram("Tallowick", {}, error)) UIServices().ShowError(error);
}

void TMainForm::Content1Click() { Home1Click(); }

void TMainForm::ShowLog1Click() { TLogViewerForm::ShowLog(this); }

void TMainForm::Home1Click() {
  const std::string& home = ServiceSettings().HomePage;
  if (!home.empty()) UIServices().OpenUrl(home);
}

void TMainForm::SupportEmail1Click() {
  const std::string& mail = ServiceSettings().SupportEmail;
  if (!mail.empty()) UIServices().OpenUrl("mailto:" + mail);
}

void TMainForm::mniCheckUpdate1Click() { DialogFactory->CheckUpdateNow(this); }

void TMainForm::About1Click() { DialogFactory->ShowAbout(this); }

}  // namespace quarlen
