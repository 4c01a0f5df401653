// XML reader: record elements and Record On rows over a cached DOM.
//
// Columns and values are gathered by two walks that follow the same naming rules, so every
// column that a walk over the first records finds receives its value in every row:
// - Below a record (or the Record On element of a row), each child element c is named
//   prefix + "/" + name (just its name at the top). While more than one level is left, c is
//   walked itself; on the last level a leaf c gives one column and any other c is stored whole
//   as its XML text.
// - A leaf element (no child nodes, or one child node without children of its own) takes the
//   name: the Record On path when it is the Record On element itself; the prefix when no level
//   is left; its own name with one level left; prefix + "/" + its name otherwise. Its value is
//   its text; a repeated element holds the XML text of the last one.
// - Attributes are named prefix + "/" + attribute name and belong to the row of their element.
// - Only elements count: text, CDATA and other nodes beside elements never name a column.
#include "readers/UXmlReader.h"

#include <algorithm>
#include <climits>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

constexpr int ScannedRecords = 10;  // records (and Record On elements) that give the columns

}  // namespace

// ---- TXmlValueList ---------------------------------------------------------------------

size_t TXmlValueList::TFoldHash::operator()(std::string_view text) const {
  uint64_t hash = 1469598103934665603ull;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 1099511628211ull;
  return static_cast<size_t>(hash);
}

bool TXmlValueList::TFoldEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool TXmlValueList::Holds(std::string_view name) const {
  auto found = FIndex.find(name);
  return found != FIndex.end() && FEntries[static_cast<size_t>(found->second)].Generation == FGeneration;
}

std::string& TXmlValueList::Set(std::string_view name) {
  TEntry& entry = FEntries[static_cast<size_t>(Slot(name))];
  if (entry.Generation != FGeneration) {
    entry.Generation = FGeneration;
    entry.Value.clear();
  }
  return entry.Value;
}

int TXmlValueList::Slot(std::string_view name) {
  auto found = FIndex.find(name);
  if (found != FIndex.end()) return found->second;
  const int slot = static_cast<int>(FEntries.size());
  FEntries.push_back({std::string(name), std::string(), 0});
  FIndex.emplace(std::string(name), slot);
  return slot;
}

const std::string* TXmlValueList::ValueAt(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(FEntries.size())) return nullptr;
  const TEntry& entry = FEntries[static_cast<size_t>(slot)];
  return entry.Generation == FGeneration ? &entry.Value : nullptr;
}

// ---- TXmlReader ------------------------------------------------------------------------

TXmlReader::TXmlReader() { SetHasHeader(true); }

// The 1-based number of the record read last, so that messages name the record that failed.
std::string TXmlReader::GetPositionText() { return " Row " + IntToStr(static_cast<int64_t>(FRecordNumber)); }

void TXmlReader::Open() {
  if (!OpenDocument(0))
    throw Exception("The value-node path " + DataItem + " names no element in the file \"" + FFileName + "\".");
}

void TXmlReader::OpenPreview() {
  if (!OpenDocument(PreviewValueLimit))
    throw Exception("The value-node path " + DataItem + " names no element in the file \"" + FFileName + "\".");
}

bool TXmlReader::CheckDataItem(const std::string& path) {
  DataItem = path;
  OpenDocument(0);
  bool found = FRecordList.Count() > 0;
  Close();
  return found;
}

void TXmlReader::DetectRootName() { FRootName = DetectXmlRootName(FFileName); }

void TXmlReader::ListChildNodeNames() {
  FListingMode = true;
  FDocument = TXmlDocCache::GetDocument(FFileName);
  LocateDataItemContainer();
  FListingMode = false;
  FChildNodeNames.Clear();
  pugi::xml_node parent = ElementOf(FContainerNode);
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && !FChildNodeNames.Contains(child.name()))
      FChildNodeNames.Add(child.name());
}

pugi::xml_node TXmlReader::ElementOf(pugi::xml_node node) const {
  return ElementOfNode(node);
}

bool TXmlReader::OpenDocument(int valueLimit) {
  FValueLimit = valueLimit;
  LogFileInfo();
  FRecordNumber = 0;
  FRecordOnChoices.Clear();
  FChildNodeNames.Clear();
  FColumnNames.Clear();
  FRecordSlots.clear();
  FRecordOnSlots.clear();
  FRecordValues.Clear();
  FRecordOnValues.Clear();
  FListingMode = false;
  FRecordCount = 0;
  FDocument = TXmlDocCache::GetDocument(FFileName);
  if (!FDocument || !FDocument->document_element())
    throw Exception("File \"" + FFileName + "\" maybe not a valid XML file.");
  FLevels = std::min(Sublevel, MaxSublevel);
  FRecordOnSteps.clear();
  FRecordOnLast.clear();
  if (!RecordOn.empty()) {
    const char separator = RecordOn.find('/') == std::string::npos && RecordOn.find('.') != std::string::npos ? '.' : '/';
    size_t start = 0;
    while (true) {
      size_t end = RecordOn.find(separator, start);
      FRecordOnSteps.push_back(RecordOn.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    FRecordOnLast = StrAfterLastChar(RecordOn, '/');
  }

  const bool found = LocateDataItemContainer();
  FDataItemCount = std::max(1, FRecordList.Count());
  FItemIndex = 0;
  SetCurrentRecord();
  FRecordOnIndex = 0;
  FRecordOnCount = 0;
  if (!RecordOn.empty()) {
    LocateRecordOnContainer(FRecordNode, FRecordOnList, FRecordOnParent);
    FRecordOnCount = std::max(1, FRecordOnList.Count());
  }
  if (!found) return false;
  FRecordCount = CountRows();
  if (FRecordCount > 0) {
    BuildColumns();
    LoadRecordValues();
    FRecordOnIndex = 0;
    LoadRecordOnValues();
  }
  PrepareColumnSlots();
  return true;
}

bool TXmlReader::LocateDataItemContainer() {
  TLog::GlobalLogger()->Debug("XmlReader.LocateDataItemContainer: " + DataItem);
  FContainerNode = *FDocument;
  pugi::xml_node element = FDocument->document_element();
  FRecordList.Clear();
  FRecordName.clear();
  if (DataItem.find('|') == std::string::npos) return true;  // the whole document is one record

  TStringList steps;
  SplitString(DataItem, "|", steps);
  const int last = FListingMode ? steps.Count() - 1 : steps.Count() - 2;
  for (int i = 1; i <= last; ++i) {
    element = FindChildElement(element, StrBetween(steps[i], "<", ">"));
    FContainerNode = element;
  }
  if (FListingMode) return static_cast<bool>(element);
  const std::string& lastStep = steps[steps.Count() - 1];
  FRecordName = lastStep.find('<') != std::string::npos && lastStep.find('>') != std::string::npos
                    ? StrBetween(lastStep, "<", ">")
                    : lastStep;
  FRecordList.Assign(element, FRecordName);
  return FRecordList.Count() > 0;
}

void TXmlReader::SetCurrentRecord() {
  FRecordNode = FRecordList.Count() > 0 ? FRecordList.Item(FItemIndex) : FContainerNode;
}

void TXmlReader::LocateRecordOnContainer(pugi::xml_node record, TSimpleDOMElementList& list,
                                         pugi::xml_node& parent) {
  try {
    list.Clear();
    parent = record;
    for (size_t i = 0; i < FRecordOnSteps.size() && parent; ++i) {
      list.Assign(ElementOf(parent), FRecordOnSteps[i]);
      if (i + 1 < FRecordOnSteps.size()) parent = list.Item(0);
    }
  } catch (const std::exception& e) {
    TLog::GlobalLogger()->Debug(std::string("TXmlReader.LocateRecordOnContainer: ") + e.what());
    throw Exception(e.what());
  }
}

int TXmlReader::CountRows() {
  if (RecordOn.empty()) return FDataItemCount;
  // Each record gives one row per Record On element, and one row when it has none.
  TSimpleDOMElementList list;
  pugi::xml_node parent;
  int64_t rows = 0;
  for (int i = 0; i < FDataItemCount; ++i) {
    LocateRecordOnContainer(FRecordList.Count() > 0 ? FRecordList.Item(i) : FContainerNode, list, parent);
    rows += std::max(1, list.Count());
  }
  return static_cast<int>(std::min<int64_t>(rows, INT_MAX));
}

bool TXmlReader::IsRecordOnLeaf(pugi::xml_node element) const {
  return !RecordOn.empty() && FPath == RecordOn && FRecordOnLast == element.name();
}

std::string_view TXmlReader::LeafName(pugi::xml_node element, int level, bool forColumn) {
  if (IsRecordOnLeaf(element)) return FPath;
  // An empty element with attributes: its attributes speak for it.
  if (forColumn && element.first_attribute() && !element.first_child()) return {};
  if (level <= 0) return FPath;
  if (level == 1) return element.name();
  if (!FPath.empty()) FPath += '/';
  FPath += element.name();
  return FPath;
}

// ---- columns ---------------------------------------------------------------------------

void TXmlReader::BuildColumns() {
  FColumnNames.Clear();
  FRecordOnChoices.Clear();
  FRecordOnChoices.Add("");
  FPath.clear();
  const int records = FRecordList.Count();
  if (records == 0)
    CollectColumns(FContainerNode, FLevels);
  else
    for (int i = 0; i < std::min(records, ScannedRecords); ++i) CollectColumns(FRecordList.Item(i), FLevels);
  if (RecordOn.empty()) return;
  // From the Record On elements of every record scanned, not only the first.
  TSimpleDOMElementList list;
  pugi::xml_node parent;
  for (int i = 0; i < std::max(1, std::min(records, ScannedRecords)); ++i) {
    LocateRecordOnContainer(records == 0 ? FContainerNode : FRecordList.Item(i), list, parent);
    for (int j = 0; j < std::min(list.Count(), ScannedRecords); ++j) {
      FPath = RecordOn;
      CollectColumns(list.Item(j), FLevels - 1);
    }
  }
  FPath.clear();
}

void TXmlReader::CollectColumns(pugi::xml_node node, int level) {
  if (node.type() == pugi::node_document) {
    pugi::xml_node root = ElementOfNode(node);
    CollectColumnsOfChildren(root, level);
    AddAttributeColumns(root);
    return;
  }
  if (node.type() != pugi::node_element) return;
  if (!IsLeafElement(node)) {
    CollectColumnsOfChildren(node, level);
    AddAttributeColumns(node);
    return;
  }
  const size_t prefixLength = FPath.size();
  std::string_view name = LeafName(node, level, true);
  if (!name.empty() && !FColumnNames.Contains(name)) FColumnNames.Add(std::string(name));
  FPath.resize(prefixLength);
  AddAttributeColumns(node);
}

void TXmlReader::CollectColumnsOfChildren(pugi::xml_node element, int level) {
  const size_t prefixLength = FPath.size();
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (prefixLength > 0) FPath += '/';
    FPath += child.name();
    if (FPath != RecordOn) {
      if (level < 2) {
        if (!FColumnNames.Contains(FPath)) FColumnNames.Add(FPath);
      } else {
        CollectColumns(child, level - 1);
      }
    }
    FPath.resize(prefixLength);
  }
}

void TXmlReader::AddAttributeColumns(pugi::xml_node element) {
  const size_t prefixLength = FPath.size();
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (prefixLength > 0) FPath += '/';
    FPath += a.name();
    if (!FColumnNames.Contains(FPath)) FColumnNames.Add(FPath);
    FPath.resize(prefixLength);
  }
}

// ---- values ----------------------------------------------------------------------------

void TXmlReader::LoadRecordValues() {
  FLoadingRecordOn = false;
  FRecordValues.Clear();
  FPath.clear();
  CollectValues(FRecordNode, FLevels);
}

void TXmlReader::LoadRecordOnValues() {
  if (RecordOn.empty()) return;
  FLoadingRecordOn = true;
  FRecordOnValues.Clear();
  if (pugi::xml_node element = FRecordOnList.Item(FRecordOnIndex)) {
    FPath = RecordOn;
    // One level less than the record, as for the columns.
    CollectValues(element, FLevels - 1);
    FPath.clear();
  }
  FLoadingRecordOn = false;
}

void TXmlReader::StoreWhole(pugi::xml_node node) {
  std::string& value = Target().Set(FPath);
  value.clear();
  AppendXmlNodeText(value, node, FValueLimit);
}

void TXmlReader::CollectValues(pugi::xml_node node, int level) {
  if (node.type() == pugi::node_document) {
    pugi::xml_node root = ElementOfNode(node);
    CollectValuesOfChildren(root, level);
    StoreAttributes(root);
    return;
  }
  if (node.type() != pugi::node_element) return;
  if (!IsLeafElement(node)) {
    CollectValuesOfChildren(node, level);
    StoreAttributes(node);
    return;
  }
  const size_t prefixLength = FPath.size();
  std::string_view name = LeafName(node, level, false);
  if (!name.empty()) {
    TXmlValueList& list = Target();
    if (!list.Holds(name)) {
      std::string& value = list.Set(name);
      if (pugi::xml_node child = node.first_child())
        value.assign(child.value());
      else if (node.first_attribute())
        AppendXmlNodeText(value, node, FValueLimit);
    } else {
      // A repeated element: the XML text of the last one.
      std::string& value = list.Set(name);
      value.clear();
      AppendXmlNodeText(value, node, FValueLimit);
    }
  }
  FPath.resize(prefixLength);
  StoreAttributes(node);
}

void TXmlReader::CollectValuesOfChildren(pugi::xml_node element, int level) {
  const size_t prefixLength = FPath.size();
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (prefixLength > 0) FPath += '/';
    FPath += child.name();
    // The Record On elements are rows of their own; the record's other children go on.
    if (FPath != RecordOn) {
      const bool leaf = IsLeafElement(child);
      if (!FLoadingRecordOn && !leaf && !FRecordOnChoices.Contains(FPath)) FRecordOnChoices.Add(FPath);
      if (level >= 2)
        CollectValues(child, level - 1);
      else if (leaf)
        CollectValues(child, level - 1);
      else
        StoreWhole(child);
    }
    FPath.resize(prefixLength);
  }
}

void TXmlReader::StoreAttributes(pugi::xml_node element) {
  const size_t prefixLength = FPath.size();
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (prefixLength > 0) FPath += '/';
    FPath += a.name();
    Target().Set(FPath).assign(a.value());
    FPath.resize(prefixLength);
  }
}

// ---- stepping --------------------------------------------------------------------------

void TXmlReader::GotoIndex(int index) {
  FRecordValues.Clear();
  FRecordOnValues.Clear();
  FItemIndex = 0;
  FRecordNumber = 0;
  FRecordOnIndex = 0;
  FRecordOnCount = 0;
  while (FRecordNumber < index && HasNext()) Next();
}

bool TXmlReader::HasNext() { return RecordOnHasNext() || DataItemHasNext(); }

void TXmlReader::Next() {
  // Straight after Open (the wizard's preview reads without positioning) the first record's
  // Record On cursor is already set up, but its record is not taken yet: it starts with the
  // record, so its rows come once.
  if (FItemIndex > 0 && RecordOnHasNext()) {
    NextRecordOn();
    ++FRecordNumber;
  } else if (DataItemHasNext()) {
    NextDataItem();
    ++FRecordNumber;
    if (RecordOnHasNext()) NextRecordOn();
  }
}

void TXmlReader::NextDataItem() {
  FRecordValues.Clear();
  if (FItemIndex >= FDataItemCount) return;
  SetCurrentRecord();
  LoadRecordValues();
  ++FItemIndex;
  if (!RecordOn.empty()) {
    LocateRecordOnContainer(FRecordNode, FRecordOnList, FRecordOnParent);
    FRecordOnCount = std::max(1, FRecordOnList.Count());
    FRecordOnIndex = 0;
  }
}

void TXmlReader::NextRecordOn() {
  if (FRecordOnIndex < FRecordOnCount)
    LoadRecordOnValues();
  else
    FRecordOnValues.Clear();
  ++FRecordOnIndex;
}

void TXmlReader::PrepareColumnSlots() {
  FRecordSlots.clear();
  FRecordOnSlots.clear();
  for (const std::string& name : FColumnNames) {
    FRecordSlots.push_back(FRecordValues.Slot(name));
    FRecordOnSlots.push_back(FRecordOnValues.Slot(name));
  }
}

std::string_view TXmlReader::ColumnValueNoFileName(int index) {
  if (static_cast<int>(FRecordSlots.size()) != FColumnNames.Count()) PrepareColumnSlots();
  if (index < 0 || index >= static_cast<int>(FRecordSlots.size())) return {};
  if (!RecordOn.empty())
    if (const std::string* value = FRecordOnValues.ValueAt(FRecordOnSlots[static_cast<size_t>(index)])) return *value;
  if (const std::string* value = FRecordValues.ValueAt(FRecordSlots[static_cast<size_t>(index)])) return *value;
  return {};
}

}  // namespace quarlen
