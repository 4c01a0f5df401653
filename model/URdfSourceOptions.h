// The settings of an RDF source (the data view and the class filter) and the RDF reader they
// configure; with a class in the relational view the item is named after the class.
#pragma once

#include <string>

#include "model/UFileSourceOptions.h"

namespace quarlen {

class TRdfReader;

class TRdfSourceOptions : public TFileSourceOptions {
 public:
  std::string RdfDataMode;   // "S-P-O" or "Relational"
  std::string RdfClassType;  // class IRI as stored in the triple table, or empty

  // The file source's keys, then "RdfDataMode" and "RdfClassType".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // With "S-P-O" the class filter does not count.
  bool IsSame(const TDataConvertModel& other) const override;

  void CreateDataReader() override;
  void ConfigDataReader() override;
  bool HasHeader() const override { return true; }
  // The download address, else the file + " DataMode: " + mode (+ " ClassType: " + class).
  std::string GetSourceDesc() const override;

  void SetRdfClassType(const std::string& value);
  TRdfReader* RdfReader() const;
};

}  // namespace quarlen
