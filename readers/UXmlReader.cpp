// XML reader: record elements and Record On rows, streamed from the file or over a cached
// document.
//
// Columns and values are gathered by two walks that follow the same naming rules, so every
// column that a walk over the first records finds receives its value in every row:
// - Below a record (or the Record On element of a row), each child element c is named
//   prefix + "/" + name (just its name at the top). While more than one level is left, c is
//   walked itself; on the last level a leaf c gives one column and any other c is stored whole
//   as its XML text.
// - A leaf element (no child nodes, one child node without children or attributes of its own,
//   or only texts and CDATA, which a comment or an instruction may have cut apart; IsLeafElement)
//   takes the name: the Record On path when it is the Record On element itself; the prefix when
//   no level is left; its own name with one level left; prefix + "/" + its name otherwise. Its
//   value is its text as written (the pieces joined, with the white space before, between and
//   after them, which both parses keep as text nodes); a repeated element holds the XML text of
//   the last one.
// - Attributes are named prefix + "/" + attribute name and belong to the row of their element.
//   Values are kept by name and by kind, element or attribute: a name that both kinds give is
//   two columns (TXmlColumnKeys), the attribute's under the name, the element's under the
//   name + "^1", in whichever records each is met.
// - Only elements count: text, CDATA and other nodes beside elements never name a column.
#include "readers/UXmlReader.h"

#include <algorithm>
#include <climits>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "text/UEncoding.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether the values of a record may hold bytes that are no UTF-8: a character reference to no
// character (a surrogate, past U+10FFFF) is written as the document parser writes it. The
// streamed trees know whether they met one; a parsed document is checked value by value.
bool MayHoldInvalidUtf8(pugi::xml_node) { return true; }
bool MayHoldInvalidUtf8(TXmlLiteNode record) { return record.Tree() && record.Tree()->HasInvalidText; }

}  // namespace

// ---- names -----------------------------------------------------------------------------

size_t TXmlFoldHash::operator()(std::string_view text) const {
  uint64_t hash = 1469598103934665603ull;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 1099511628211ull;
  return static_cast<size_t>(hash);
}

bool TXmlFoldEqual::operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }

void TXmlNameIndex::AddIfAbsent(TStringList& list, std::string_view name) {
  if (FNames.find(name) != FNames.end()) return;
  FNames.emplace(name);
  list.Add(std::string(name));
}

// ---- TXmlValueList ---------------------------------------------------------------------

std::string& TXmlValueList::SetAt(int slot, bool columnName, TPrior& prior) {
  TEntry& entry = FEntries[static_cast<size_t>(slot)];
  prior.Held = entry.Generation == FGeneration;
  prior.Named = prior.Held && entry.Named;
  if (columnName && !entry.Column) ++FStrays;
  if (!prior.Held) {
    entry.Generation = FGeneration;
    entry.Value.clear();
  }
  entry.Named = columnName;
  return entry.Value;
}

int TXmlValueList::Slot(std::string_view name, TKind kind) {
  auto& index = FIndex[static_cast<size_t>(kind)];
  auto found = index.find(name);
  if (found != index.end()) return found->second;
  const int slot = static_cast<int>(FEntries.size());
  FEntries.emplace_back();
  index.emplace(std::string(name), slot);
  return slot;
}

int TXmlValueList::ColumnSlot(std::string_view name, TKind kind) {
  const int slot = Slot(name, kind);
  FEntries[static_cast<size_t>(slot)].Column = true;
  return slot;
}

void TXmlValueList::ClearColumnMarks() {
  for (TEntry& entry : FEntries) entry.Column = false;
}

const std::string* TXmlValueList::ValueAt(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(FEntries.size())) return nullptr;
  const TEntry& entry = FEntries[static_cast<size_t>(slot)];
  return entry.Generation == FGeneration ? &entry.Value : nullptr;
}

// ---- TXmlColumnKeys --------------------------------------------------------------------

void TXmlColumnKeys::Clear() {
  FNames.clear();
  FKeys.clear();
}

void TXmlColumnKeys::Add(TStringList& names, std::string_view name, TKind kind) {
  auto found = FNames.find(name);
  if (found == FNames.end()) found = FNames.emplace(std::string(name), TColumns()).first;
  int* of = found->second.Of;
  const size_t mine = static_cast<size_t>(kind), other = 1 - mine;
  if (of[mine] >= 0) return;
  const int column = names.Count();
  if (of[other] < 0) {
    names.Add(std::string(name));
    FKeys.push_back({std::string(name), kind});
    of[mine] = column;
    return;
  }
  // The second kind of one name: the attribute's column is the one named so, the element's
  // the new one.
  const size_t attribute = static_cast<size_t>(TKind::Attribute), element = static_cast<size_t>(TKind::Element);
  const int named = of[other];
  names.Add(names[named] + "^1");
  FKeys.push_back({std::string(name), TKind::Element});
  FKeys[static_cast<size_t>(named)].Kind = TKind::Attribute;
  of[attribute] = named;
  of[element] = column;
}

bool TXmlColumnKeys::Contains(std::string_view name, TKind kind) const {
  auto found = FNames.find(name);
  return found != FNames.end() && found->second.Of[static_cast<size_t>(kind)] >= 0;
}

std::string TXmlColumnKeys::ColumnName(std::string_view name, TKind kind) const {
  std::string column(name);
  if (kind == TKind::Element && Contains(name, TKind::Attribute)) column += "^1";
  return column;
}

// ---- TXmlReader ------------------------------------------------------------------------

TXmlReader::TXmlReader() { SetHasHeader(true); }

TXmlReader::~TXmlReader() = default;

// The 1-based number of the record read last, so that messages name the record that failed.
std::string TXmlReader::GetPositionText() { return " Row " + IntToStr(static_cast<int64_t>(FRecordNumber)); }

void TXmlReader::Open() {
  const bool kept = FKeptForRun && FSampled.Holds(FFileName);
  FKeptForRun = false;
  FSampled.Check(FFileName);
  if (RunOpenHook) RunOpenHook(FFileName);
  OpenStreamed(kept, false);
}

void TXmlReader::OpenForSample(int) {
  FKeptForRun = false;
  FSampled.Remember(FFileName, nullptr);  // no earlier sample stands for this one
  OpenStreamed(false, true);
  FSampling = true;  // the run that follows notes what it meets
}

void TXmlReader::OpenPreview() { OpenWholeDocument(PreviewValueLimit); }

void TXmlReader::OpenDocument() { OpenWholeDocument(0); }

void TXmlReader::Close() {
  if (FNotePending && !FSampling && FStream) NoteWhatTheRunMet();
  // After a sample the file stays open: the run reads the very file the sample read.
  FKeptForRun = FStreamed && FSampling;
  FNotePending = false;
  FSampling = false;
  if (FStreamed) {
    // The file is let go; what was read stays readable, but no further record.
    if (!FKeptForRun) FStream.reset();
    FDataItemCount = FItemIndex;
    FRecordOnCount = FRecordOnIndex;
  }
}

void TXmlReader::NoteWhatTheRunMet() {
  if (FDataItemPath.HasRecord && FFirst.Records == 0) NoteNoRecords();
  // The stream's file, open since the first pass: lines are counted in the file read, not in
  // what its name gives now. (The notes are pending only while the stream is there.)
  const TXmlTextSource& source = FStream->Parser().Source();
  if (FFirst.Replacements > 0) {
    NoteInRunLog(ReplacedBytesNote(FFileName, FFirst.EncodingName, FFirst.Replacements,
                                   XmlTextLineOf(source, FFirst.FirstReplacement),
                                   "declare the file's encoding in its XML declaration if it is another one"));
  }
  // The first pass reads the first records whole, the second every record the run took.
  const TXmlPullParser::TUnexpanded* unexpanded = &FFirst.Unexpanded;
  if (unexpanded->Count == 0) unexpanded = &FStream->Parser().Unexpanded();
  if (unexpanded->Count > 0) {
    NoteInRunLog(FFileName + ": the entity reference " + unexpanded->First + " on line " +
                 IntToStr(XmlTextLineOf(source, unexpanded->FirstOffset)) +
                 " is left as written, as is every further reference to an entity: entities that the document "
                 "declares are not expanded");
  }
  if (FLateNames.Records() > 0) {
    NoteInRunLog(FLateNames.Text(FFileName, "elements or attributes", "the name", ScannedRecords, "records",
                                 "a record holding every element and attribute"));
  }
  if (FRepeated.Records() > 0) {
    NoteInRunLog(FFileName + ": " + IntToStr(FRepeated.Records()) +
                 " record(s) hold an element or attribute more than once under one column name, first record " +
                 IntToStr(FRepeated.FirstRecord()) + " with the name \"" + FRepeated.FirstName() +
                 "\"; the column keeps the last (an element as its XML text) and the values before it are left "
                 "out: choose the element as Record On to read each one as a row");
  }
}

bool TXmlReader::CheckDataItem(const std::string& path) {
  DataItem = path;
  const TXmlDataItemPath parsed = ParseXmlDataItemPath(path, false);
  if (!parsed.HasRecord || parsed.RecordName.empty()) return false;
  // The first record decides; the rest of the file is read when the records are.
  TXmlRecordStream stream;
  stream.Open(FFileName, parsed);
  TXmlLiteNode record;
  return stream.NextRecord(nullptr, record);
}

void TXmlReader::DetectRootName() { FRootName = DetectXmlRootName(FFileName); }

void TXmlReader::ListChildNodeNames() {
  TLog::GlobalLogger()->Debug("XmlReader.LocateDataItemContainer: " + DataItem);
  FChildNodeNames.Clear();
  TXmlNameIndex names;
  TXmlRecordStream stream;
  stream.Open(FFileName, ParseXmlDataItemPath(DataItem, true));
  stream.ListContainerChildren([&](std::string_view name) { names.AddIfAbsent(FChildNodeNames, name); });
}

void TXmlReader::BeginOpen(int valueLimit) {
  FValueLimit = valueLimit;
  LogFileInfo();
  FRecordNumber = 0;
  FRecordOnChoices.Clear();
  FRecordOnChoiceIndex.Clear();
  FChildNodeNames.Clear();
  FColumnNames.Clear();
  FColumnKeys.Clear();
  FRecordSlots.clear();
  FRecordOnSlots.clear();
  FRecordValues.Clear();
  FRecordOnValues.Clear();
  FRecordCount = 0;
  FDataItemCount = 0;
  FItemIndex = 0;
  FRecordOnIndex = 0;
  FRecordOnCount = 0;
  FNotePending = false;
  FSampling = false;
  FLateNames.Clear();
  FRepeated.Clear();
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
  FDataItemPath = ParseXmlDataItemPath(DataItem, false);
  TLog::GlobalLogger()->Debug("XmlReader.LocateDataItemContainer: " + DataItem);
}

void TXmlReader::PathNamesNoElement() const {
  throw Exception("The value-node path " + DataItem + " names no element in the file \"" + FFileName + "\".");
}

void TXmlReader::NoteNoRecords() const {
  NoteInRunLog("The value-node path " + DataItem + " finds no <" + FDataItemPath.RecordName +
               "> element in the file \"" + FFileName + "\"; no rows are read.");
}

// ---- over the cached document -------------------------------------------------------------

void TXmlReader::OpenWholeDocument(int valueLimit) {
  FKeptForRun = false;
  BeginOpen(valueLimit);
  FStreamed = false;
  FStream.reset();
  FDocument = TXmlDocCache::GetDocument(FFileName);
  if (!FDocument || !FDocument->document_element())
    throw Exception("File \"" + FFileName + "\" maybe not a valid XML file.");
  if (!LocateDataItemContainer()) PathNamesNoElement();
  FDataItemCount = FDataItemPath.HasRecord ? FRecordList.Count() : 1;
  FItemIndex = 0;
  SetCurrentRecord();
  FRecordOnIndex = 0;
  FRecordOnCount = 0;
  if (!RecordOn.empty() && FDataItemCount > 0) {
    LocateRecordOnContainer(FRecordNode, FRecordOnList, FRecordOnParent);
    FRecordOnCount = std::max(1, FRecordOnList.Count());
  }
  FRecordCount = CountRows();
  if (FRecordCount > 0) {
    std::vector<pugi::xml_node> first;
    for (int i = 0; i < std::min(FRecordList.Count(), ScannedRecords); ++i) first.push_back(FRecordList.Item(i));
    BuildColumns(first, FContainerNode);
    LoadRecordValues(FRecordNode);
    FRecordOnIndex = 0;
    LoadRecordOnValues(FRecordOnList);
  }
  PrepareColumnSlots();
}

bool TXmlReader::LocateDataItemContainer() {
  FContainerNode = *FDocument;
  pugi::xml_node element = FDocument->document_element();
  FRecordList.Clear();
  for (const std::string& step : FDataItemPath.Steps) {
    element = FindChildElement(element, step);
    FContainerNode = element;
  }
  if (!element || (FDataItemPath.HasRecord && FDataItemPath.RecordName.empty())) return false;
  if (FDataItemPath.HasRecord) FRecordList.Assign(element, FDataItemPath.RecordName);
  return true;
}

void TXmlReader::SetCurrentRecord() {
  FRecordNode = FRecordList.Count() > 0 ? FRecordList.Item(FItemIndex) : FContainerNode;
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

// ---- streamed from the file -------------------------------------------------------------

void TXmlReader::OpenStreamed(bool keptOpen, bool sample) {
  BeginOpen(0);
  FStreamed = true;
  FDocument.reset();
  if (keptOpen && FStream) {
    FStream->SetPath(FDataItemPath);
  } else {
    if (!FStream) FStream = std::make_unique<TXmlRecordStream>();
    FStream->Open(FFileName, FDataItemPath);
  }
  // Whatever the name gives by now, the columns and the rows come from the file open here.
  TFileIdentity identity;
  const bool identified = FStream->Parser().Source().Identity(identity);
  if (sample) FSampled.Remember(FFileName, identified ? &identity : nullptr);
  if (FStreamChunkSize > 0) FStream->Parser().Source().SetChunkSize(FStreamChunkSize);
  if (FDataItemPath.HasRecord && FDataItemPath.RecordName.empty()) PathNamesNoElement();
  ReadFirstPass(FFirst, identified ? &identity : nullptr);
  const int64_t records = FFirst.Records;
  FDataItemCount = static_cast<int>(std::min<int64_t>(FDataItemPath.HasRecord ? records : 1, INT_MAX));
  FRecordCount = RecordOn.empty() ? FDataItemCount : static_cast<int>(std::min<int64_t>(FFirst.Rows, INT_MAX));
  if (FRecordCount > 0) {
    const TXmlLiteNode record = FFirst.First.front();
    if (FDataItemPath.HasRecord)
      BuildColumns(FFirst.First, TXmlLiteNode());
    else
      BuildColumns(std::vector<TXmlLiteNode>(), record);
    FStreamRecord = record;
    LoadRecordValues(FStreamRecord);
    if (!RecordOn.empty()) {
      LocateRecordOnContainer(FStreamRecord, FStreamRecordOnList, FStreamRecordOnParent);
      FRecordOnCount = std::max(1, FStreamRecordOnList.Count());
      FRecordOnIndex = 0;
      LoadRecordOnValues(FStreamRecordOnList);
    }
  }
  PrepareColumnSlots();
  FNotePending = true;
  FStream->Rewind();
}

// Reads the whole file once: the document must be well-formed to its end, the path's elements
// must exist, and the records (and Record On rows) are counted; the first records are kept.
// An unchanged file read again with the same settings (the sample, then the run) is not.
void TXmlReader::ReadFirstPass(TFirstPass& pass, const TFileIdentity* identity) {
  if (identity && pass.Identified && pass.Identity == *identity && pass.FileName == FFileName &&
      pass.DataItem == DataItem && pass.RecordOn == RecordOn && pass.Levels == FLevels)
    return;
  pass = TFirstPass();
  FFirstRecords.Clear();
  TXmlElementList<TXmlLiteNode> list;
  TXmlLiteNode parent, record;
  while (true) {
    const bool keep = pass.Records < ScannedRecords;
    TXmlLiteTree* tree = nullptr;
    if (keep) {
      tree = &FFirstRecords;
    } else if (!RecordOn.empty()) {
      FTree.Clear();
      tree = &FTree;
    }
    if (!FStream->NextRecord(tree, record)) break;
    if (keep) pass.First.push_back(record);
    if (!RecordOn.empty()) {
      LocateRecordOnContainer(record, list, parent);
      pass.Rows += std::max(1, list.Count());
    }
    ++pass.Records;
  }
  FStream->ReadToEnd();
  if (!FStream->ContainerFound()) PathNamesNoElement();
  const TXmlTextSource& source = FStream->Parser().Source();
  pass.Replacements = source.Replacements();
  pass.FirstReplacement = source.FirstReplacementOffset();
  pass.EncodingName = source.EncodingName();
  pass.Unexpanded = FStream->Parser().Unexpanded();
  if (identity) {
    pass.Identified = true;
    pass.Identity = *identity;
    pass.FileName = FFileName;
    pass.DataItem = DataItem;
    pass.RecordOn = RecordOn;
    pass.Levels = FLevels;
  }
}

// ---- both ---------------------------------------------------------------------------------

template <class TNode>
void TXmlReader::LocateRecordOnContainer(TNode record, TXmlElementList<TNode>& list, TNode& parent) {
  try {
    list.Clear();
    parent = record;
    for (size_t i = 0; i < FRecordOnSteps.size() && parent; ++i) {
      list.Assign(ElementOfNode(parent), FRecordOnSteps[i]);
      if (i + 1 < FRecordOnSteps.size()) parent = list.Item(0);
    }
  } catch (const std::exception& e) {
    TLog::GlobalLogger()->Debug(std::string("TXmlReader.LocateRecordOnContainer: ") + e.what());
    throw Exception(e.what());
  }
}

template <class TNode>
bool TXmlReader::IsRecordOnLeaf(TNode element) const {
  return !RecordOn.empty() && FPath == RecordOn && FRecordOnLast == element.name();
}

template <class TNode>
std::string_view TXmlReader::LeafName(TNode element, int level, bool forColumn) {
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

template <class TNode>
void TXmlReader::BuildColumns(const std::vector<TNode>& records, TNode container) {
  FColumnNames.Clear();
  FColumnKeys.Clear();
  FRecordOnChoices.Clear();
  FRecordOnChoiceIndex.Clear();
  FRecordOnChoiceIndex.AddIfAbsent(FRecordOnChoices, "");
  FPath.clear();
  const int count = static_cast<int>(records.size());
  if (count == 0)
    Collect<TWalk::Columns>(container, FLevels);
  for (const TNode& record : records) Collect<TWalk::Columns>(record, FLevels);
  if (RecordOn.empty()) return;
  // From the Record On elements of every record scanned, not only the first.
  TXmlElementList<TNode> list;
  TNode parent;
  for (int i = 0; i < std::max(1, count); ++i) {
    LocateRecordOnContainer(count == 0 ? container : records[static_cast<size_t>(i)], list, parent);
    for (int j = 0; j < std::min(list.Count(), ScannedRecords); ++j) {
      FPath = RecordOn;
      Collect<TWalk::Columns>(list.Item(j), FLevels - 1);
    }
  }
  FPath.clear();
}

// ---- values ----------------------------------------------------------------------------

void TXmlReader::KeepValidUtf8(std::string& value) const {
  if (FCheckUtf8 && Utf8ValidPrefix(value.data(), value.size()) != value.size())
    value = DecodeBytesToUtf8(value, "utf8");
}

template <class TNode>
void TXmlReader::LoadRecordValues(TNode record) {
  FCheckUtf8 = MayHoldInvalidUtf8(record);
  FLoadingRecordOn = false;
  FValuesOnly = false;
  FRecordValues.Clear();
  FPath.clear();
  Collect<TWalk::Values>(record, FLevels);
}

template <class TNode>
void TXmlReader::LoadRecordOnValues(const TXmlElementList<TNode>& list) {
  if (RecordOn.empty()) return;
  FLoadingRecordOn = true;
  FValuesOnly = false;
  FRecordOnValues.Clear();
  if (TNode element = list.Item(FRecordOnIndex)) {
    FPath = RecordOn;
    // One level less than the record, as for the columns.
    Collect<TWalk::Values>(element, FLevels - 1);
    // The record is taken already: FItemIndex is its number.
    CheckLateNames(element, FRecordOnValues, FItemIndex <= ScannedRecords && FRecordOnIndex < ScannedRecords,
                   FLevels - 1);
    FPath.clear();
  }
  FLoadingRecordOn = false;
}

// A walk of values stores a value under every name the walk of the columns gives over the
// same element (and more, which Set is told): where all of those are columns, none is missing.
template <class TNode>
void TXmlReader::CheckLateNames(TNode element, const TXmlValueList& values, bool scanned, int level) {
  if (scanned || values.Strays() == 0) return;
  const std::string prefix = FPath;
  Collect<TWalk::Check>(element, level);
  FPath = prefix;
}

template <class TNode>
void TXmlReader::StoreWhole(TNode node) {
  TXmlValueList::TPrior prior;
  std::string& value = Target().Set(FPath, TXmlValueList::TKind::Element, true, prior);
  if (prior.Named) NoteRepeated(FPath, TXmlValueList::TKind::Element);
  value.clear();
  AppendXmlNodeText(value, node, FValueLimit);
  KeepValidUtf8(value);
}

// ---- the walk --------------------------------------------------------------------------

void TXmlReader::NoteName(TLateNames& notes, int record, std::string_view name, TXmlValueList::TKind kind) const {
  // Only the first record's name is kept: the name of its column is made for that one alone.
  if (notes.Records() == 0)
    notes.Note(record, FColumnKeys.ColumnName(name, kind));
  else
    notes.Note(record, name);
}

void TXmlReader::NoteRepeated(std::string_view name, TXmlValueList::TKind kind) {
  // A Record On element's values are read once its record is counted.
  NoteName(FRepeated, FLoadingRecordOn ? FItemIndex : FItemIndex + 1, name, kind);
}

template <TXmlReader::TWalk Walk>
void TXmlReader::NameColumn(std::string_view name, TXmlValueList::TKind kind) {
  if constexpr (Walk == TWalk::Columns)
    FColumnKeys.Add(FColumnNames, name, kind);
  else if (!FColumnKeys.Contains(name, kind))
    NoteName(FLateNames, FItemIndex, name, kind);
}

// One walk names the columns and takes a record's values, so both see the same elements under
// the same names; they part where a column is named or a value stored, and below the last
// level, where the values take an element's XML text whole.
template <TXmlReader::TWalk Walk, class TNode>
void TXmlReader::Collect(TNode node, int level) {
  if (node.type() == pugi::node_document) {
    TNode root = ElementOfNode(node);
    CollectChildren<Walk>(root, level);
    CollectAttributes<Walk>(root);
    return;
  }
  if (node.type() != pugi::node_element) return;
  if (!IsLeafElement(node)) {
    CollectChildren<Walk>(node, level);
    CollectAttributes<Walk>(node);
    return;
  }
  const size_t prefixLength = FPath.size();
  std::string_view name = LeafName(node, level, Walk != TWalk::Values);
  if (!name.empty()) {
    if constexpr (Walk != TWalk::Values) {
      NameColumn<Walk>(name, TXmlValueList::TKind::Element);
    } else {
      TXmlValueList::TPrior prior;
      // The walk of the columns names no element whose attributes speak for it.
      const bool columnName = FValuesOnly || !node.first_attribute() || node.first_child();
      std::string& value = Target().Set(name, TXmlValueList::TKind::Element, columnName, prior);
      if (prior.Held) {
        // A repeated element: the XML text of the last one.
        if (prior.Named && columnName) NoteRepeated(name, TXmlValueList::TKind::Element);
        value.clear();
        AppendXmlNodeText(value, node, FValueLimit);
      } else if (TNode child = node.first_child()) {
        value.assign(child.value());
        // A text in pieces (a leaf holds only character data then): the pieces joined.
        while ((child = child.next_sibling())) value.append(child.value());
      } else if (node.first_attribute()) {
        AppendXmlNodeText(value, node, FValueLimit);
      }
      KeepValidUtf8(value);
    }
  }
  FPath.resize(prefixLength);
  CollectAttributes<Walk>(node);
}

// Recursion here goes one level of the record deeper per call and stops at FLevels, which is
// never above MaxSublevel: deeper content is taken whole, without recursion.
template <TXmlReader::TWalk Walk, class TNode>
void TXmlReader::CollectChildren(TNode element, int level) {
  const size_t prefixLength = FPath.size();
  for (TNode child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (prefixLength > 0) FPath += '/';
    FPath += child.name();
    // The Record On elements are rows of their own; the record's other children go on.
    if (FPath != RecordOn) {
      if constexpr (Walk != TWalk::Values) {
        if (level < 2)
          NameColumn<Walk>(FPath, TXmlValueList::TKind::Element);
        else
          Collect<Walk>(child, level - 1);
      } else {
        const bool leaf = IsLeafElement(child);
        if (!FLoadingRecordOn && !leaf) FRecordOnChoiceIndex.AddIfAbsent(FRecordOnChoices, FPath);
        if (level >= 2) {
          Collect<Walk>(child, level - 1);
        } else if (leaf) {
          // The walk of the columns names the leaf here and goes no further: its attributes
          // are no columns.
          FValuesOnly = true;
          Collect<Walk>(child, level - 1);
          FValuesOnly = false;
        } else {
          StoreWhole(child);
        }
      }
    }
    FPath.resize(prefixLength);
  }
}

template <TXmlReader::TWalk Walk, class TNode>
void TXmlReader::CollectAttributes(TNode element) {
  const size_t prefixLength = FPath.size();
  for (auto a = element.first_attribute(); a; a = a.next_attribute()) {
    if (prefixLength > 0) FPath += '/';
    FPath += a.name();
    if constexpr (Walk != TWalk::Values) {
      NameColumn<Walk>(FPath, TXmlValueList::TKind::Attribute);
    } else {
      TXmlValueList::TPrior prior;
      const bool columnName = !FValuesOnly;
      std::string& value = Target().Set(FPath, TXmlValueList::TKind::Attribute, columnName, prior);
      if (columnName && prior.Named) NoteRepeated(FPath, TXmlValueList::TKind::Attribute);
      value.assign(a.value());
      KeepValidUtf8(value);
    }
    FPath.resize(prefixLength);
  }
}

// ---- stepping --------------------------------------------------------------------------

void TXmlReader::GotoIndex(int index) {
  FLateNames.Clear();
  FRepeated.Clear();
  FRecordValues.Clear();
  FRecordOnValues.Clear();
  FItemIndex = 0;
  FRecordNumber = 0;
  FRecordOnIndex = 0;
  FRecordOnCount = 0;
  if (FStreamed) {
    if (!FStream) return;  // closed
    FStream->Rewind();
  }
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
  if (FStreamed) {
    FTree.Clear();
    if (!FStream || !FStream->NextRecord(&FTree, FStreamRecord))
      throw Exception("File \"" + FFileName + "\" changed while it was read: record " +
                      IntToStr(static_cast<int64_t>(FItemIndex) + 1) + " of " + IntToStr(FDataItemCount) +
                      " is no longer there.");
    TakeRecord(FStreamRecord, FStreamRecordOnList, FStreamRecordOnParent);
  } else {
    SetCurrentRecord();
    TakeRecord(FRecordNode, FRecordOnList, FRecordOnParent);
  }
}

template <class TNode>
void TXmlReader::TakeRecord(TNode record, TXmlElementList<TNode>& recordOnList, TNode& recordOnParent) {
  LoadRecordValues(record);
  ++FItemIndex;
  CheckLateNames(record, FRecordValues, FItemIndex <= ScannedRecords, FLevels);
  if (!RecordOn.empty()) {
    LocateRecordOnContainer(record, recordOnList, recordOnParent);
    FRecordOnCount = std::max(1, recordOnList.Count());
    FRecordOnIndex = 0;
  }
}

void TXmlReader::NextRecordOn() {
  if (FRecordOnIndex < FRecordOnCount) {
    if (FStreamed)
      LoadRecordOnValues(FStreamRecordOnList);
    else
      LoadRecordOnValues(FRecordOnList);
  } else {
    FRecordOnValues.Clear();
  }
  ++FRecordOnIndex;
}

void TXmlReader::PrepareColumnSlots() {
  FRecordSlots.clear();
  FRecordOnSlots.clear();
  FRecordValues.ClearColumnMarks();
  FRecordOnValues.ClearColumnMarks();
  for (const TXmlColumnKeys::TKey& key : FColumnKeys.Keys()) {
    FRecordSlots.push_back(FRecordValues.ColumnSlot(key.Name, key.Kind));
    FRecordOnSlots.push_back(FRecordOnValues.ColumnSlot(key.Name, key.Kind));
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
