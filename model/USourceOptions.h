// The base of every source option model: the source's columns, the user's column selection,
// a sample of the first rows, the table structure, and the data reader the conversion reads.
#pragma once

#include <memory>
#include <string>

#include "app/UStringList.h"
#include "engine/UDataReader.h"
#include "engine/UItemOptions.h"
#include "engine/UPartColumnDataReader.h"
#include "engine/UTableStruct.h"
#include "model/UConvertTypeOptions.h"
#include "model/UDataConvertModel.h"
#include "model/UNTo1SourceColumnsAdapter.h"

namespace quarlen {

class TSourceOptions : public TDataConvertModel, public TItemSourceOptions {
 public:
  static constexpr int SampleRowCount = 10;

  TSourceOptions();
  ~TSourceOptions() override;
  // Makes the table structure and the format's reader (CreateTableStruct, CreateDataReader),
  // then the column-selection adapter.
  void Init() override;

  std::string SetType = SetType1To1;
  std::string SourceBaseName;
  std::string ItemName;
  bool MapColumns = false;
  // Many to one: the shared target takes each file's own columns (JSON and XML targets)
  // instead of fixing them with the first file's. Set by the item map before each item.
  bool NTo1OwnColumns = false;
  TStringList SelectedIndexes;  // 0-based column numbers in decimal, in output order
  TStringList SelectedNames;    // parallel to SelectedIndexes
  TStringList OriginNames;      // the source's columns at the last Refresh
  TSampleRows SampleRows;       // up to 10 rows
  TNTo1SourceColumnsAdapter NTo1Adapter;
  std::unique_ptr<TDataReader> DataReader;
  std::unique_ptr<TTableStruct> TableStruct;
  std::unique_ptr<TPartColumnDataReaderAdapter> PartColumnAdapter;

  // Keys "Columns" (1-based), "SelectedColumnNames", "MapColumns".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
  // Re-reads the column names and the sample rows through the reader.
  void Refresh() override;
  std::string GetDebugDescription() const override;

  virtual void CreateTableStruct();
  // The reader the conversion reads: the format's reader, or a column selection over it.
  TDataReader* GetDataReader() override;
  virtual void CreateDataReader() = 0;
  virtual void ConfigDataReader() = 0;
  virtual void ReconfigDataReader();
  virtual void SetTableStructColumns();
  // For each selected column number the source's name of it; "" for a number the source
  // does not have (-1 included).
  TStringList GetSelectedColumnNames() const override;
  virtual void CheckSelectedColumns();
  virtual bool HasHeader() const;
  virtual void BeforePrepareConvert() {}
  virtual int IndexOfColumn(const std::string& name) const;
  virtual void PrepareTableStruct();
  virtual std::string GetSourceDesc() const = 0;
  virtual std::string GetSourceName() const = 0;
  virtual void SetSourceItem(const std::string& name) = 0;
  virtual void SetValueByName(const std::string& name, const std::string& value) = 0;
  virtual std::string GetValueByName(const std::string& name) const = 0;

  // Once before a conversion: refresh, check and complete the selection, configure the reader.
  // `refreshed`: the options were refreshed for this very item just before (when the session
  // selected it), so its sample is not read a second time.
  void PrepareConvert(bool refreshed = false) override;
  // How many times Refresh completed: tells whether a step refreshed the options.
  uint64_t GetRefreshCount() const { return FRefreshCount; }
  void SelectAllColumns();
  bool IsAllColumnsSelected() const;
  void RebuildColumnIndexes();
  int SelectedColumnCount() const override { return SelectedIndexes.Count(); }
  int OriginColumnCount() const override { return OriginNames.Count(); }
  TTableStruct& GetTableStruct() override { return *TableStruct; }
  const TSampleRows& GetSampleRows() const override { return SampleRows; }
  const TStringList& GetOriginNames() const override { return OriginNames; }
  bool IsColumnSelected(int column) const { return SelectedIndexOf(column) >= 0; }
  int SelectedIndexOf(int column) const;
  void ClearSelectedColumns();
  void AddSelectedColumn(int column, const std::string& name);
  // Before each item of a many-to-many set.
  void PrepareNToNItem();
  // Before each item of a many-to-one set, after the set pointed the options at the item.
  void PrepareNTo1Item(int itemIndex);

 private:
  // One warning naming the columns of the current file that the target leaves out because the
  // first file did not have them (columns the user left out are not named).
  void WarnOfColumnsLeftOut() const;
  uint64_t FRefreshCount = 0;
};

}  // namespace quarlen
