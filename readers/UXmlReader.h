// Reads an XML file as rows: the record elements that the value-node path names are the rows,
// their child elements (spread over `Sublevel` levels) and attributes the columns; with
// "Record On" every element it reaches inside a record is a row of its own that carries the
// values of its record. The document comes from the process-wide cache (UXmlDocCache).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/UFileReader.h"
#include "readers/UXmlDocCache.h"
#include "readers/UXmlUtil.h"

namespace quarlen {

// Name=value pairs of one row, names compared without regard to ASCII letter case. Clearing
// keeps every name and buffer, so filling the list again record after record allocates
// nothing once the names have been seen.
class TXmlValueList {
 public:
  void Clear() { ++FGeneration; }
  bool Holds(std::string_view name) const;
  // The value buffer of the name, which the list then holds; empty when it was not held.
  std::string& Set(std::string_view name);
  // A fixed slot for the name (held or not), for looking values up without hashing.
  int Slot(std::string_view name);
  // The value in a slot, or null when the list does not hold it now.
  const std::string* ValueAt(int slot) const;

 private:
  struct TFoldHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const;
  };
  struct TFoldEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  struct TEntry {
    std::string Name;
    std::string Value;
    uint64_t Generation = 0;
  };
  std::unordered_map<std::string, int, TFoldHash, TFoldEqual> FIndex;
  std::vector<TEntry> FEntries;
  uint64_t FGeneration = 1;
};

class TXmlReader : public TFileReader {
 public:
  static constexpr int PreviewValueLimit = 60;
  // Nested content is spread over at most this many levels, whatever the session says.
  static constexpr int MaxSublevel = 64;

  TXmlReader();

  // Settings, written by the options before Open.
  std::string DataItem;  // "<root>|<container>|<record>"
  int Sublevel = 1;
  std::string RecordOn;  // "item", "lines/line" or "lines.line"

  void Open() override;
  // As Open, with nested content cut after PreviewValueLimit characters (the wizard's grid).
  void OpenPreview();
  void Close() override {}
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

 protected:
  int DoGetRecordCount() override { return FRecordCount; }

 private:
  // Parses (or takes from the cache) and locates the records; false when the path names no
  // element (the reader then holds no rows).
  bool OpenDocument(int valueLimit);
  bool LocateDataItemContainer();
  void SetCurrentRecord();
  void LocateRecordOnContainer(pugi::xml_node record, TSimpleDOMElementList& list, pugi::xml_node& parent);
  int CountRows();
  void BuildColumns();
  void CollectColumns(pugi::xml_node node, int level);
  void CollectColumnsOfChildren(pugi::xml_node element, int level);
  void AddAttributeColumns(pugi::xml_node element);
  void LoadRecordValues();
  void LoadRecordOnValues();
  void CollectValues(pugi::xml_node node, int level);
  void CollectValuesOfChildren(pugi::xml_node element, int level);
  void StoreAttributes(pugi::xml_node element);
  void StoreWhole(pugi::xml_node node);
  TXmlValueList& Target() { return FLoadingRecordOn ? FRecordOnValues : FRecordValues; }
  // The element the path starts from: the root element for the document.
  pugi::xml_node ElementOf(pugi::xml_node node) const;
  bool RecordOnHasNext() const { return !RecordOn.empty() && FRecordOnIndex < FRecordOnCount; }
  bool DataItemHasNext() const { return FItemIndex < FDataItemCount; }
  void NextDataItem();
  void NextRecordOn();
  // Leaf name rule for Record On: the prefix is the Record On path and the element is its
  // last step.
  bool IsRecordOnLeaf(pugi::xml_node element) const;
  // The column (or value) name of a leaf element, the same rule for both; it may extend
  // FPath, which the caller cuts back. Empty when the element names no column.
  std::string_view LeafName(pugi::xml_node element, int level, bool forColumn);
  void PrepareColumnSlots();

  TXmlDocumentPtr FDocument;
  int FRecordCount = 0;
  TSimpleDOMElementList FRecordList;
  TSimpleDOMElementList FRecordOnList;
  TStringList FRecordOnChoices;
  TStringList FChildNodeNames;
  std::string FRootName;
  int FValueLimit = 0;
  pugi::xml_node FContainerNode;
  pugi::xml_node FRecordNode;
  pugi::xml_node FRecordOnParent;
  TXmlValueList FRecordValues;
  TXmlValueList FRecordOnValues;
  int FRecordNumber = 0;
  int FItemIndex = 0;
  int FDataItemCount = 0;
  int FRecordOnIndex = 0;
  int FRecordOnCount = 0;
  bool FListingMode = false;
  bool FLoadingRecordOn = false;

  std::string FRecordName;      // the last step of the path
  std::string FRecordOnLast;    // the last step of RecordOn
  std::vector<std::string> FRecordOnSteps;
  int FLevels = 1;              // Sublevel within 0..MaxSublevel
  std::string FPath;            // the prefix of the node being collected
  std::string FScratch;         // XML text being built
  std::vector<int> FRecordSlots, FRecordOnSlots;  // per column
};

}  // namespace quarlen
