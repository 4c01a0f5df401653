// The base of every format's export options: it owns the writer, the target's table
// structure and the many-to-one column adapter, and fits the target's columns when several
// sources are written into one file.
#pragma once

#include <memory>
#include <string>

#include "app/UStringList.h"
#include "engine/UDataWriter.h"
#include "engine/UTableStruct.h"
#include "model/UDataConvertModel.h"
#include "model/UNTo1DestColumnsAdapter.h"

namespace quarlen {

class TDateFormatMatcher;
class TFileWriter;

inline constexpr const char* NTo1AdjustTypeReset = "NTO1_ADJUST_TYPE_RESET";
inline constexpr const char* NTo1AdjustTypeMap = "NTO1_ADJUST_TYPE_MAP";

class TFileExportOptions : public TDataConvertModel {
 public:
  TFileExportOptions();
  ~TFileExportOptions() override;

  std::string DestFile;  // copied from the destination options before the writer is made
  TNTo1DestColumnsAdapter NTo1DestAdapter;
  std::unique_ptr<TDataWriter> DataWriter;  // made by CreateDataWriter
  std::unique_ptr<TTableStruct> TableStruct;
  bool ItemOfSet = false;

  // Copies the format's settings.
  virtual void Assign(const TFileExportOptions& other) = 0;
  virtual void CreateDataWriter() = 0;
  virtual void ConfigDataWriter() = 0;
  // Derives the format's names from a table or file name.
  virtual void SetTableName(const std::string& name) { (void)name; }
  // NTo1AdjustTypeReset or NTo1AdjustTypeMap.
  virtual std::string GetNTo1AdjustType() const = 0;
  virtual std::string GetExportDesc() const { return ""; }
  virtual std::string GetDefaultFileExt() const { return ""; }

  // The table structure's names, date formats, null-if texts and numeric names become
  // copies of the lists.
  void SetDestItems(const TStringList& names, const TStringList& dateFormats, const TStringList& nullIfs,
                    const TStringList& numericNames);
  // A file date-format matcher over these options' table structure.
  std::unique_ptr<TDateFormatMatcher> CreateDateFormatMatcher();
  void FreeDataWriter() { DataWriter.reset(); }
  // Fits the shared target to the next source of a many-to-one run.
  void AdjustForNTo1(const TStringList& sourceColumnNames, bool firstItem);

 protected:
  // The writer as a file writer; raises when none was made or it is of another kind.
  TFileWriter& FileWriter() const;
};

}  // namespace quarlen
