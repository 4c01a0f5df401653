// The destination options of every target of this product (all targets are files): the target
// file and its encoding, the format's export options and the destination columns.
#pragma once

#include <memory>
#include <string>

#include "model/UDestFileOptions.h"
#include "model/UDestOptions.h"
#include "model/UFileExportOptions.h"

namespace quarlen {

class TSourceOptions;

class TFileDestOptions : public TDestOptions {
 public:
  explicit TFileDestOptions(std::string destType) : DestType(std::move(destType)) {}
  ~TFileDestOptions() override;
  // The base's set-up, then the file options, the format's export options (from the session
  // object factory) and the date-format matcher over them.
  void Init() override;

  std::unique_ptr<TDestFileOptions> DestFileOptions;
  std::unique_ptr<TFileExportOptions> ExportOptions;
  std::string DestType;

  // The file options' keys, the export options' keys, then "Fields".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  void CreateParts() override {}
  void FreeDataWriter() override;
  void CheckDestWritable() override;
  void PrepareDataWriter() override;
  void AdjustForNTo1(const TStringList& sourceColumnNames) override;
  // The export options fit the target to each source ("NTO1_ADJUST_TYPE_RESET").
  bool TakesEachSourcesColumns() const override;
  std::string GetDestDesc() const override;
  std::string GetDestName() const override;

  std::string GetDestFile() const { return DestFileOptions->DestFile; }
  void SetDestFile(const std::string& name) { DestFileOptions->DestFile = name; }
  std::string GetEncoding() const { return DestFileOptions->Encoding; }
  void SetEncoding(const std::string& encoding) { DestFileOptions->Encoding = encoding; }
};

// The "Fields" value of destination columns: name;;date format;null-if text, joined by "|".
std::string FormatFieldsText(const TDestOptions& dest);
// Writes the "Fields" key of `dest`; reads it back into `dest` (appending; nothing when the
// key is missing or empty). An entry of fewer than four parts raises
// "TFileDestOptions.LoadFromFile, Parse Fields Error.".
void SaveFieldsKey(const TDestOptions& dest, const std::string& fileName, const std::string& section);
void LoadFieldsKey(TDestOptions& dest, const std::string& fileName, const std::string& section);

// Refuses a target that is the very file the source reads (same file on disk, whatever the
// spelling of the names, also through folders the run would make: "x/../a.csv" is "a.csv"),
// before anything is written or made: such a run would destroy its own input. Sources and
// targets that are not files pass.
void CheckTargetIsNotSource(const TSourceOptions& source, const TDestOptions& dest);
// The same test for two file names: "" when writing `targetFile` leaves `sourceFile` alone,
// otherwise the refusal, "The target file ... is the source file ...".
std::string TargetIsSourceProblem(const std::string& sourceFile, const std::string& targetFile);
// Raises EWriteError, before anything is made for it, when the target file `destFile` (as
// written in the session) can not be written: no name, a folder's name, a file this user may
// not write, or one a sticky folder keeps this user from replacing.
void CheckTargetWritable(const std::string& destFile);

}  // namespace quarlen
