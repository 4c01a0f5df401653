// Writes the rows of a conversion as an XML document: a declaration, one root element, one
// element per row, and each column as a child element or as an attribute. Every file it
// writes is well-formed: names made from headers are XML names, text is escaped, characters
// XML cannot hold are dropped (and counted), and the declaration names the encoding written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UFlatFileWriter.h"
#include "writers/UWriterText.h"

namespace quarlen {

class TXmlWriter : public TFlatFileWriter {
 public:
  TXmlWriter() = default;

  void SetRootName(std::string_view name) { FRootName.assign(name); }
  void SetRecordName(std::string_view name) { FRecordName.assign(name); }
  // "Child Element", or anything else for the attribute form.
  void SetFieldNodeType(std::string_view type) { FFieldNodeType.assign(type); }
  const std::string& GetRootName() const { return FRootName; }
  const std::string& GetRecordName() const { return FRecordName; }
  const std::string& GetFieldNodeType() const { return FFieldNodeType; }

  // Fills empty names ("DataSet", the table name or "Record", "Child Element"), opens the
  // file and writes the declaration and the root's start tag.
  void BeforeWork() override;
  void Write() override;
  // The root's end tag; the file is closed and the record name emptied for the next file.
  void AfterWork() override;
  bool IsNullTextAsEmpty() override { return true; }
  void InitBySourceTableStruct(TTableStruct& tableStruct) override;
  TStringList TakeNotes() override;

  // The XML name for a text: every character a name cannot hold becomes "_" (the colon
  // too, so no name looks like a namespace prefix), and a name that cannot start with its
  // first character gets "_" before it; "" stays "". `asciiOnly` also replaces every
  // non-ASCII character.
  static std::string MakeXmlName(std::string_view text, bool asciiOnly = false);
  // The name the declaration gives an encoding (any written form: "UTF-8", "cp1252",
  // "UCS-2LE (Unicode Little Endian)", ...), or "" when the encoding has no registered name
  // (it is then written as UTF-8). An encoding outside the list that iconv knows is declared
  // as written ("windows-1251", "EBCDIC-CP-US"), "UTF-16" and "UTF-32" (written with their
  // marks) as "UTF-16" and "UTF-32".
  static std::string DeclaredEncodingName(std::string_view encoding);

 private:
  struct TColumn {
    std::string Name;   // the element or attribute name; "" leaves the column out
    bool CData = false;
  };
  void PrepareColumns();
  // Appends `value` escaped for content (or, with `attribute`, an attribute value), dropping
  // what XML cannot hold and writing what the code page cannot hold as a reference.
  void AppendEscaped(std::string_view value, bool attribute);
  void AppendCData(std::string_view value);
  std::string NameFor(std::string_view text, const char* what);

  std::string FRootName;
  std::string FRecordName;
  std::string FFieldNodeType;
  bool FChildElements = true;
  bool FUnicodeOutput = true;
  std::vector<TColumn> FColumns;
  bool FColumnsKnown = false;
  std::unique_ptr<TEncodableProbe> FProbe;  // asks the code page whether it holds a character
  int64_t FDropped = 0;
  TStringList FNotes;
};

}  // namespace quarlen
