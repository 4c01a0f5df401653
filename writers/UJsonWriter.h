// Writes the rows of a conversion as JSON: a named array inside an object, a bare array,
// objects separated by commas ("One By One"), or one object per line (any other layout name,
// such as "JSON Lines" or "MongoDB Export Format"). Every file it writes parses as JSON (the
// comma-separated objects each do): strings and names are escaped, a value is written bare
// only when it is strict JSON (RFC 8259), and a date is written as UTC text or fails its record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UFlatFileWriter.h"
#include "writers/UWriterText.h"

namespace quarlen {

class TJsonWriter : public TFlatFileWriter {
 public:
  TJsonWriter();
  ~TJsonWriter() override;

  void SetJsonFormat(std::string_view format) { FJsonFormat.assign(format); }
  void SetArrayName(std::string_view name) { FArrayName.assign(name); }
  const std::string& GetJsonFormat() const { return FJsonFormat; }
  const std::string& GetArrayName() const { return FArrayName; }

  // Opens the file and writes what precedes the records; an empty array name becomes the
  // table name, else the file's name without folder and extension.
  void BeforeWork() override;
  // One record, written at once. A date that does not read in its column's format raises
  // and nothing of the record is written.
  void Write() override;
  // Closes the array (and the object) and the file.
  void AfterWork() override;
  bool NeedReadSourceSample() override { return true; }
  // The sample's date formats and numeric columns go to the table structure.
  void ReadSourceSample(const TSampleRows& sampleRows) override;
  void InitBySourceTableStruct(TTableStruct& tableStruct) override;

  // Appends the text as a JSON string: quote, backslash, \n, \r and \t escaped, every other
  // control character as \u00XX; with a probe, a character the output code page lacks as
  // \uXXXX (a pair beyond U+FFFF).
  static void AppendJsonString(std::string& out, std::string_view text, TEncodableProbe* probe = nullptr);
  // Whether the text is a JSON number as the grammar has it (no leading zero, no "+", no
  // blank).
  static bool IsJsonNumber(std::string_view text);
  // Appends the JSON text compacted and answers true when the text is one JSON value as
  // RFC 8259 has it (UTF-8, no comma before a closing bracket, no raw control character or
  // lone surrogate escape in a string, nothing but white space after the value, nesting
  // within JsonMaxDepth); else false, `out` unchanged. Only white space outside strings is
  // left out: every member stays in its place, a repeated name too, and numbers and escapes
  // stay as written; a character the output code page lacks becomes \uXXXX.
  bool AppendJsonText(std::string& out, std::string_view text);

 private:
  enum TLayout { jlNamed, jlArray, jlObjects, jlLines };
  struct TColumn {
    std::string Member;      // indent, the quoted name and ":"; "" leaves the column out
    std::string DateFormat;  // "" when the column holds no dates
    bool Bare = false;       // numeric or boolean: JSON literals are written bare
  };
  void PrepareColumns();
  void AppendValue(const TColumn& column, const std::string& value);
  bool AppendJsonStringToken(std::string& out, std::string_view text, size_t& at);

  std::string FJsonFormat;
  std::string FArrayName;
  TLayout FLayout = jlLines;
  std::vector<TColumn> FColumns;
  bool FColumnsKnown = false;
  int64_t FRecords = 0;
  std::unique_ptr<TEncodableProbe> FProbe;
  std::string FOpen;  // the brackets open while a value's JSON text is read, reused
};

}  // namespace quarlen
