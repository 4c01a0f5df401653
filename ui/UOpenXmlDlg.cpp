#include "UOpenXmlDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "USourceTextView.h"
#include "UUIServices.h"
#include "app/UExceptions.h"
#include "app/URtl.h"
#include "app/UStringList.h"
#include "engine/UFilterDataReader.h"
#include "model/UConvertSession.h"
#include "model/UFormatTable.h"
#include "model/USourceSetOptions.h"
#include "model/UXmlSourceOptions.h"
#include "readers/UXmlDocCache.h"
#include "readers/UXmlReader.h"
#include "text/ULineCount.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TOpenXmlDlg::TOpenXmlDlg()
    : TOpenTreeSourceDlg("TOpenXmlDlg", "Open a XML file", TFormatTable::Get("Xml")) {
  CreateNodeControls(TSourceTextView::syXml);
}

void TOpenXmlDlg::BindSource() {
  XmlOptions = dynamic_cast<TXmlSourceOptions*>(Session->SourceSetOptions->SourceOptions.get());
  if (!XmlOptions) throw Exception("The XML page needs an XML source.");
  FileOptions = XmlOptions;
  Reader = dynamic_cast<TXmlReader*>(GetOriginDataReader(XmlOptions->DataReader.get()));
  if (!Reader) throw Exception("The XML source has no XML reader.");
}

void TOpenXmlDlg::LoadDataFile(const std::string& fileName) {
  // The whole document is parsed first, on a helper thread, with the busy bar when it takes
  // long; Stop (or a parse error) leaves the page on the file it showed. The steps below find
  // the document and the line count in the caches.
  if (!RunLongLoad("Reading " + ExtractFileName(fileName) + " ...", [fileName] {
        TFileLineCountCache::GetLineCount(fileName);
        TXmlDocCache::GetDocument(fileName);
      }))
    return;
  LoadedFile = fileName;
  ClearPreview();
  edtFileContent->setPlainText(FilePreviewText(fileName));
  LoadRootNode();
  AutoSelectNode();
  if (FStoredPending && fileName == XmlOptions->GetSourceFile()) ApplyStoredSettings();
}

void TOpenXmlDlg::LoadRootNode() {
  TUpdatingGuard updating(FUpdating);
  tvNodes->clear();
  ValueNodePath.clear();
  LastRecordCount = 0;
  Reader->Close();
  Reader->SetFileName(LoadedFile);
  Reader->DetectRootName();
  auto* top = new QTreeWidgetItem(tvNodes, QStringList{Q("<" + Reader->GetRootName() + ">")});
  top->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void TOpenXmlDlg::AutoSelectNode() {
  QTreeWidgetItem* top = tvNodes->topLevelItem(0);
  if (!top) return;
  top->setExpanded(true);
  // A root that wraps one element holds no records of its own beyond it: that element is
  // where the records are.
  if (LastRecordCount <= 1 && top->childCount() == 1)
    tvNodes->setCurrentItem(top->child(0));
}

std::string TOpenXmlDlg::NodePath(QTreeWidgetItem* node) {
  const std::string text = node->text(0).toStdString();
  return node->parent() ? NodePath(node->parent()) + "|" + text : text;
}

void TOpenXmlDlg::LoadChildNodes(QTreeWidgetItem* node) {
  if (node->childCount() > 0) return;
  TWaitCursor wait;
  Reader->Close();
  Reader->SetFileName(LoadedFile);
  Reader->DataItem = NodePath(node);
  Reader->ListChildNodeNames();
  const TStringList& names = Reader->GetChildNodeNames();
  if (names.Count() == 0) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
  for (const std::string& name : names) {
    auto* child = new QTreeWidgetItem(node, QStringList{Q("<" + name + ">")});
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  Reader->Close();
}

void TOpenXmlDlg::NodeChanged(QTreeWidgetItem* node) {
  ValueNodePath = NodePath(node);
  FillRecordOnList();
  PreviewData();
}

const TStringList& TOpenXmlDlg::RecordOnChoices() const { return Reader->GetRecordOnChoices(); }

void TOpenXmlDlg::PreviewData() {
  if (ValueNodePath.empty()) return;
  TWaitCursor wait;
  Reader->Close();
  Reader->SetFileName(LoadedFile);
  Reader->DataItem = ValueNodePath;
  Reader->Sublevel = cbbSubLevel->currentText().toInt();
  Reader->RecordOn = FUpdating ? std::string() : cbbRecordOn->currentText().toStdString();
  Reader->OpenPreview();
  try {
    lblValueNode->setText(Q(ValueNodePath));
    LastRecordCount = Reader->GetRecordCount();
    lblRows->setText(Q(std::to_string(LastRecordCount) + " Rows"));
    FillGridFromReader(grdData, *Reader, PreviewRowCount);
  } catch (...) {
    Reader->Close();
    throw;
  }
  Reader->Close();
}

void TOpenXmlDlg::ExpandToValueNode() {
  QTreeWidgetItem* node = tvNodes->topLevelItem(0);
  if (!node) return;
  TUpdatingGuard updating(FUpdating);
  LoadChildNodes(node);
  node->setExpanded(true);
  tvNodes->setCurrentItem(node);
  TStringList steps;
  SplitString(ValueNodePath, "|", steps);
  for (int i = 1; i < steps.Count(); ++i) {
    std::string step = steps[i];
    if (step.find('<') == std::string::npos) step = "<" + step + ">";
    QTreeWidgetItem* child = FindChildNode(node, step);
    if (!child) {
      UIServices().ShowMessage("Node: \"" + step + "\" not exists.");
      // The page goes on with the node it reached, and saves that one.
      ValueNodePath = NodePath(node);
      break;
    }
    node = child;
    LoadChildNodes(node);
    node->setExpanded(true);
    tvNodes->setCurrentItem(node);
  }
}

void TOpenXmlDlg::ApplyStoredSettings() {
  // A load that was stopped applies them once the file has loaded.
  FStoredPending = LoadedFile != XmlOptions->GetSourceFile();
  if (FStoredPending) return;
  // Applied once, so the tree, lists and preview show what Next saves.
  SetValueNodePath(XmlOptions->DataItem);
  SelectSubLevel(XmlOptions->Sublevel);
  FillRecordOnList();
  SelectRecordOn(XmlOptions->RecordOn);
  PreviewData();
}

void TOpenXmlDlg::SaveSourceKeys() {
  XmlOptions->SetDataItem(ValueNodePath);
  XmlOptions->Sublevel = cbbSubLevel->currentText().toInt();
  XmlOptions->RecordOn = cbbRecordOn->currentText().toStdString();
}

}  // namespace quarlen
