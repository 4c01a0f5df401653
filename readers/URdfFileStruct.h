// A loaded RDF file: the triple table, the loader of its format, both data views and the lists
// they share, with row navigation across chunks for files loaded in parts. TRdfFileStructCache
// keeps one loaded structure per file so that a page and a reader do not parse it twice.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/UStringList.h"
#include "readers/URdfDataModeStrategy.h"
#include "readers/URdfLoader.h"
#include "readers/URdfTripleTable.h"

namespace quarlen {

class TRdfFileStruct {
 public:
  // Files up to this size are loaded whole; larger ones in chunks.
  static constexpr int64_t WholeFileLimit = 20971520;

  TRdfFileStruct();
  ~TRdfFileStruct();
  TRdfFileStruct(const TRdfFileStruct&) = delete;
  TRdfFileStruct& operator=(const TRdfFileStruct&) = delete;

  // Raises "Not supported RDF format" for a syntax without a loader.
  void LoadFromFile(const std::string& fileName);
  // "S-P-O" or "Relational"; any other value raises a message naming the setting. The
  // relational view of a file loaded in chunks loads it whole first.
  void SetDataMode(const std::string& mode);
  void SetClassType(const std::string& classType);
  void RebuildColumnCaptions();
  bool IsStreaming() const { return FDataMode == "S-P-O" && !FWholeFile; }
  int64_t GetRecordCount();
  void LoadPreviewRows(int count);
  void OpenQuery();
  void CloseQuery();
  // Positions on row `index` (0-based), crossing chunks; past the end HasNext is false.
  void GotoIndex(int64_t index);
  // A row stands under the cursor (the next chunk is loaded when the current one is used up).
  bool HasNext();
  void Next();
  void ReadRowValues(std::vector<std::string>& values);

  const std::string& DataMode() const { return FDataMode; }
  const std::string& ClassType() const { return FClassType; }
  const std::string& Format() const { return FFormat; }
  const std::string& FileName() const { return FFileName; }
  bool WholeFile() const { return FWholeFile; }
  bool SmallFile() const { return FSmallFile; }
  const TStringList& Prefixes() const { return FPrefixes; }
  const TStringList& ClassTypes() const { return FClassTypes; }
  const TStringList& Columns() const { return FColumns; }
  const TStringList& ColumnCaptions() const { return FColumnCaptions; }
  const TRdfPreviewRows& PreviewRows() const { return FPreviewRows; }
  TRdfTripleTable& Table() { return FTable; }

 private:
  void CreateLoader(bool whole);
  TRdfDataModeStrategy& Current() { return *FCurrent; }

  std::string FFileName;
  std::string FDataMode = "S-P-O";
  std::string FClassType;
  TRdfTripleTable FTable;
  std::unique_ptr<TRdfLoader> FLoader;
  bool FWholeFile = false;
  bool FSmallFile = false;
  std::string FFormat;
  TStringList FPrefixes;
  TStringList FClassTypes;
  TStringList FColumns;
  TStringList FColumnCaptions;
  TRdfPreviewRows FPreviewRows;
  TSPOStrategy FSpoStrategy;
  TRelationalStrategy FRelationalStrategy;
  TRdfDataModeStrategy* FCurrent = nullptr;
  bool FHasRow = false;  // the open query stands on a row
};

class TRdfFileStructCache {
 public:
  static constexpr int MaxEntries = 21;
  // The loaded structure of the file, reloaded when its modification stamp changed. Callers
  // share ownership, so a structure dropped from the cache stays valid while in use.
  static std::shared_ptr<TRdfFileStruct> GetFileStruct(const std::string& fileName);
  static void Clear();
  static int Count();
};

}  // namespace quarlen
