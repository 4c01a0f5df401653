// Base of every writer of a file: file name (with date macros expanded), output encoding,
// output column names and types, the current row, and the routing of source columns to output
// columns through an index map.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/UStringList.h"
#include "engine/UDataWriter.h"
#include "engine/UTableStruct.h"

namespace quarlen {

class TTargetLock;

class TFileWriter : public TDataWriter {
 public:
  TFileWriter();
  ~TFileWriter() override;

  // FullName is the name with "#yyyy#", "#mm#" ... expanded; every file operation uses it.
  void SetFileName(const std::string& name);
  const std::string& GetFileName() const { return FFileName; }
  const std::string& GetFullName() const { return FFullName; }
  // A code ("utf8bom") or a display name ("UCS-2LE (Unicode Little Endian)").
  void SetEncoding(const std::string& text) { FEncoding = text; }
  const std::string& GetEncoding() const { return FEncoding; }
  void SetColumnNames(const TStringList& list) { FColumnNames.Assign(list); }
  // Keeps the reference (not owned) and copies the structure's column names.
  void SetTableStruct(TTableStruct* tableStruct);
  TTableStruct* GetTableStruct() const { return FTableStruct; }
  const std::string& GetTableName() const { return FTableName; }
  // Creates every missing folder of FullName. Those it made go again, when empty, if the output
  // is dropped (RemoveMadeFolders); once the output has taken the target's place they stay.
  void ForceFileFolder();

  // Entry i: the output column (decimal) that receives source column i; "-1" drops it.
  // Empty: source column i goes to output column i.
  TStringList& GetIndexMap() { return FIndexMap; }
  TFieldTypeDict& GetColumnTypes() { return FColumnTypes; }
  const TStringList& GetSourceColumnNames() const { return FSourceColumnNames; }
  const TStringList& GetRowValues() const { return FRowValues; }

  // When true a value that is exactly "null" is stored as the empty text.
  virtual bool IsNullTextAsEmpty() { return false; }
  // The target is a pipe or a device written as the rows come: what it got stays, however
  // the item ends. A writer that gathers its whole output first answers true once the pipe or
  // device got a part of it and not all.
  virtual bool IsStreamTarget() const;
  // For such a target, the records whose every byte it got; 0 for any other.
  virtual int64_t DeliveredRecords() const { return 0; }

  const TStringList& GetColumnNames() override { return FColumnNames; }
  // One empty value per output column (the buffers are reused from row to row).
  void NewRow() override;
  // Stores the value in the output column the index map names. An index-map text that is
  // not a number raises the conversion error; a column beyond the row raises
  // "List index out of bounds (n)".
  void SetValue(int index, std::string_view value) override;
  // "To File: " + FullName.
  std::string GetDescription() override;
  void InitBySourceTableStruct(TTableStruct& tableStruct) override;
  // The index-map size when there is a map, else the number of output columns.
  int GetColumnCount() override;

 protected:
  // Holds the target against other runs (TTargetLock) from before it is read or written until
  // it is replaced or dropped: a second run into it waits. Once per output.
  void LockTarget();
  void UnlockTarget();
  // The output took the target's place: the folders made for it stay.
  void KeepMadeFolders() { FMadeFolders.clear(); }
  // The output was dropped: the folders ForceFileFolder made for it are removed, deepest first,
  // each only while empty; a folder that was there before is never touched. After the target's
  // temporary and lock files are gone.
  void RemoveMadeFolders();
  // False for a file that is no target of the run (the bad-row file): it is never waited for.
  bool FHoldsTarget = true;

  std::string FTableName;
  TFieldTypeDict FColumnTypes;
  std::string FEncoding;
  std::string FFileName;
  std::string FFullName;
  TStringList FColumnNames;
  TStringList FSourceColumnNames;
  TTableStruct* FTableStruct = nullptr;  // not owned
  TStringList FIndexMap;
  TStringList FRowValues;

 private:
  std::unique_ptr<TTargetLock> FTargetLock;
  std::vector<std::string> FMadeFolders;  // by ForceFileFolder, from the top down
};

}  // namespace quarlen
