// Turns a JSON file into rows and columns. The layout of the file is the cached object reader's
// business; this reader walks the tree of the current object: a value-node path chooses where
// the records are, "Sublevel" how deep nested objects spread into columns of their own, the
// array modes how arrays and nested values show, and "Record On" which nested arrays give one
// row per element.
//
// Values are kept per column as views into the current tree (copied only when a string holds
// escapes), so the record path allocates nothing once the buffers have grown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/UStringList.h"
#include "engine/UFileReader.h"
#include "engine/USampledFile.h"
#include "readers/UJsonArrayStream.h"
#include "readers/UJsonObjectReader.h"
#include "readers/UReaderNotes.h"

namespace quarlen {

inline constexpr const char* JsonArrayObjectMode = "[ARRAY]/{OBJECT}";
inline constexpr const char* JsonWholeStringMode = "Whole JSON String";
inline constexpr const char* JsonUseFirstItem = "Use First Item";
inline constexpr const char* JsonFlatArrayItems = "Flat Array Items";

// The message for a JSON file the parser refused: its reason, the file, and the line and column
// where it stopped.
std::string JsonFileParseError(const EJsonException& error, const std::string& fileName);

// The cursor of one "Record On" level: the array of that level in the current row (none when
// the level did not resolve) and the element the row uses.
struct TJsonNodeFetchInfo {
  const TJsonNode* Node = nullptr;
  int Index = 0;
};

class TJsonReader : public TFileReader {
 public:
  TJsonReader();
  ~TJsonReader() override;

  // Settings, written by the options before Open.
  std::string Encoding;
  std::string DataItem;
  int Sublevel = 1;
  std::string RecordOn;
  std::string ArrayDataMode = JsonUseFirstItem;
  std::string ArrayObjectValueMode = JsonArrayObjectMode;

  // Filled by Open / OpenStructure.
  TStringList ChildItems;
  TStringList RecordOnChoices;
  std::string LastStepName;
  std::string LastStep;
  int DataItemCount = 0;
  int ItemIndex = 0;
  int RecordNumber = 0;
  int RecordCount = 0;
  int RecordOnProduct = 1;

  // A whole document whose records are the objects of one array, reached from the root by
  // member names, is streamed: read through once, then an element at a time. Anything else is
  // parsed into a tree as OpenDocument does; both give the same columns, rows and errors. An
  // empty array holds no record: no rows, which the log notes. After a sample of the same file
  // (OpenForSample), a file that was replaced or written to since raises (TSampledFile), and
  // the run reads what the sample read (its text, tree or open file), not the file anew.
  void Open() override;
  void OpenForSample(int rowCount) override;
  // Open on the tree of the whole document, whatever its shape.
  void OpenDocument();
  // The last Open streams.
  bool IsStreamed() const { return FStream != nullptr; }
  // Open without the Record On cursors and the record count: columns, child items and the
  // Record On choices for the wizard. A path that resolves to nothing gives no columns; one
  // that looks into an object that does not parse raises the parser's reason and its place.
  void OpenStructure();
  // For tests: called by a run's Open once it checked the file its sample read, before it
  // reads (a test renames another file over the source there).
  static inline std::function<void(const std::string& fileName)> RunOpenHook;
  // Warns once (run log and log) when records held keys that are not columns: the columns
  // come from the first objects only, and such values would otherwise go without a word.
  // After a run (not a sample) it also notes bytes read as U+FFFD, an empty array, and
  // records holding two keys of one column (keys that differ only in letter case).
  void Close() override;
  void GotoIndex(int index) override;
  bool HasNext() override;
  // A current object that does not parse makes a bad record: its values raise the parser's
  // message with the line, and the bad-row file receives the object's text.
  void Next() override;
  // The 1-based number of the record read last (its object, or its Record On row), so that
  // messages name the record that failed.
  int GetRecordIndex() override { return RecordNumber; }
  bool IsRecordCountEstimated() override;
  std::string_view ColumnValueNoFileName(int index) override;
  std::string_view FilteredValue(int index) override;
  int GetRawValueCount() override;
  std::string GetFileEncoding() override;

  // DataItem := path; true when it resolves in the file.
  bool CheckDataItem(const std::string& path);
  // The first child item of the whole document ("{}"): the first member of a top-level
  // object, "{}" for a top-level array of objects, "" when there is none.
  std::string GetDefaultDataItem();

  const TJsonNode* ContainerNode() const { return FContainerNode; }
  const TJsonNode* RecordNode() const { return FRecordNode; }

 protected:
  int DoGetRecordCount() override { return RecordCount; }

 private:
  struct TSlots;  // per-column values of one record

  void OpenCommon(bool structureOnly, bool stream, bool kept = false);
  void NoteWhatTheRunMet();
  bool OpenStream();
  void UseStream();
  [[noreturn]] void ParseFailed(const EJsonException& e);
  void TakeObjectReader();
  void PrepareObjectReader();
  void NoteObjectFailed(const EJsonException& e);
  bool IsRootPath() const;
  bool IsMultiObjectRoot() const;
  void LocateDataItemContainer();
  // The steps of DataItem, split once: a path into every object of a file is resolved in each.
  struct TPathStep {
    std::string Text;          // as written
    std::string Member;        // before the first "^"
    std::vector<int> Indexes;  // the "^n" after it
    std::string Error;         // an index that is no number: raised when the step is reached
  };
  const std::vector<TPathStep>& PathSteps();
  void CountDataItems();
  void SetCurrentRecord();
  void BuildColumns();
  // The columns of FContainerNode: of its first elements when it is a list of objects, else its own.
  void CollectContainerColumns(std::string& prefix);
  void ListChildItems();
  void AddColumn(std::string_view name);
  int ColumnOf(std::string_view name) const;
  void LocateFirstRecordOnContainer();
  void AdvanceRecordOn();
  bool RecordOnHasNext() const;
  bool DataItemHasNext();
  void NextDataItem();
  void NextRecordOn();
  void LoadRecordValues();
  void LoadRecordOnValues();
  // What a walk over a record does at each value: name its column or store it (in slots).
  enum class TWalk { Columns, Values };
  template <TWalk Walk>
  void Collect(const TJsonNode* node, std::string& prefix, int level, TSlots* slots);
  template <TWalk Walk>
  void Take(std::string_view name, const TJsonNode* node, TSlots* slots);
  void StoreValue(std::string_view name, const TJsonNode* node, TSlots& slots);
  void NoteSharedColumn(int column, std::string_view name, const TSlots& slots, size_t stored);
  bool ReadObjectReaderNext();
  // Of a file of several objects read with a path into each: the current object has an item
  // left, or the next object that has one (or does not parse) becomes current.
  bool ObjectItemsLeft();
  void RewindObjects();
  bool OpenEveryObject(bool structureOnly);
  bool CollectObjectColumns(bool& parsedOne);
  // The item of the container a record comes from.
  int CurrentItem() const { return FEveryObject ? FObjectItem : ItemIndex; }

  std::shared_ptr<TJsonObjectReader> FObjectReader;
  std::unique_ptr<TJsonArrayStream> FStream;  // set instead of FObjectReader when streaming
  const TJsonNode* FContainerNode = nullptr;
  const TJsonNode* FRecordNode = nullptr;
  TStringList FRecordOnSteps;
  std::vector<TJsonNodeFetchInfo> FFetchInfos;  // one per Record On level, in level order
  std::string FRecordOnPrefix;                  // the Record On levels joined by "/"
  std::string FPrefix;                          // column name being built, reused
  std::vector<TPathStep> FPathSteps;            // of FPathStepsOf
  std::string FPathStepsOf;
  bool FPathStepsSplit = false;
  bool FRootPath = true;
  bool FMultiObjectRoot = false;
  // A path into the objects of a file of several that names none of them ("^n" on its first
  // step): every object's records are read, an object after the other.
  bool FEveryObject = false;
  int FObjectItem = 0;       // the current object's next item
  int FObjectItemCount = 0;  // the current object's items
  bool FObjectBad = false;   // the current object does not parse: one bad record
  // Objects whose path found nothing (no such member), and the line of the first; objects
  // whose path found an empty array, since the last rewind.
  int64_t FPathMissing = 0, FPathMissingLine = 0;
  int64_t FEmptyArrays = 0;
  bool FUseFirstItem = true;
  bool FArrayObjectText = true;

  // Column look-up ignoring letter case, as the column list does.
  struct TCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const;
  };
  struct TCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::unordered_map<std::string, int, TCaseHash, TCaseEqual> FColumnIndex;
  std::unique_ptr<TSlots> FRecordValues;
  std::unique_ptr<TSlots> FRecordOnValues;

  // Keys met in records that are not columns, since the last rewind.
  TLateNames FLateKeys;
  // Records in which two keys gave one column, since the last rewind.
  TSharedColumnKeys FSharedKeys;
  int FLoadingRecord = 0;  // the 1-based number of the record whose values are being loaded

  TSampledFile FSampled;      // the file the last sample read
  bool FSampling = false;     // opened for a sample: the run that follows notes what it meets
  bool FKeptForRun = false;   // the sample's stream or object reader, kept for the run
  std::string FKeptDataItem, FKeptEncoding;  // what the sample read with
  // The object the path looks into (object 0 of a file of several objects, or the one the
  // path's first index names) did not parse, and why.
  bool FObjectFailed = false;
  EJsonException FObjectError{""};
  bool FNotePending = false;  // a run's notes are still to be logged
  bool FEmptyArray = false;   // the path leads to an array without elements

  // The current record did not parse: its message, and the object's text for the bad rows.
  bool FBadRecord = false;
  std::string FBadMessage;
  std::string FBadText;
  EJsonException FBadError{""};
};

}  // namespace quarlen
