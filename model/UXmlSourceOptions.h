// The settings of an XML source (value-node path, levels spread into columns, Record On) and
// the XML reader they configure; the item is named after the element holding the records.
#pragma once

#include <string>

#include "model/UFileSourceOptions.h"

namespace quarlen {

class TXmlReader;

class TXmlSourceOptions : public TFileSourceOptions {
 public:
  std::string DataItem;
  int Sublevel = 1;
  std::string RecordOn;

  // The file source's keys, then "DataItem" (older "RecordTag"), "Sublevel", "RecordOn".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
  std::string GetDebugDescription() const override;

  void CreateDataReader() override;
  void ConfigDataReader() override;
  // The column's position among the source's columns, also under its name with the "^"
  // suffix toggled; -1 when neither is there.
  int IndexOfColumn(const std::string& name) const override;

  // The path, and unless it is empty the item name that follows it.
  void SetDataItem(const std::string& path);
  // The reader CreateDataReader made, or null.
  TXmlReader* XmlReader() const;
};

// The item name of a value-node path: the element that holds the records, ":" made "_":
// <orders>|<order> gives orders, <root>|<data>|<row> gives data, <ns:list>|<ns:item> ns_list.
std::string XmlItemName(const std::string& path);

}  // namespace quarlen
