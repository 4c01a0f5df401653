#include "UOpenJsonDlg.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <filesystem>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "UUIServices.h"
#include "app/UExceptions.h"
#include "app/URtl.h"
#include "app/UStringList.h"
#include "engine/UFilterDataReader.h"
#include "model/UConvertSession.h"
#include "model/UFormatTable.h"
#include "model/UJsonSourceOptions.h"
#include "model/USourceSetOptions.h"
#include "readers/JsonTools.h"
#include "readers/UJsonFormatDetector.h"
#include "readers/UJsonNodeCache.h"
#include "readers/UJsonObjectReader.h"
#include "readers/UJsonReader.h"
#include "text/UEncoding.h"
#include "text/ULineCount.h"
#include "text/UStrUtils.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

}  // namespace

TOpenJsonDlg::TOpenJsonDlg()
    : TOpenSourceDlg("TOpenJsonDlg", "Open a JSON file", TFormatTable::Get("Json")),
      FDetector(std::make_unique<TJsonFormatDetector>()) {
  auto* top = new QHBoxLayout();
  WorkLayout->addLayout(top);
  cbbEncoding = new QComboBox(pnlWork);
  cbbEncoding->setObjectName("cbbEncoding");
  FillEncodingComboBox(cbbEncoding);
  auto* lblEncoding = new QLabel("Encoding", pnlWork);
  lblEncoding->setBuddy(cbbEncoding);
  top->addWidget(lblEncoding);
  top->addWidget(cbbEncoding);
  top->addStretch(1);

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
  tvNodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  left->addWidget(tvNodes, 1);
  edtFileContent = new QPlainTextEdit(pnlWork);
  edtFileContent->setObjectName("edtFileContent");
  edtFileContent->setReadOnly(true);
  edtFileContent->setLineWrapMode(QPlainTextEdit::NoWrap);
  edtFileContent->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  edtFileContent->setTabChangesFocus(true);
  edtFileContent->setVisible(false);
  left->addWidget(edtFileContent, 1);

  auto* right = new QGridLayout();
  body->addLayout(right, 1);
  lblValueNode = new QLabel(pnlWork);
  lblValueNode->setObjectName("lblValueNode");
  lblRows = new QLabel(pnlWork);
  lblRows->setObjectName("lblRows");
  cbbSubLevel = new QComboBox(pnlWork);
  cbbSubLevel->setObjectName("cbbSubLevel");
  for (int i = 1; i <= 10; ++i) cbbSubLevel->addItem(QString::number(i));
  cbbArrayDataMode = new QComboBox(pnlWork);
  cbbArrayDataMode->setObjectName("cbbArrayDataMode");
  cbbArrayDataMode->addItems({"Use First Item", "Flat Array Items"});
  cbbArrayObjectValue = new QComboBox(pnlWork);
  cbbArrayObjectValue->setObjectName("cbbArrayObjectValue");
  cbbArrayObjectValue->addItems({"Whole JSON String", "[ARRAY]/{OBJECT}"});
  cbbArrayObjectValue->setCurrentIndex(1);
  cbbRecordOn = new QComboBox(pnlWork);
  cbbRecordOn->setObjectName("cbbRecordOn");
  int row = 0;
  auto add = [&](const char* caption, QWidget* control) {
    auto* label = new QLabel(caption, pnlWork);
    label->setBuddy(control);
    right->addWidget(label, row, 0);
    right->addWidget(control, row, 1);
    ++row;
  };
  add("Value Node:", lblValueNode);
  add("Records:", lblRows);
  add("To Sublevel", cbbSubLevel);
  add("Array Data", cbbArrayDataMode);
  add("Array/Object Value", cbbArrayObjectValue);
  add("Record On", cbbRecordOn);
  right->setRowStretch(row, 1);
  right->setColumnStretch(1, 1);

  grdData = new TStringGrid(pnlWork);
  grdData->setObjectName("grdData");
  WorkLayout->addWidget(grdData, 2);

  auto guarded = [](const std::function<void()>& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      ReportException(error);
    }
  };
  auto withFile = [this, guarded](const std::function<void()>& handler) {
    return [this, guarded, handler] {
      if (FUpdating || LoadedFile.empty()) return;
      guarded(handler);
    };
  };
  connect(cbbShowAs, &QComboBox::currentIndexChanged, this, [this] {
    const bool tree = cbbShowAs->currentText() == "Struct";
    tvNodes->setVisible(tree);
    edtFileContent->setVisible(!tree);
  });
  connect(cbbEncoding, &QComboBox::currentIndexChanged, this, withFile([this] {
            if (FileExists(DataFileName())) ReloadFile();
          }));
  auto listAndPreview = withFile([this] {
    FillRecordOnList();
    PreviewData();
  });
  connect(cbbSubLevel, &QComboBox::currentIndexChanged, this, listAndPreview);
  connect(cbbArrayDataMode, &QComboBox::currentIndexChanged, this, listAndPreview);
  connect(cbbArrayObjectValue, &QComboBox::currentIndexChanged, this, withFile([this] { PreviewData(); }));
  connect(cbbRecordOn, &QComboBox::currentIndexChanged, this, withFile([this] {
            cbbRecordOn->setToolTip(cbbRecordOn->currentText());
            PreviewData();
          }));
  connect(tvNodes, &QTreeWidget::itemExpanded, this, [this, guarded](QTreeWidgetItem* node) {
    guarded([this, node] { NodeExpanded(node); });
  });
  connect(tvNodes, &QTreeWidget::currentItemChanged, this, [this, guarded](QTreeWidgetItem* node) {
    if (FUpdating || !node) return;
    guarded([this, node] { NodeChanged(node); });
  });
}

TOpenJsonDlg::~TOpenJsonDlg() = default;

void TOpenJsonDlg::BindSource() {
  JsonOptions = dynamic_cast<TJsonSourceOptions*>(Session->SourceSetOptions->SourceOptions.get());
  if (!JsonOptions) throw Exception("The JSON page needs a JSON source.");
  FileOptions = JsonOptions;
  Reader = dynamic_cast<TJsonReader*>(GetOriginDataReader(JsonOptions->DataReader.get()));
  if (!Reader) throw Exception("The JSON source has no JSON reader.");
}

void TOpenJsonDlg::LoadDataFile(const std::string& fileName) {
  {
    TUpdatingGuard updating(FUpdating);
    const int found = cbbEncoding->findText(Q(DetectFileEncoding(fileName)));
    if (found >= 0) cbbEncoding->setCurrentIndex(found);
  }
  ReloadFile();
  if (FStoredPending && LoadedFile == fileName && fileName == JsonOptions->GetSourceFile()) ApplyStoredSettings();
}

bool TOpenJsonDlg::ParseFile(const std::string& fileName, const std::string& encoding) {
  bool parsed = false;
  try {
    parsed = RunLongLoad("Reading " + ExtractFileName(fileName) + " ...", [fileName, encoding] {
      TFileLineCountCache::GetLineCount(fileName);
      std::error_code error;
      if (std::filesystem::file_size(fileName, error) == 0 || error) return;  // nothing to parse
      try {
        TJsonNodeCache::GetObjectReader(fileName, encoding);
      } catch (const EJsonException& e) {
        throw Exception(std::string(e.what()) + "\r\nCan not parse JSON file: " + fileName);
      }
    });
  } catch (...) {
    ShowLoadedEncoding();
    throw;
  }
  if (!parsed) ShowLoadedEncoding();
  return parsed;
}

void TOpenJsonDlg::ShowLoadedEncoding() {
  TUpdatingGuard updating(FUpdating);
  const int shown = cbbEncoding->findText(Q(FLoadedEncoding));
  if (shown >= 0) cbbEncoding->setCurrentIndex(shown);
}

bool TOpenJsonDlg::FileLoadPending() const {
  // Also a loaded session whose file loaded but not yet in its stored encoding.
  return LoadedFileDiffers() || (FStoredPending && LoadedFile == DataFileName() &&
                                 LoadedFile == JsonOptions->GetSourceFile() && FileExists(LoadedFile));
}

void TOpenJsonDlg::ResetReadControls() {
  TUpdatingGuard updating(FUpdating);
  cbbRecordOn->setCurrentIndex(cbbRecordOn->count() > 0 ? 0 : -1);
  cbbArrayDataMode->setCurrentIndex(0);
  cbbSubLevel->setCurrentIndex(0);
  cbbArrayObjectValue->setCurrentIndex(0);
}

void TOpenJsonDlg::ReloadFile() {
  // The whole parse first, with the busy bar when it takes long; Stop (or a parse error)
  // leaves the page on the file and encoding it showed.
  const std::string name = DataFileName();
  const std::string encoding = S(cbbEncoding->currentText());
  if (!ParseFile(name, encoding)) return;
  LoadedFile = name;
  FLoadedEncoding = encoding;
  TWaitCursor wait;
  ResetReadControls();
  grdData->clear();
  grdData->SetRowCount(1);
  grdData->SetColCount(1);
  lblRows->clear();
  const int64_t lines = TFileLineCountCache::GetLineCount(name).LineCount;
  edtFileContent->setPlainText(Q(GetFilePreviewText(name, encoding, lines)));
  LoadRootNode();
  AutoSelectNode();
}

std::string TOpenJsonDlg::RootNodeText() {
  const std::string name = LoadedFile;
  const std::string encoding = S(cbbEncoding->currentText());
  std::error_code error;
  if (std::filesystem::file_size(name, error) == 0 || error) return "{}";
  if (IsJsonArrayFile(name, encoding) || FDetector->IsOneLine(name, encoding) ||
      FDetector->IsMultipleLine(name, encoding))
    return "[]";
  return "{}";
}

void TOpenJsonDlg::LoadRootNode() {
  TUpdatingGuard updating(FUpdating);
  tvNodes->clear();
  auto* top = new QTreeWidgetItem(tvNodes, QStringList{Q(RootNodeText())});
  top->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  tvNodes->setCurrentItem(top);
  ValueNodePath = NodePath(top);
}

void TOpenJsonDlg::AutoSelectNode() {
  QTreeWidgetItem* top = tvNodes->topLevelItem(0);
  if (!top) return;
  top->setExpanded(true);
  // A list of objects stays selected as a whole (its records are the objects); its first
  // item opens to show what a record holds.
  if (top->text(0) == "[]") {
    TUpdatingGuard updating(FUpdating);  // the list's preview stands
    if (top->childCount() > 0 && top->child(0)->text(0) == "{}") top->child(0)->setExpanded(true);
    tvNodes->setCurrentItem(top);
  } else if (top->text(0) == "{}" && top->childCount() == 1) {
    tvNodes->setCurrentItem(top->child(0));
  }
}

std::string TOpenJsonDlg::NodePath(QTreeWidgetItem* node) {
  const std::string text = S(node->text(0));
  QTreeWidgetItem* parent = node->parent();
  if (!parent) return text;
  if (text == "{}" || text == "...") return NodePath(parent) + "^" + std::to_string(parent->indexOfChild(node));
  return NodePath(parent) + "|" + text;
}

void TOpenJsonDlg::ConfigReader() {
  Reader->Close();
  Reader->SetFileName(LoadedFile);
  Reader->Encoding = S(cbbEncoding->currentText());
}

void TOpenJsonDlg::LoadChildNodes(QTreeWidgetItem* node) {
  if (node->childCount() > 0) return;
  ConfigReader();
  Reader->DataItem = NodePath(node);
  {
    TWaitCursor wait;
    Reader->OpenStructure();
  }
  TStringList names = Reader->ChildItems;
  // The reader names an array of objects once ("{}"): the tree shows its items one by one.
  if (names.Count() == 1 && names[0] == "{}")
    for (int i = 1; i < Reader->DataItemCount && i <= ListedItemCount; ++i) names.Add("{}");
  if (names.Count() == 0) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
  for (int i = 0; i < names.Count(); ++i) {
    if (i >= ListedItemCount && names[i] == "{}") {
      auto* more = new QTreeWidgetItem(node, QStringList{"..."});
      more->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
      break;
    }
    auto* child = new QTreeWidgetItem(node, QStringList{Q(names[i])});
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  Reader->Close();
}

void TOpenJsonDlg::NodeExpanded(QTreeWidgetItem* node) {
  LoadChildNodes(node);
  // The top node is current from the start: its first expansion previews it all the same.
  if (tvNodes->currentItem() == node && !FUpdating && lblRows->text().isEmpty())
    NodeChanged(node);
  else
    tvNodes->setCurrentItem(node);
}

void TOpenJsonDlg::NodeChanged(QTreeWidgetItem* node) {
  ValueNodePath = NodePath(node);
  FillRecordOnList();
  PreviewData();
}

void TOpenJsonDlg::FillRecordOnList() {
  TUpdatingGuard updating(FUpdating);
  const QString remembered = cbbRecordOn->currentText();
  PreviewData();
  cbbRecordOn->clear();
  for (const std::string& choice : Reader->RecordOnChoices) cbbRecordOn->addItem(Q(choice));
  FitComboDropDownWidth(cbbRecordOn);
  const bool enabled = cbbArrayDataMode->currentText() != "Flat Array Items";
  cbbRecordOn->setEnabled(enabled);
  if (cbbRecordOn->count() == 0) return;
  const int found = enabled ? cbbRecordOn->findText(remembered, Qt::MatchExactly) : -1;
  cbbRecordOn->setCurrentIndex(found >= 0 ? found : 0);
}

void TOpenJsonDlg::PreviewData() {
  if (ValueNodePath.empty() || LoadedFile.empty()) return;
  TWaitCursor wait;
  ConfigReader();
  Reader->DataItem = ValueNodePath;
  Reader->Sublevel = cbbSubLevel->currentText().toInt();
  Reader->ArrayDataMode = S(cbbArrayDataMode->currentText());
  Reader->ArrayObjectValueMode = S(cbbArrayObjectValue->currentText());
  Reader->RecordOn = FUpdating ? std::string() : S(cbbRecordOn->currentText());
  Reader->Open();
  try {
    lblValueNode->setText(Q(ValueNodePath));
    std::string rows = std::to_string(Reader->GetRecordCount()) + " Rows";
    if (Reader->IsRecordCountEstimated()) rows += " (estimated)";
    lblRows->setText(Q(rows));
    // Open leaves a file of several objects past its first one: rewind as a conversion does.
    if (Reader->GetRecordCount() > 0) Reader->GotoIndex(0);
    FillGridFromReader(grdData, *Reader, PreviewRowCount);
  } catch (...) {
    Reader->Close();
    throw;
  }
  Reader->Close();
}

QTreeWidgetItem* TOpenJsonDlg::FindChildNode(QTreeWidgetItem* node, const std::string& text) {
  for (int i = 0; i < node->childCount(); ++i)
    if (S(node->child(i)->text(0)) == text) return node->child(i);
  return nullptr;
}

void TOpenJsonDlg::SetValueNodePath(const std::string& path) {
  ValueNodePath = path;
  ExpandToValueNode();
}

void TOpenJsonDlg::ExpandToValueNode() {
  QTreeWidgetItem* node = tvNodes->topLevelItem(0);
  if (!node) return;
  TUpdatingGuard updating(FUpdating);
  LoadChildNodes(node);
  node->setExpanded(true);
  tvNodes->setCurrentItem(node);
  TStringList steps;
  SplitString(ValueNodePath, "|", steps);
  bool complete = true;
  auto enter = [&](QTreeWidgetItem* next) {
    node = next;
    LoadChildNodes(node);
    node->setExpanded(true);
    tvNodes->setCurrentItem(node);
  };
  for (int i = 0; i < steps.Count() && complete; ++i) {
    std::string name = steps[i];
    int position = -1;
    const std::string::size_type caret = name.find('^');
    if (caret != std::string::npos) {
      position = std::atoi(name.c_str() + caret + 1);
      name.erase(caret);
    }
    if (name == "{}" || name == "[]") {
      if (i > 0 || position < 0) continue;  // the top node; "[]^0" steps into its items
    } else {
      QTreeWidgetItem* child = FindChildNode(node, name);
      if (!child) {
        UIServices().ShowMessage("Node: \"" + name + "\" not exists.");
        complete = false;
        break;
      }
      enter(child);
    }
    if (position >= 0) {
      if (node->childCount() > position) {
        enter(node->child(position));
      } else {
        UIServices().ShowMessage("Node \"" + name + "\" child count is " + std::to_string(node->childCount()) +
                                 ", index is " + std::to_string(position));
        complete = false;
      }
    }
  }
  // The page goes on with the node it reached, and saves that one.
  if (!complete) ValueNodePath = NodePath(node);
}

void TOpenJsonDlg::SelectSubLevel(int level) {
  SelectStoredItem(cbbSubLevel, std::to_string(level), "Can not set SubLevel to ");
}

void TOpenJsonDlg::SelectRecordOn(const std::string& text) {
  SelectStoredItem(cbbRecordOn, text, "Can not set Record On ");
}

void TOpenJsonDlg::SelectArrayDataMode(const std::string& text) {
  SelectStoredItem(cbbArrayDataMode, text, "Can not set Array Data ");
}

void TOpenJsonDlg::SelectArrayObjectValue(const std::string& text) {
  SelectStoredItem(cbbArrayObjectValue, text, "Can not set Array/Object Value ");
}

void TOpenJsonDlg::ApplyStoredSettings() {
  // A load that was stopped applies them once the file has loaded.
  FStoredPending = LoadedFile != JsonOptions->GetSourceFile();
  if (FStoredPending) return;
  // Applied once, so the tree, lists and preview show what Next saves.
  const int encoding = cbbEncoding->findText(Q(JsonOptions->SourceEncodingName));
  if (encoding >= 0 && encoding != cbbEncoding->currentIndex()) {
    {
      TUpdatingGuard updating(FUpdating);
      cbbEncoding->setCurrentIndex(encoding);
    }
    ReloadFile();
    // Stopped: they wait for the file in its stored encoding (Next loads it).
    FStoredPending = FLoadedEncoding != S(cbbEncoding->itemText(encoding));
    if (FStoredPending) return;
  }
  SetValueNodePath(JsonOptions->DataItem);
  SelectSubLevel(JsonOptions->Sublevel);
  SelectArrayDataMode(JsonOptions->ArrayDataMode);
  SelectArrayObjectValue(JsonOptions->ArrayObjectValueMode);
  FillRecordOnList();
  SelectRecordOn(JsonOptions->RecordOn);
  PreviewData();
}

void TOpenJsonDlg::SaveSourceKeys() {
  JsonOptions->SourceEncodingName = S(cbbEncoding->currentText());
  JsonOptions->SetDataItem(ValueNodePath);
  JsonOptions->Sublevel = cbbSubLevel->currentText().toInt();
  JsonOptions->RecordOn = S(cbbRecordOn->currentText());
  JsonOptions->ArrayDataMode = S(cbbArrayDataMode->currentText());
  JsonOptions->ArrayObjectValueMode = S(cbbArrayObjectValue->currentText());
}

}  // namespace quarlen
