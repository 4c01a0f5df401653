// The settings of a JSON source: the encoding, the value-node path, the sublevel, the array
// modes and "Record On", kept in the session file and handed to the JSON reader before
// every use. The path also names the source's item.
#pragma once

#include <string>

#include "model/UFileSourceOptions.h"

namespace quarlen {

class TJsonReader;

class TJsonSourceOptions : public TFileSourceOptions {
 public:
  std::string SourceEncodingName = "Auto Detect";
  std::string DataItem;
  int Sublevel = 1;
  std::string RecordOn;
  std::string ArrayDataMode = "Use First Item";
  std::string ArrayObjectValueMode = "[ARRAY]/{OBJECT}";

  // The file source's keys, then "SourceEncodingName", "DataItem", "Sublevel", "RecordOn",
  // "ArrayDataMode" and "ArrayObjectValueMode". "Auto Detect" is replaced on loading by the
  // encoding of the one source file; for a folder it stays and each file is detected in turn.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
  std::string GetDebugDescription() const override;

  void CreateDataReader() override;
  // The file, its encoding and the settings; a many-to-many item whose file lacks the path
  // reads from the file's first top-level member. The item is named after the path used.
  void ConfigDataReader() override;

  // DataItem := path; a path below the document names the item.
  void SetDataItem(const std::string& path);
  // The reader CreateDataReader made (DataReader), or null.
  TJsonReader* JsonReader() const;
};

// The item name a value-node path gives: its last step, and for a step with an index the
// singular of the member's name ("{}|orders^0" -> "order", "{}|Categories^0" -> "category").
std::string JsonItemName(const std::string& path);

}  // namespace quarlen
