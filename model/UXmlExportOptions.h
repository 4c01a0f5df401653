// The settings of an XML target (root, record and field-node form) and the writer they
// configure.
#pragma once

#include <string>

#include "model/UFileExportOptions.h"

namespace quarlen {

class TXmlWriter;

class TXmlExportOptions : public TFileExportOptions {
 public:
  std::string RootName;       // "" : the writer uses "DataSet"
  std::string RecordName;     // "" : the writer uses the table name, else "Record"
  std::string FieldNodeType;  // "Child Element" or another text for attributes; "" : child elements

  // "RootName", "RecordName", "FieldNodeType".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
  std::string GetDebugDescription() const override;

  void Assign(const TFileExportOptions& other) override;
  void CreateDataWriter() override;
  void ConfigDataWriter() override;
  // Root and record names from a table name: "Categories" gives Categories and category,
  // "Orders" Orders and Order, "Category" Categories and Category, "ITEM" ITEMS and ITEM.
  void SetTableName(const std::string& name) override;
  std::string GetNTo1AdjustType() const override { return NTo1AdjustTypeReset; }
  std::string GetDefaultFileExt() const override { return "xml"; }
  TXmlWriter* XmlWriter() const;
};

}  // namespace quarlen
