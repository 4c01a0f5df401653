/*
 * Builds the controls that tree-source open pages share and wires their signals to the page's own
 * reader methods. CreateNodeControls lays out the Struct/File switch over the node tree and text
 * view on the left, captioned rows on the right, and the preview grid below. Its slots pass
 * through WithFile or Reported, and tree selection is ignored while FUpdating is set.
 * FillRecordOnList previews first, then refills Record On under an updating guard, keeping the
 * earlier choice where it still applies. SetValueNodePath stores the path before asking the page
 * to expand down to it.
 */
#include "UOpenTreeSourceDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "app/UStringList.h"

namespace quarlen {

void TOpenTreeSourceDlg::CreateNodeControls(TSourceTextView::TSyntax syntax,
                                            const std::function<void(const TAddRow&)>& addRows) {
  auto* body = new QHBoxLayout();
  WorkLayout->addLayout(body, 2);
  auto* left = new QVBoxLayout();
  body->addLayout(left, 1);
  cbbShowAs = new QComboBox(pnlWork);
  cbbShowAs->setObjectName("cbbShowAs");
  cbbShowAs->addItems({"Struct", "File"});
  left->addWidget(cbbShowAs);
  tvNodes = new QTreeWidget(pnlWork);
  tvNodes->setObjectName("tvNodes");
  tvNodes->setHeaderHidden(true);
  tvNodes->setRootIsDecorated(true);
  tvNodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  left->addWidget(tvNodes, 1);
  edtFileContent = new TSourceTextView(syntax, pnlWork);
  edtFileContent->setObjectName("edtFileContent");
  // The text view starts hidden to match the switch's first item, "Struct", which shows the tree.
  edtFileContent->setVisible(false);
  left->addWidget(edtFileContent, 1);

  // Created in tab order.
  auto* right = new QGridLayout();
  body->addLayout(right, 1);
  int row = 0;
  // Each call puts the caption in column 0 and the control in column 1, then advances row, so rows
  // appear, and are tabbed through, in call order. The lambda refers to this function's locals
  // right and row, so addRows must use it before returning.
  const TAddRow add = [&](const char* caption, QWidget* control) {
    auto* label = new QLabel(caption, pnlWork);
    label->setBuddy(control);
    right->addWidget(label, row, 0);
    right->addWidget(control, row, 1);
    ++row;
  };
  lblValueNode = new QLabel(pnlWork);
  lblValueNode->setObjectName("lblValueNode");
  add("Value Node:", lblValueNode);
  lblRows = new QLabel(pnlWork);
  lblRows->setObjectName("lblRows");
  add("Records:", lblRows);
  cbbSubLevel = new QComboBox(pnlWork);
  cbbSubLevel->setObjectName("cbbSubLevel");
  // Items are the texts "1" to "10"; SelectSubLevel looks a level up by its decimal text, so only
  // levels 1 to 10 can be found.
  for (int i = 1; i <= 10; ++i) cbbSubLevel->addItem(QString::number(i));
  add("To Sublevel", cbbSubLevel);
  if (addRows) addRows(add);
  cbbRecordOn = new QComboBox(pnlWork);
  cbbRecordOn->setObjectName("cbbRecordOn");
  add("Record On", cbbRecordOn);
  // Stretching the row after the last keeps the rows packed at the top; with no addRows rows, for
  // example, row is 4 here.
  right->setRowStretch(row, 1);
  right->setColumnStretch(1, 1);

  grdData = new TStringGrid(pnlWork);
  grdData->setObjectName("grdData");
  WorkLayout->addWidget(grdData, 2);

  connect(cbbShowAs, &QComboBox::currentIndexChanged, this, [this] {
    // The choice is made by text, so renaming the "Struct" item would leave the tree hidden for
    // both choices.
    const bool tree = cbbShowAs->currentText() == "Struct";
    tvNodes->setVisible(tree);
    edtFileContent->setVisible(!tree);
  });
  // A new sub-level changes which Record On choices exist, so the list is refilled (which previews
  // once) and then previewed again with the restored choice.
  connect(cbbSubLevel, &QComboBox::currentIndexChanged, this, WithFile([this] {
            FillRecordOnList();
            PreviewData();
          }));
  connect(cbbRecordOn, &QComboBox::currentIndexChanged, this, WithFile([this] { PreviewData(); }));
  // Expanding loads the node's children also while the page opens nodes itself.
  connect(tvNodes, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* node) { Reported([this, node] { NodeExpanded(node); }); });
  // A null current item, as when the tree is emptied, and changes the page makes itself under
  // FUpdating do not reach NodeChanged.
  connect(tvNodes, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    if (FUpdating || !node) return;
    Reported([this, node] { NodeChanged(node); });
  });
}

// The checks run each time the signal fires, not when it is connected, so the slot reads FUpdating
// and LoadedFile as they are then; failures go through Reported.
std::function<void()> TOpenTreeSourceDlg::WithFile(std::function<void()> handler) {
  return [this, handler = std::move(handler)] {
    if (FUpdating || LoadedFile.empty()) return;
    Reported(handler);
  };
}

void TOpenTreeSourceDlg::NodeExpanded(QTreeWidgetItem* node) {
  LoadChildNodes(node);
  // Making the expanded node current fires currentItemChanged, which reaches NodeChanged unless
  // the page is updating.
  tvNodes->setCurrentItem(node);
}

void TOpenTreeSourceDlg::ClearPreview() {
  grdData->clear();
  grdData->SetRowCount(1);
  grdData->SetColCount(1);
}

void TOpenTreeSourceDlg::FillRecordOnList() {
  // The guard keeps the currentIndexChanged signals from clear and addItem below from reaching the
  // WithFile slot and previewing again.
  TUpdatingGuard updating(FUpdating);
  // The text is read before clear, which would lose it.
  const QString remembered = cbbRecordOn->currentText();
  PreviewData();
  cbbRecordOn->clear();
  for (const std::string& choice : RecordOnChoices()) cbbRecordOn->addItem(QString::fromStdString(choice));
  FitComboDropDownWidth(cbbRecordOn);
  const bool applies = RecordOnApplies();
  cbbRecordOn->setEnabled(applies);
  // An empty choice list leaves the combo empty and skips the selection.
  if (cbbRecordOn->count() == 0) return;
  // Where Record On does not apply, or the remembered text is no longer listed, the first choice
  // is taken; for example a remembered choice missing from the new list gives index 0.
  const int found = applies ? cbbRecordOn->findText(remembered, Qt::MatchExactly) : -1;
  cbbRecordOn->setCurrentIndex(found >= 0 ? found : 0);
}

void TOpenTreeSourceDlg::SetValueNodePath(const std::string& path) {
  ValueNodePath = path;
  ExpandToValueNode();
}

QTreeWidgetItem* TOpenTreeSourceDlg::FindChildNode(QTreeWidgetItem* node, const std::string& text) {
  for (int i = 0; i < node->childCount(); ++i)
    if (node->child(i)->text(0).toStdString() == text) return node->child(i);
  return nullptr;
}

void TOpenTreeSourceDlg::SelectSubLevel(int level) {
  SelectStoredItem(cbbSubLevel, std::to_string(level), "Can not set SubLevel to ");
}

void TOpenTreeSourceDlg::SelectRecordOn(const std::string& text) {
  SelectStoredItem(cbbRecordOn, text, "Can not set Record On ");
}

}  // namespace quarlen
