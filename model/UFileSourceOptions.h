// The base of every source whose data lies in one file: the file name, an optional URL the
// file is fetched from, and the flags of the extra "FileName" column of folder sources.
#pragma once

#include <string>

#include "model/USourceOptions.h"

namespace quarlen {

class TFileReader;

class TFileSourceOptions : public TSourceOptions {
 public:
  std::string SourceFile;
  std::string SourceUrl;
  bool FileNameColumn = false;
  bool FileNameWithoutExt = false;

  // The base's keys, then "SourceFile" (older "DataFile") and "SourceUrl"; a URL source is
  // downloaded on load in batch mode or when the local file is missing.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  TDataReader* GetDataReader() override;
  // Hands the file-name column flags to the reader and names the item after the file.
  // Formats call it first, then configure their reader further.
  void ConfigDataReader() override;
  void PrepareTableStruct() override;
  // The selected names, each with the field type the sample values of its source column
  // show; the selection stays as it is.
  void SetTableStructColumns() override;
  std::string GetSourceDesc() const override;
  std::string GetSourceName() const override;
  void SetSourceItem(const std::string& name) override;
  void SetValueByName(const std::string& name, const std::string& value) override;
  std::string GetValueByName(const std::string& name) const override;

  virtual std::string GetSourceFile() const;
  virtual void SetSourceFile(const std::string& name);

  void DownloadSource();

 protected:
  // The format's reader as a file reader; raises when the format made another kind.
  TFileReader& FileReader() const;
};

// The file name without folder and extension.
std::string FileBaseName(const std::string& path);

// Whether two source-encoding settings are the same setting. Loading a session turns "Auto
// Detect" into the encoding detected from its file, so "Auto Detect" with a file equals the
// encoding detected from that file: a session read back from the file it was just saved to
// is the same session.
bool SameSourceEncoding(const std::string& a, const std::string& fileA, const std::string& b,
                        const std::string& fileB);

}  // namespace quarlen
