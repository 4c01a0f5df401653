/*
 * Backs the JSON open page: an encoding box, the node tree of TOpenTreeSourceDlg, array and object
 * modes, and a grid preview. A load detects the encoding, parses the whole file under a long-load
 * bar that can be stopped, and only then switches to the new file, text, top node and reset
 * controls. Expanding a node asks the reader for its children by a path built from the tree, and
 * choosing a node previews the records the reader finds there. ApplyStoredSettings replays a
 * loaded session's encoding, node path and modes, and defers them through FStoredPending while the
 * file is not loaded in that encoding.
 */
#include "UOpenJsonDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>

#include <filesystem>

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
#include "model/UJsonSourceOptions.h"
#include "model/USourceSetOptions.h"
#include "readers/JsonTools.h"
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
    : TOpenTreeSourceDlg("TOpenJsonDlg", "Open a JSON file", TFormatTable::Get("Json")) {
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

  CreateNodeControls(TSourceTextView::syJson, [this](const TAddRow& add) {
    cbbArrayDataMode = new QComboBox(pnlWork);
    cbbArrayDataMode->setObjectName("cbbArrayDataMode");
    cbbArrayDataMode->addItems({"Use First Item", "Flat Array Items"});
    add("Array Data", cbbArrayDataMode);
    cbbArrayObjectValue = new QComboBox(pnlWork);
    cbbArrayObjectValue->setObjectName("cbbArrayObjectValue");
    cbbArrayObjectValue->addItems({"Whole JSON String", "[ARRAY]/{OBJECT}"});
    cbbArrayObjectValue->setCurrentIndex(1);
    add("Array/Object Value", cbbArrayObjectValue);
  });

  // A change of encoding parses the file again, but only when the file exists.
  connect(cbbEncoding, &QComboBox::currentIndexChanged, this, WithFile([this] {
            if (FileExists(DataFileName())) ReloadFile();
          }));
  // The Record On list is refilled before the preview, since RecordOnApplies depends on this mode.
  connect(cbbArrayDataMode, &QComboBox::currentIndexChanged, this, WithFile([this] {
            FillRecordOnList();
            PreviewData();
          }));
  connect(cbbArrayObjectValue, &QComboBox::currentIndexChanged, this, WithFile([this] { PreviewData(); }));
  connect(cbbRecordOn, &QComboBox::currentIndexChanged, this,
          WithFile([this] { cbbRecordOn->setToolTip(cbbRecordOn->currentText()); }));
}

TOpenJsonDlg::~TOpenJsonDlg() = default;

void TOpenJsonDlg::BindSource() {
  JsonOptions = dynamic_cast<TJsonSourceOptions*>(Session->SourceSetOptions->SourceOptions.get());
  if (!JsonOptions) throw Exception("The JSON page needs a JSON source.");
  FileOptions = JsonOptions;
  Reader = dynamic_cast<TJsonReader*>(GetOriginDataReader(JsonOptions->DataReader.get()));
  if (!Reader) throw Exception("The JSON source has no JSON reader.");
}

// The detected encoding is set inside a guard, so ReloadFile reads it from the box; an encoding
// the box does not list leaves the box as it was. Stored settings follow only when this file
// loaded and is the session's own file.
void TOpenJsonDlg::LoadDataFile(const std::string& fileName) {
  {
    TUpdatingGuard updating(FUpdating);
    const int found = cbbEncoding->findText(Q(DetectFileEncoding(fileName)));
    if (found >= 0) cbbEncoding->setCurrentIndex(found);
  }
  ReloadFile();
  if (FStoredPending && LoadedFile == fileName && fileName == JsonOptions->GetSourceFile()) ApplyStoredSettings();
}

// The line count and the parse both run inside the long load. A file whose size is zero or cannot
// be read ends the work early without an error. When the load is stopped or throws, the box is put
// back to the last loaded encoding.
bool TOpenJsonDlg::ParseFile(const std::string& fileName, const std::string& encoding) {
  bool parsed = false;
  try {
    parsed = RunLongLoad("Reading " + ExtractFileName(fileName) + " ...", [fileName, encoding] {
      TFileLineCountCache::GetLineCount(fileName);
      std::error_code error;
      if (std::filesystem::file_size(fileName, error) == 0 || error) return;  // nothing to parse
      std::shared_ptr<TJsonObjectReader> reader;
      try {
        reader = TJsonNodeCache::GetObjectReader(fileName, encoding);
      } catch (const EJsonException& e) {
        throw Exception(JsonFileParseError(e, fileName));  // as a run says it
      }
      // As a run refuses it: white space alone is no document.
      if (reader->TextNotes.Blank) throw Exception("The file is empty: " + fileName);
    });
  } catch (...) {
    ShowLoadedEncoding();
    throw;
  }
  if (!parsed) ShowLoadedEncoding();
  return parsed;
}

// A loaded encoding that the box does not list leaves the box unchanged.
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

// A new file starts from the first Record On choice (none when that list is empty) and the first
// entry of the array mode, sub level and value lists.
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
  // Only a completed parse changes LoadedFile and FLoadedEncoding, which ShowLoadedEncoding,
  // FileLoadPending and ApplyStoredSettings compare against.
  LoadedFile = name;
  FLoadedEncoding = encoding;
  TWaitCursor wait;
  ResetReadControls();
  ClearPreview();
  lblRows->clear();
  const int64_t lines = TFileLineCountCache::GetLineCount(name).LineCount;
  // A UTF-32 file shows as the readers read it, whatever the encoding box says.
  edtFileContent->setPlainText(Q(GetFilePreviewText(name, JsonFileEncoding(name, encoding), lines)));
  // The tree starts as one top node; AutoSelectNode then expands it and picks the node to preview.
  LoadRootNode();
  AutoSelectNode();
}

// Reads LoadedFile, so it is valid only after ReloadFile has recorded the file. Example: an empty
// file gives "{}"; a file the array check accepts, or one the object reader reads as several
// objects, gives "[]".
std::string TOpenJsonDlg::RootNodeText() {
  const std::string name = LoadedFile;
  const std::string encoding = S(cbbEncoding->currentText());
  std::error_code error;
  if (std::filesystem::file_size(name, error) == 0 || error) return "{}";
  // A file of several objects is a list of them, as the reader reads it: lines that only look
  // like objects, in a document, leave the document's own top node.
  if (IsJsonArrayFile(name, encoding) || TJsonNodeCache::GetObjectReader(name, encoding)->IsMultiObject())
    return "[]";
  return "{}";
}

void TOpenJsonDlg::LoadRootNode() {
  TUpdatingGuard updating(FUpdating);
  tvNodes->clear();
  // The expand indicator shows before any children exist; LoadChildNodes fetches them when the
  // node expands.
  auto* top = new QTreeWidgetItem(tvNodes, QStringList{Q(RootNodeText())});
  top->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  tvNodes->setCurrentItem(top);
  // A top node's path is its own text, "{}" or "[]".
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
    // A "{}" top with exactly one child starts on that child; otherwise the top stays current as
    // LoadRootNode set it.
    tvNodes->setCurrentItem(top->child(0));
  }
}

// Object items and "..." are addressed by their position among siblings, named nodes by their
// text. Example: the second "{}" under a "[]" top is "[]^1", and a key "name" inside it is
// "[]^1|name".
std::string TOpenJsonDlg::NodePath(QTreeWidgetItem* node) {
  const std::string text = S(node->text(0));
  QTreeWidgetItem* parent = node->parent();
  if (!parent) return text;
  if (text == "{}" || text == "...") return NodePath(parent) + "^" + std::to_string(parent->indexOfChild(node));
  return NodePath(parent) + "|" + text;
}

// Each reader use starts here: closed first, then pointed at the loaded file and the box's
// encoding.
void TOpenJsonDlg::ConfigReader() {
  Reader->Close();
  Reader->SetFileName(LoadedFile);
  Reader->Encoding = S(cbbEncoding->currentText());
}

// A node is filled once; one that has children is left alone. If ListedItemCount were 3 and
// DataItemCount 10, names grows to four "{}", and the tree shows three items followed by "...";
// with DataItemCount 2, both items show and no "..." is added.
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
  // A node without children loses its expand indicator.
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
  // The path is set first, since PreviewData reads ValueNodePath.
  ValueNodePath = NodePath(node);
  FillRecordOnList();
  PreviewData();
}

const TStringList& TOpenJsonDlg::RecordOnChoices() const { return Reader->RecordOnChoices; }

// Record On applies only when array items are not flattened.
bool TOpenJsonDlg::RecordOnApplies() const { return cbbArrayDataMode->currentText() != "Flat Array Items"; }

void TOpenJsonDlg::PreviewData() {
  // Nothing is previewed until a file has loaded and a node is chosen.
  if (ValueNodePath.empty() || LoadedFile.empty()) return;
  TWaitCursor wait;
  ConfigReader();
  Reader->DataItem = ValueNodePath;
  // A sub level text that is not a number reads as 0 by QString::toInt.
  Reader->Sublevel = cbbSubLevel->currentText().toInt();
  Reader->ArrayDataMode = S(cbbArrayDataMode->currentText());
  Reader->ArrayObjectValueMode = S(cbbArrayObjectValue->currentText());
  // While FUpdating is set, the reader gets no Record On value, so a preview made during a refill
  // ignores the list's current text.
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

// Walks ValueNodePath from the top node, loading, expanding and selecting each node under the
// guard. Example: "{}|items^2" skips the top step "{}", enters "items", then its third child. A
// missing name or a position past the children stops the walk with a message.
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
      // The digits after "^" give the child position; the name keeps only the part before the
      // caret.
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
  // The Record On list is refilled once the node and modes are set, and the stored choice is then
  // picked from it.
  FillRecordOnList();
  SelectRecordOn(JsonOptions->RecordOn);
  PreviewData();
}

// Saves ValueNodePath, not the tree's current item, so a path that ExpandToValueNode shortened is
// what gets stored.
void TOpenJsonDlg::SaveSourceKeys() {
  JsonOptions->SourceEncodingName = S(cbbEncoding->currentText());
  JsonOptions->SetDataItem(ValueNodePath);
  JsonOptions->Sublevel = cbbSubLevel->currentText().toInt();
  JsonOptions->RecordOn = S(cbbRecordOn->currentText());
  JsonOptions->ArrayDataMode = S(cbbArrayDataMode->currentText());
  JsonOptions->ArrayObjectValueMode = S(cbbArrayObjectValue->currentText());
}

}  // namespace quarlen
