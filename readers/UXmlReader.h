// Reads an XML file as rows: the record elements that the value-node path names are the rows,
// their child elements (spread over `Sublevel` levels) and attributes the columns; with
// "Record On" every element it reaches inside a record is a row of its own that carries the
// values of its record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/UFileReader.h"
#include "engine/USampledFile.h"
#include "readers/UXmlDocCache.h"
#include "readers/UReaderNotes.h"
#include "readers/UXmlLiteTree.h"
#include "readers/UXmlRecordStream.h"
#include "readers/UXmlUtil.h"

namespace quarlen {

// Hash and equality of names compared without regard to ASCII letter case, as the reader's
// string lists compare them.
struct TXmlFoldHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const;
};
struct TXmlFoldEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// A string list's names kept in a hash beside it, so that adding a name that is not there yet
// costs one look-up however long the list has grown.
class TXmlNameIndex {
 public:
  // Adds the name to `list` unless the list holds it (letter case ignored).
  void AddIfAbsent(TStringList& list, std::string_view name);
  bool Contains(std::string_view name) const { return FNames.find(name) != FNames.end(); }
  void Clear() { FNames.clear(); }

 private:
  std::unordered_set<std::string, TXmlFoldHash, TXmlFoldEqual> FNames;
};

// Values of one row by name and by what gave them, an element or an attribute (an element and
// an attribute of one name are two values, never one), names compared without regard to ASCII
// letter case. Clearing keeps every name and buffer, so filling the list again record after
// record allocates nothing once the names have been seen.
class TXmlValueList {
 public:
  enum class TKind : uint8_t { Element, Attribute };
  void Clear() {
    ++FGeneration;
    FStrays = 0;
  }
  // What the list held under a name and kind before a Set: whether it held a value, and
  // whether the walk of the columns gives that name there too.
  struct TPrior {
    bool Held = false;
    bool Named = false;
  };
  // The value buffer of the name, which the list then holds; empty when it was not held.
  // `columnName`: the walk of the columns gives this name here too, so a name that is no
  // column counts as a stray.
  std::string& Set(std::string_view name, TKind kind, bool columnName, TPrior& prior) {
    return SetAt(Slot(name, kind), columnName, prior);
  }
  std::string& SetAt(int slot, bool columnName, TPrior& prior);
  // A fixed slot for the name and kind (held or not), for looking values up without hashing.
  int Slot(std::string_view name, TKind kind);
  // The slot of a column: values set under any other name or kind count as strays.
  int ColumnSlot(std::string_view name, TKind kind);
  void ClearColumnMarks();
  // Values set since the last Clear under names that the walk of the columns gives and that
  // are no column.
  int Strays() const { return FStrays; }
  // The value in a slot, or null when the list does not hold it now.
  const std::string* ValueAt(int slot) const;

 private:
  struct TEntry {
    std::string Value;
    uint64_t Generation = 0;
    bool Column = false;
    bool Named = false;  // in this generation
  };
  std::unordered_map<std::string, int, TXmlFoldHash, TXmlFoldEqual> FIndex[2];  // by kind
  std::vector<TEntry> FEntries;
  uint64_t FGeneration = 1;
  int FStrays = 0;
};

// The columns of a file: for each, the name the walks give and whether an element or an
// attribute gives it. A name that elements give in some records and attributes in some (or in
// the same one) is two columns, so that no column holds values of both: the attribute's keeps
// the name and the element's takes the name with "^1" (column names of XML never hold "^"),
// placed where the second kind was first met. A name only one kind gives keeps its name.
class TXmlColumnKeys {
 public:
  using TKind = TXmlValueList::TKind;
  struct TKey {
    std::string Name;
    TKind Kind;
  };
  void Clear();
  // Adds to `names` the column of the name and kind, unless there is one.
  void Add(TStringList& names, std::string_view name, TKind kind);
  bool Contains(std::string_view name, TKind kind) const;
  // The column name that values of the name and kind have, or would have beside the columns
  // there are.
  std::string ColumnName(std::string_view name, TKind kind) const;
  // Per column, in column order.
  const std::vector<TKey>& Keys() const { return FKeys; }

 private:
  struct TColumns {
    int Of[2] = {-1, -1};  // by kind
  };
  std::unordered_map<std::string, TColumns, TXmlFoldHash, TXmlFoldEqual> FNames;
  std::vector<TKey> FKeys;
};

// Batch runs (Open) stream the file in two passes, in memory that does not grow with it: the
// first checks the whole document, counts the records (and Record On rows) and keeps the
// first records, whose elements give the columns; the second reads the records as the engine
// asks for them. The wizard's preview (OpenPreview) walks the document that the document
// cache holds. Both follow one set of rules over either kind of node (UXmlLiteTree), so they
// give the same rows.
//
// The columns are those of the first ScannedRecords records (and as many Record On elements
// of each): an element or attribute first met later has none. Such a record is noted, and a
// run names the first of them once in its log.
//
// Where elements and attributes give the same column name (<rec k="A"><k>B</k></rec>, or <k>
// in one record and k="A" in another), each keeps a column of its own (TXmlColumnKeys): the
// attribute's is named k, the element's k^1. A column holds one value per row: of an element
// repeated under one name, the XML text of the last; a run names the first record that so
// loses a value once in its log.
class TXmlReader : public TFileReader {
 public:
  static constexpr int PreviewValueLimit = 60;
  static constexpr int ScannedRecords = 10;
  // Nested content is spread over at most this many levels, whatever the session says.
  static constexpr int MaxSublevel = 64;

  TXmlReader();
  ~TXmlReader() override;

  // Settings, written by the options before Open.
  std::string DataItem;  // "<root>|<container>|<record>"
  int Sublevel = 1;
  std::string RecordOn;  // "item", "lines/line" or "lines.line"

  // Reads the file as a stream. A path whose elements are not in the file raises; one whose
  // container holds no record element gives no rows, which the log notes. After a sample of
  // the same file (OpenForSample), the file the sample opened is read, and a file that was
  // replaced or written to since raises (TSampledFile). Each opening reads its columns and
  // rows from the one file it opened, whatever its name gives meanwhile.
  void Open() override;
  void OpenForSample(int rowCount) override;
  // Over the cached document, nested content cut after PreviewValueLimit characters (the
  // wizard's grid).
  void OpenPreview();
  // Over the cached document, as the preview but uncut: the same rows as Open.
  void OpenDocument();
  // Notes what a run met (bytes read as U+FFFD, no record found, names that are no columns,
  // entity references left as written) once per opening, unless it only took a sample, and
  // lets the file go.
  void Close() override;
  // True when the path finds at least one record element in this file.
  bool CheckDataItem(const std::string& path);
  // RootName := the root element's name sniffed from the head of the file.
  void DetectRootName();
  const std::string& GetRootName() const { return FRootName; }
  // ChildNodeNames := the distinct element names below the node the whole path leads to.
  void ListChildNodeNames();
  const TStringList& GetChildNodeNames() const { return FChildNodeNames; }
  // "" followed by the paths of elements with element content met while values were read.
  const TStringList& GetRecordOnChoices() const { return FRecordOnChoices; }

  int GetRecordIndex() override { return FRecordNumber; }
  std::string GetPositionText() override;
  void GotoIndex(int index) override;
  bool HasNext() override;
  void Next() override;
  std::string_view ColumnValueNoFileName(int index) override;

  // For tests: raw bytes per read of the streamed file.
  void SetStreamChunkSize(size_t size) { FStreamChunkSize = size; }
  // For tests: called by a run's Open once it checked the file its sample read, before it
  // reads (a test renames another file over the source there).
  static inline std::function<void(const std::string& fileName)> RunOpenHook;

 protected:
  int DoGetRecordCount() override { return FRecordCount; }

 private:
  // What the first pass over an unchanged file with the same settings found.
  struct TFirstPass {
    std::string FileName, DataItem, RecordOn;
    int Levels = 0;
    bool Identified = false;
    TFileIdentity Identity;  // of the file the pass read
    int64_t Records = 0, Rows = 0;
    std::vector<TXmlLiteNode> First;  // the first records, in FFirstRecords
    int64_t Replacements = 0, FirstReplacement = -1;
    std::string EncodingName;
    TXmlPullParser::TUnexpanded Unexpanded;  // in the records read whole
  };

  void BeginOpen(int valueLimit);
  void OpenWholeDocument(int valueLimit);
  // `keptOpen`: the stream a sample left open reads on, not the file opened again by name.
  // `sample`: the file opened is the one the run must read.
  void OpenStreamed(bool keptOpen, bool sample);
  void NoteWhatTheRunMet();
  // Reads the first pass unless `pass` holds that of the same file (`identity`, of the open
  // file) under the same settings.
  void ReadFirstPass(TFirstPass& pass, const TFileIdentity* identity);
  [[noreturn]] void PathNamesNoElement() const;
  void NoteNoRecords() const;
  bool LocateDataItemContainer();
  void SetCurrentRecord();
  int CountRows();
  void PrepareColumnSlots();
  bool RecordOnHasNext() const { return !RecordOn.empty() && FRecordOnIndex < FRecordOnCount; }
  bool DataItemHasNext() const { return FItemIndex < FDataItemCount; }
  void NextDataItem();
  void NextRecordOn();
  // The record's values, and its Record On elements located.
  template <class TNode>
  void TakeRecord(TNode record, TXmlElementList<TNode>& recordOnList, TNode& recordOnParent);

  template <class TNode>
  void LocateRecordOnContainer(TNode record, TXmlElementList<TNode>& list, TNode& parent);
  template <class TNode>
  void BuildColumns(const std::vector<TNode>& records, TNode container);
  template <class TNode>
  void LoadRecordValues(TNode record);
  template <class TNode>
  void LoadRecordOnValues(const TXmlElementList<TNode>& list);
  // What a walk over a record does at each element: name columns, store values, or look the
  // names a column walk gives up among the columns (a later record against the first ones).
  enum class TWalk { Columns, Values, Check };
  template <TWalk Walk>
  void NameColumn(std::string_view name, TXmlValueList::TKind kind);
  template <TWalk Walk, class TNode>
  void Collect(TNode node, int level);
  template <TWalk Walk, class TNode>
  void CollectChildren(TNode element, int level);
  template <TWalk Walk, class TNode>
  void CollectAttributes(TNode element);
  template <class TNode>
  void StoreWhole(TNode node);
  // Leaf name rule for Record On: the prefix is the Record On path and the element is its
  // last step.
  template <class TNode>
  bool IsRecordOnLeaf(TNode element) const;
  // The column (or value) name of a leaf element, the same rule for both; it may extend
  // FPath, which the caller cuts back. Empty when the element names no column.
  template <class TNode>
  std::string_view LeafName(TNode element, int level, bool forColumn);
  TXmlValueList& Target() { return FLoadingRecordOn ? FRecordOnValues : FRecordValues; }
  // A value stored under a name that is no column, past the records the columns come from:
  // the element is walked as the columns were, and the names they lack are noted.
  template <class TNode>
  void CheckLateNames(TNode element, const TXmlValueList& values, bool scanned, int level);
  // A value with bytes that are no UTF-8 (from a reference to no character) gets U+FFFD there.
  void KeepValidUtf8(std::string& value) const;
  // A value under a name that the row holds a value under already: the earlier one is lost.
  void NoteRepeated(std::string_view name, TXmlValueList::TKind kind);
  // Notes the record with the column name of the name and kind (built for the first only).
  void NoteName(TLateNames& notes, int record, std::string_view name, TXmlValueList::TKind kind) const;

  int FRecordCount = 0;
  TStringList FRecordOnChoices;
  TXmlNameIndex FRecordOnChoiceIndex;
  TXmlColumnKeys FColumnKeys;
  TStringList FChildNodeNames;
  std::string FRootName;
  int FValueLimit = 0;
  TXmlValueList FRecordValues;
  TXmlValueList FRecordOnValues;
  int FRecordNumber = 0;
  int FItemIndex = 0;
  int FDataItemCount = 0;
  int FRecordOnIndex = 0;
  int FRecordOnCount = 0;
  bool FLoadingRecordOn = false;
  bool FValuesOnly = false;     // a walk of values is where the walk of the columns does not go
  TLateNames FLateNames;        // records holding names that are no columns, since the rewind
  TLateNames FRepeated;         // records with values under names they held a value under
  bool FCheckUtf8 = true;       // the current record's values may hold bytes that are no UTF-8
  bool FStreamed = false;
  bool FSampling = false;

  TXmlDataItemPath FDataItemPath;
  std::string FRecordOnLast;    // the last step of RecordOn
  std::vector<std::string> FRecordOnSteps;
  int FLevels = 1;              // Sublevel within 0..MaxSublevel
  std::string FPath;            // the prefix of the node being collected
  std::vector<int> FRecordSlots, FRecordOnSlots;  // per column

  // Over the cached document.
  TXmlDocumentPtr FDocument;
  TSimpleDOMElementList FRecordList;
  TSimpleDOMElementList FRecordOnList;
  pugi::xml_node FContainerNode;
  pugi::xml_node FRecordNode;
  pugi::xml_node FRecordOnParent;

  // Streamed from the file.
  std::unique_ptr<TXmlRecordStream> FStream;
  TFirstPass FFirst;
  TXmlLiteTree FFirstRecords;  // the first records of the file, kept from the first pass
  TXmlLiteTree FTree;          // the current record
  TXmlLiteNode FStreamRecord;
  TXmlLiteNode FStreamRecordOnParent;
  TXmlElementList<TXmlLiteNode> FStreamRecordOnList;
  size_t FStreamChunkSize = 0;
  bool FNotePending = false;   // the notes of this opening are still to be logged
  TSampledFile FSampled;       // the file the last sample read
  bool FKeptForRun = false;    // FStream is the sample's, left open for the run
};

}  // namespace quarlen
