// The source options base.
#include "model/USourceOptions.h"

#include <algorithm>

#include "app/ULog.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "engine/UFilterDataReader.h"
#include "text/UStrUtils.h"

namespace quarlen {

TSourceOptions::TSourceOptions() {
  NTo1Adapter.OriginNames = &OriginNames;
  NTo1Adapter.SelectedIndexes = &SelectedIndexes;
  NTo1Adapter.SelectedNames = &SelectedNames;
}

TSourceOptions::~TSourceOptions() {
  // The column decorator wraps DataReader: it goes first.
  PartColumnAdapter.reset();
  DataReader.reset();
}

void TSourceOptions::Init() {
  TDataConvertModel::Init();
  CreateTableStruct();
  CreateDataReader();
  PartColumnAdapter = std::make_unique<TPartColumnDataReaderAdapter>();
}

void TSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TStringList columns, names;
  for (int i = 0; i < SelectedIndexes.Count(); ++i) {
    columns.Add(IntToStr(StrToInt(SelectedIndexes[i]) + 1));
    names.Add(i < SelectedNames.Count() ? SelectedNames[i] : std::string());
  }
  TMemIniFile ini(fileName);
  ini.WriteString(section, "Columns", columns.Join("|"));
  ini.WriteString(section, "SelectedColumnNames", names.Join("|"));
  ini.WriteBool(section, "MapColumns", MapColumns);
  ini.UpdateFile();
}

void TSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  MapColumns = ini.ReadBool(section, "MapColumns", false);
  std::string columns = ini.ReadString(section, "Columns", "");
  if (!columns.empty()) {
    TStringList parts;
    SplitString(columns, "|", parts);
    SelectedIndexes.Clear();
    for (auto& part : parts) SelectedIndexes.Add(IntToStr(StrToInt(part) - 1));
  }
  std::string names = ini.ReadString(section, "SelectedColumnNames", "");
  if (!names.empty()) SplitString(names, "|", SelectedNames);
}

bool TSourceOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TSourceOptions>(other);
  return SelectedIndexes.Text() == o.SelectedIndexes.Text() &&
         SelectedNames.Text() == o.SelectedNames.Text() && MapColumns == o.MapColumns;
}

void TSourceOptions::Refresh() {
  OriginNames.Clear();
  SampleRows.clear();
  TableStruct->Clear();
  ReconfigDataReader();
  DataReader->OpenForSample(SampleRowCount);
  try {
    int records = DataReader->GetRecordCount();
    int columns = DataReader->GetColumnCount();
    for (int c = 0; c < columns; ++c) OriginNames.Add(DataReader->GetColumnName(c));
    // The count is only what the reader expects; a reader that ends sooner stops the sample.
    for (int r = 0; r < std::min(records, SampleRowCount) && DataReader->HasNext(); ++r) {
      DataReader->Next();
      TStringList row;
      for (int c = 0; c < columns; ++c) row.Add(std::string(DataReader->GetValue(c)));
      SampleRows.push_back(std::move(row));
    }
  } catch (...) {
    DataReader->Close();
    throw;
  }
  DataReader->Close();
  ++FRefreshCount;
}

std::string TSourceOptions::GetDebugDescription() const {
  return TDataConvertModel::GetDebugDescription() + "\r\nSource:" + GetSourceDesc();
}

void TSourceOptions::CreateTableStruct() { TableStruct = std::make_unique<TTableStruct>(); }

TDataReader* TSourceOptions::GetDataReader() {
  if (IsAllColumnsSelected()) {
    // The reader gives every column in source order; the numbers say so too, so that a file
    // of a folder never keeps the order an earlier file's columns needed.
    SelectedIndexes.Clear();
    for (int i = 0; i < OriginNames.Count(); ++i) SelectedIndexes.Add(IntToStr(i));
    return DataReader.get();
  }
  RebuildColumnIndexes();
  return PartColumnAdapter->CreateReader(DataReader.get(), &SelectedIndexes);
}

void TSourceOptions::ReconfigDataReader() { ConfigDataReader(); }

void TSourceOptions::SetTableStructColumns() { TableStruct->SetColumnNames(SelectedNames); }

TStringList TSourceOptions::GetSelectedColumnNames() const {
  TStringList names;
  for (auto& index : SelectedIndexes) {
    int i = StrToIntDef(index, -1);
    names.Add(i >= 0 && i < OriginNames.Count() ? OriginNames[i] : std::string());
  }
  return names;
}

void TSourceOptions::CheckSelectedColumns() {
  for (auto& index : SelectedIndexes) {
    int i = StrToInt(index);
    if (i == -1 && NTo1Adapter.Mapped) continue;  // a target column this file lacks
    if (i < 0 || i > OriginNames.Count() - 1) {
      SelectedIndexes.Clear();
      return;
    }
  }
}

bool TSourceOptions::HasHeader() const { return true; }

int TSourceOptions::IndexOfColumn(const std::string& name) const { return OriginNames.IndexOf(name); }

void TSourceOptions::PrepareTableStruct() { SetTableStructColumns(); }

void TSourceOptions::PrepareConvert(bool refreshed) {
  BeforePrepareConvert();
  if (!refreshed) Refresh();
  CheckSelectedColumns();
  if (SelectedIndexes.Empty()) SelectAllColumns();
  SetTableStructColumns();
  ConfigDataReader();
}

void TSourceOptions::SelectAllColumns() {
  SelectedIndexes.Clear();
  for (int i = 0; i < OriginNames.Count(); ++i) SelectedIndexes.Add(IntToStr(i));
  SelectedNames.Assign(OriginNames);
}

bool TSourceOptions::IsAllColumnsSelected() const {
  // The counts too: a selection of a and b is not all of a, b and a last column without a name,
  // although the joined names read the same once trimmed.
  if (HasHeader() && !SelectedNames.Empty())
    return SelectedNames.Count() == OriginNames.Count() && Trim(OriginNames.Text()) == Trim(SelectedNames.Text());
  // Without names to compare, the selection itself must be every column in source order: a
  // reordered selection of all columns still needs the column-selection reader.
  if (SelectedIndexes.Count() != OriginNames.Count()) return false;
  for (int i = 0; i < SelectedIndexes.Count(); ++i)
    if (SelectedIndexes[i] != IntToStr(i)) return false;
  return true;
}

void TSourceOptions::RebuildColumnIndexes() {
  if (SelectedNames.Empty()) return;
  SelectedIndexes.Clear();
  for (auto& name : SelectedNames) SelectedIndexes.Add(IntToStr(IndexOfColumn(name)));
}

int TSourceOptions::SelectedIndexOf(int column) const { return SelectedIndexes.IndexOf(IntToStr(column)); }

void TSourceOptions::ClearSelectedColumns() {
  SelectedIndexes.Clear();
  SelectedNames.Clear();
}

void TSourceOptions::AddSelectedColumn(int column, const std::string& name) {
  SelectedIndexes.Add(IntToStr(column));
  SelectedNames.Add(name);
}

void TSourceOptions::PrepareNToNItem() {
  if (!MapColumns) ClearSelectedColumns();
  Refresh();
}

void TSourceOptions::PrepareNTo1Item(int itemIndex) {
  Refresh();
  NTo1Adapter.SelectedIndexes = &SelectedIndexes;
  NTo1Adapter.SelectedNames = &SelectedNames;
  NTo1Adapter.Mapped = false;
  if (itemIndex == 0) {
    NTo1Adapter.Classify(OriginNames);
    NTo1Adapter.TargetNames.Clear();
  }
  NTo1Adapter.OriginNames = &OriginNames;
  // Once an item has fixed the target's columns, every later file is mapped onto them by
  // name: taken by number, a file with its columns in another order filled the wrong
  // columns, and one lacking a column narrowed the selection for every file after it.
  if (itemIndex > 0 && NTo1Adapter.TargetNames.Empty()) NTo1Adapter.TargetNames.Assign(SelectedNames);
  if (itemIndex > 0 && NTo1OwnColumns && NTo1Adapter.TakesAllOf(NTo1Adapter.LastOriginNames)) {
    // A target that takes each file's columns gets all of them when the user kept every
    // column of the first file: a later file's own columns are not cut to the first file's.
    NTo1Adapter.SelectAll();
  } else if (itemIndex > 0 && !NTo1Adapter.TargetNames.Empty()) {
    NTo1Adapter.MapOntoTarget();
    WarnOfColumnsLeftOut();
  } else {
    NTo1Adapter.Apply();
  }
}

void TSourceOptions::WarnOfColumnsLeftOut() const {
  const TStringList& first = NTo1Adapter.LastOriginNames;
  std::string names;
  int count = 0;
  for (int i = 0; i < OriginNames.Count(); ++i) {
    const std::string& name = OriginNames[i];
    if (SelectedIndexes.IndexOf(IntToStr(i)) >= 0) continue;
    if (first.IndexOf(name) >= 0 || first.IndexOf(ToggleColumnNameSuffix(name)) >= 0) continue;
    names += (count++ > 0 ? ", \"" : "\"") + name + "\"";
  }
  if (count == 0) return;
  const std::string text = GetSourceDesc() +
                           (count == 1 ? ": the column " + names + " is" : ": the columns " + names + " are") +
                           " not among the columns of the target, which come from the first file; " +
                           (count == 1 ? "its" : "their") + " values are left out";
  NoteInRunLog(text);
}

}  // namespace quarlen
