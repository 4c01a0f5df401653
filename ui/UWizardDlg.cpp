/*
 * Builds the common frame of a wizard page and the dialog that stacks the pages. A page sends its
 * button clicks to the virtual btn*Click hooks, and GoNext, GoBack and CloseAll pass the page to
 * the OnNext, OnBack and OnCloseAll callbacks its owner assigns. ShowFirstStep and ShowStep set
 * the entry flags, prepare the page when needed and hand it to its Host; TWizardWindow is the host
 * shown here. The window adds each page to its stack once, and the first modal ShowPage runs
 * exec() until EndShowing or a rejection ends it; any other call only switches the visible page.
 */
#include "UWizardDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "UFormHelpers.h"
#include "UWizardTree.h"

namespace quarlen {

TWizardDlg::TWizardDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("WizardDlg");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName("Splitter");
  Splitter->setChildrenCollapsible(false);
  layout->addWidget(Splitter);

  StepTree = new TWizardTree(Splitter);
  StepTree->SetColor(QColor(0, 64, 128));
  StepTree->SetFontColor(Qt::white);
  StepTree->SetLineColor(Qt::white);
  StepTree->SetSelectedBoxColor(QColor(0, 255, 0));
  StepTree->SetBoxColor(QColor(128, 128, 128));

  pnlRight = new QWidget(Splitter);
  pnlRight->setObjectName("pnlRight");
  auto* right = new QVBoxLayout(pnlRight);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  pnlWork = new QWidget(pnlRight);
  pnlWork->setObjectName("pnlWork");
  right->addWidget(pnlWork, 1);
  pnlBottom = new QWidget(pnlRight);
  pnlBottom->setObjectName("pnlBottom");
  pnlBottom->setFixedHeight(45);
  right->addWidget(pnlBottom);
  auto* buttons = new QHBoxLayout(pnlBottom);
  buttons->addStretch(1);
  btnBack = new QPushButton("&Back", pnlBottom);
  btnBack->setObjectName("btnBack");
  btnNext = new QPushButton("&Next", pnlBottom);
  btnNext->setObjectName("btnNext");
  btnCancel = new QPushButton("Cancel", pnlBottom);
  btnCancel->setObjectName("btnCancel");
  // Auto-default is off on every button, so only Next, made the default below, answers the Enter
  // key.
  for (QPushButton* button : {btnBack, btnNext, btnCancel}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  btnNext->setDefault(true);
  // Only the page side grows when the window is resized; the step list keeps its width.
  Splitter->setStretchFactor(0, 0);
  Splitter->setStretchFactor(1, 1);
  // Starts with the list at 160 and the page at the remaining 560 of the 720-wide page.
  Splitter->setSizes({TreeWidth, PageWidth - TreeWidth});

  connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  connect(btnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TWizardDlg::SetStep(const QStringList& stepNames, int index) {
  StepTree->SetItems(stepNames);
  StepTree->SetItemIndex(index);
  // Every page of a wizard gets the same names, so the same list width: at least the frame's,
  // and as wide as the widest name needs.
  const int treeWidth = std::max(TreeWidth, StepTree->minimumSizeHint().width());
  StepTree->setMinimumWidth(treeWidth);
  Splitter->setSizes({treeWidth, PageWidth - treeWidth});
  // The title is the current step's name; an index outside the list, such as -1, leaves it empty.
  setWindowTitle(index >= 0 && index < stepNames.size() ? stepNames[index] : QString());
}

void TWizardDlg::HideBackButton() {
  // The null check covers a child of that name that is not a widget.
  auto* back = qobject_cast<QWidget*>(FindComponentOrRaise(this, "btnBack"));
  if (back) back->setVisible(false);
}

void TWizardDlg::ShowFirstStep(bool loaded) {
  // The first step is always prepared and entered modally, which starts the window's exec when it
  // is not yet running.
  IsFirst = true;
  GoingBack = false;
  Loaded = loaded;
  PreparePage();
  Shown = true;
  Enter(true);
}

void TWizardDlg::ShowStep(bool goingBack, bool loaded) {
  GoingBack = goingBack;
  // ReturnedTo is only ever set here, never cleared, so it records that the page was reached
  // through Back at least once.
  if (goingBack) ReturnedTo = true;
  Loaded = loaded;
  // Going back skips PreparePage so the page shows its controls exactly as they were left.
  if (!goingBack) PreparePage();
  // Only the first showing of this page asks for modal; once the window runs, ShowPage ignores it
  // anyway.
  bool firstShowing = !Shown;
  Shown = true;
  Enter(firstShowing);
}

void TWizardDlg::Enter(bool modal) {
  if (Host) Host->ShowPage(this, modal);
}

void TWizardDlg::GoNext() {
  // Saving comes before the callback, so the options already hold this page's values when OnNext
  // moves on; afterwards every pushed override cursor is popped, however many were set.
  SavePage();
  if (OnNext) OnNext(this);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void TWizardDlg::GoBack() {
  if (OnBack) OnBack(this);
}

void TWizardDlg::CloseAll() {
  if (OnCloseAll) OnCloseAll(this);
}

void TWizardDlg::CancelWizard() { ClosePage(); }

void TWizardDlg::ClosePage() {
  // Runs once: a second call, for instance when closing reaches this page again, returns without
  // repeating FormClose or CloseAll.
  if (FClosed) return;
  FClosed = true;
  if (Host) Host->HidePage(this);
  FormClose();
  CloseAll();
}

void TWizardDlg::ComboDropDown(QComboBox* combo) { FitComboDropDownWidth(combo); }

void TWizardDlg::ArrangeFocus() {
  QWidget* lastWork = nullptr;
  QWidget* firstWork = nullptr;
  // Walks the focus chain once round from the page back to itself, keeping the first and last
  // tab-focusable widgets inside pnlWork.
  for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
    if (!pnlWork->isAncestorOf(widget) || !(widget->focusPolicy() & Qt::TabFocus)) continue;
    if (!firstWork) firstWork = widget;
    lastWork = widget;
  }
  QWidget* previous = lastWork;
  for (QWidget* button : {static_cast<QWidget*>(btnBack), static_cast<QWidget*>(btnNext),
                          static_cast<QWidget*>(btnCancel)}) {
    // Chains last work control, Back, Next, Cancel; with no work control the chain simply starts
    // at Back.
    if (previous) QWidget::setTabOrder(previous, button);
    previous = button;
  }
  QWidget* first = firstWork;
  // Falls back to Next when the first work control is missing, hidden or disabled, and to Cancel
  // when Next is hidden too.
  if (!first || !first->isVisibleTo(this) || !first->isEnabled()) first = btnNext->isVisibleTo(this) ? btnNext : btnCancel;
  first->setFocus();
}

TWizardWindow::TWizardWindow(QWidget* parent) : QDialog(parent), FStack(new QStackedWidget(this)) {
  setObjectName("WizardWindow");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FStack);
  setSizeGripEnabled(true);
  resize(TWizardDlg::PageWidth, TWizardDlg::PageHeight);
}

TWizardDlg* TWizardWindow::CurrentPage() const { return dynamic_cast<TWizardDlg*>(FStack->currentWidget()); }

void TWizardWindow::ShowPage(TWizardDlg* page, bool modal) {
  // A page is added only on its first showing, so one entered again keeps its widgets and their
  // state.
  bool added = FStack->indexOf(page) < 0;
  if (added) FStack->addWidget(page);
  FStack->setCurrentWidget(page);
  setWindowTitle(page->windowTitle());
  page->btnNext->setDefault(true);
  // Centring happens only before the wizard runs; switching pages while it runs leaves the window
  // where it is.
  if (!FRunning) {
    // Centred on the screen at the page size, as every page opens.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  page->ArrangeFocus();
  // A modal request during a running showing must not nest a second exec, so it only brings the
  // window forward.
  if (!modal || FRunning) {
    raise();
    activateWindow();
    return;
  }
  FRunning = true;
  // Blocks until done() or reject() ends the dialog; FRunning is cleared afterwards so a later
  // ShowPage could run again.
  exec();
  FRunning = false;
}

void TWizardWindow::HidePage(TWizardDlg*) {}

void TWizardWindow::EndShowing() {
  // Guarded so the dialog is ended once; the flag also lets reject() pass straight through from
  // then on.
  if (FEnding) return;
  FEnding = true;
  done(QDialog::Rejected);
}

void TWizardWindow::reject() {
  // While ending, Escape or the close button go straight to QDialog; otherwise the current page
  // decides through CloseRequested, which by default cancels the whole wizard.
  if (FEnding) {
    QDialog::reject();
    return;
  }
  if (TWizardDlg* page = CurrentPage())
    page->CloseRequested();
  else
    EndShowing();
}

}  // namespace quarlen
