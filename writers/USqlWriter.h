// The SQL script target: one INSERT, UPDATE, upsert or replace statement per record in the
// dialect of the destination database, appended to a text file. Nothing connects to a database.
//
// The statement template is built once per file and cut into literal pieces and value slots;
// a record's values are written into the slots in one pass, so no value is ever searched for
// placeholders again. Every value is cleaned, converted (dates), escaped and quoted, in that
// order; a value written bare must be a number, else the record fails.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/UStringList.h"
#include "engine/UFlatFileWriter.h"
#include "engine/UTableStruct.h"
#include "writers/UDBHelper.h"
#include "writers/UNumberFormatParser.h"

namespace quarlen {

// A column name as a parameter name: "Order Date" -> "p_Order_Date_0".
std::string MakeSqlParamName(std::string_view columnName);

class TSqlCreator {
 public:
  TSqlCreator();

  // Keeps the structure (not owned) and makes the dialect of its database type; an unknown
  // type leaves none, which CheckSettings reports.
  void SetTableStruct(TTableStruct* tableStruct);
  void ReadSourceSample(const TSampleRows& sampleRows);
  void InitBySourceTableStruct(const TFieldTypeDict& sourceFieldTypes);

  // Refuses what cannot give a correct script, before any file is touched: no dialect for the
  // database type, an upsert the database has none of, an update or upsert without a key
  // that names a column.
  void CheckSettings() const;
  // Prepares the columns and returns the template with the value expressions in place.
  std::string BuildStatementTemplate();
  std::string BuildDeleteSql() const;
  // The statement of one record; `values` in output-column order. Raises Exception for a
  // value that cannot be written (a number that is none, a NUL character).
  void RenderStatement(const TStringList& values, std::string& statement);
  std::string ParseNumber(int index, std::string_view value, std::string_view context);

  const TStringList& ParamNames() const { return FParamNames; }
  const TStringList& DateColumns() const { return FDateColumns; }
  const TStringList& NumericColumns() const { return FNumericColumns; }
  const TStringList& ValueExpressions() const { return FValueExpressions; }
  TDBHelper* Dialect() const { return FDialect.get(); }

 private:
  enum class TKind { Text, Date, Numeric, Boolean, Blob };
  struct TPiece {
    int Column;        // -1: literal text
    std::string Text;  // the literal
  };
  // The rendering of one column: R alone replaces the whole expression, else
  // prefix + R + suffix.
  struct TRendered {
    std::string Text;
    bool Whole = false;
  };

  void Prepare();
  std::string DateExpression(int index, const std::string& param, const std::string& type);
  void RenderValue(int index, std::string_view value, TRendered& out);
  const std::string& ColumnName(int index) const { return FTableStruct->ColumnNames[index]; }

  TStringList FParamNames;
  TStringList FDateColumns, FNumericColumns, FBlobColumns;
  TStringList FValueExpressions;
  TStringList FSourceNumericColumns;
  TNumberFormatParser FNumberParser;
  std::vector<TNumberFormat> FNumberFormats;
  TTableStruct* FTableStruct = nullptr;
  std::unique_ptr<TDBHelper> FDialect;

  std::vector<TKind> FKinds;
  std::vector<std::string> FExprPrefix, FExprSuffix;  // around ":" + parameter
  std::vector<std::string> FDateFormats, FNullIfTexts;
  std::vector<bool> FNational;
  std::vector<int> FStatementColumns;  // all but those without a name
  std::vector<TPiece> FPieces;
  std::vector<TRendered> FRendered;
};

class TSqlWriter : public TFlatFileWriter {
 public:
  TSqlWriter() = default;

  // Binds the dialect of the structure's database type and takes its column names.
  void SetExportOptions(TTableStruct* tableStruct);
  void InitBySourceTableStruct(TTableStruct& tableStruct) override;
  bool NeedReadSourceSample() override { return true; }
  void ReadSourceSample(const TSampleRows& sampleRows) override;
  // Checks the settings, then opens the file, writes the delete statement of a replace
  // script and builds the template.
  void BeforeWork() override;
  void Write() override;

  TSqlCreator& Creator() { return FCreator; }
  const std::string& StatementTemplate() const { return FTemplate; }

 private:
  TSqlCreator FCreator;
  std::string FTemplate;
  std::string FStatement;
};

}  // namespace quarlen
