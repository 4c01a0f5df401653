// The two data views over the triple table of a loaded RDF file: "S-P-O" (TSPOStrategy), one
// row per triple, and "Relational" (TRelationalStrategy), one row per subject with one column
// per predicate, optionally only the subjects of one class. Class and predicate texts reach
// SQL as bound parameters and column aliases as quoted identifiers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/UStringList.h"
#include "readers/URdfTripleTable.h"

namespace quarlen {

using TRdfPreviewRows = std::vector<TStringList>;

class TRdfDataModeStrategy {
 public:
  virtual ~TRdfDataModeStrategy() = default;

  std::string Format;
  // Shared with the file structure, not owned.
  TStringList* ClassTypes = nullptr;
  TStringList* Columns = nullptr;
  TRdfPreviewRows* PreviewRows = nullptr;
  TRdfTripleTable* Table = nullptr;

  virtual void InitColumns() = 0;
  virtual int64_t GetRecordCount() = 0;
  virtual void LoadPreviewRows(int count) = 0;
  // The row query; Query() is null while it is closed.
  virtual void OpenQuery() = 0;
  virtual void CloseQuery() { FQuery.reset(); }
  TRdfQuery* Query() const { return FQuery.get(); }

  // "subject,predicate,object", and ",graph_name" for N-Quads.
  std::string GetSpoColumnList() const;

 protected:
  void FillPreview(TRdfQuery& query);
  std::unique_ptr<TRdfQuery> FQuery;
};

class TSPOStrategy : public TRdfDataModeStrategy {
 public:
  void InitColumns() override;
  int64_t GetRecordCount() override;
  void LoadPreviewRows(int count) override;
  void OpenQuery() override;
  void CloseQuery() override;

 private:
  // The row query, kept prepared between chunks of a large file (reset, not prepared again).
  std::unique_ptr<TRdfQuery> FPrepared;
  std::string FPreparedSql;
};

class TRelationalStrategy : public TRdfDataModeStrategy {
 public:
  std::string ClassType;  // empty: every subject

  void InitColumns() override;
  int64_t GetRecordCount() override;
  void LoadPreviewRows(int count) override;
  void OpenQuery() override;
  void CloseQuery() override;

 private:
  std::unique_ptr<TRdfQuery> MakeRowQuery(int limit);
};

// The column alias of a predicate: its local name with "-" and "." made "_", and the names
// group, index and from (any letter case) prefixed with "as_".
std::string ColumnAlias(const std::string& predicate);

}  // namespace quarlen
