// RDF data views.
#include "readers/URdfDataModeStrategy.h"

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "readers/URdfTerms.h"

namespace quarlen {

namespace {

// Wraps the name in double quotes and doubles every quote inside it, so an alias such as a"b
// becomes "a""b" and cannot end the identifier early.
std::string QuoteIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// SQLite refuses result sets wider than this (its default column limit is 2000).
constexpr int MaxRelationalColumns = 1999;

}  // namespace

std::string TRdfDataModeStrategy::GetSpoColumnList() const {
  return Format == "nquads" ? "subject,predicate,object,graph_name" : "subject,predicate,object";
}

// Clears the shared preview list, then copies every column of every row the query yields; only the
// query's own limit bounds the row count.
void TRdfDataModeStrategy::FillPreview(TRdfQuery& query) {
  PreviewRows->clear();
  while (query.Step()) {
    TStringList row;
    for (int i = 0; i < query.ColumnCount(); ++i) row.Add(std::string(query.Column(i)));
    PreviewRows->push_back(std::move(row));
  }
}

void TSPOStrategy::InitColumns() {
  Columns->Clear();
  Columns->Add("subject");
  Columns->Add("predicate");
  Columns->Add("object");
  if (Format == "nquads") Columns->Add("graph_name");
}

int64_t TSPOStrategy::GetRecordCount() {
  // The open row query is reset and parked in FPrepared before the table is counted.
  CloseQuery();
  return Table->Count();
}

void TSPOStrategy::LoadPreviewRows(int count) {
  CloseQuery();
  TRdfQuery query(Table->Db(), "select " + GetSpoColumnList() + " from t_spo limit " + IntToStr(count));
  FillPreview(query);
}

void TSPOStrategy::OpenQuery() {
  CloseQuery();
  const std::string sql = "select " + GetSpoColumnList() + " from t_spo";
  // The parked statement is reused only when its SQL matches, and the SQL depends only on Format
  // (N-Quads adds graph_name).
  if (FPrepared && FPreparedSql == sql) {
    FQuery = std::move(FPrepared);
  } else {
    FQuery = std::make_unique<TRdfQuery>(Table->Db(), sql);
    FPreparedSql = sql;
  }
}

void TSPOStrategy::CloseQuery() {
  if (!FQuery) return;
  // Reset rewinds the statement instead of freeing it, so the next OpenQuery does not prepare it
  // again.
  FQuery->Reset();
  FPrepared = std::move(FQuery);
}

void TRelationalStrategy::InitColumns() {
  CloseQuery();
  Columns->Clear();
  Columns->Add("subject");
  std::unique_ptr<TRdfQuery> query;
  // Columns are "subject", then each distinct predicate in order of its first triple (min rowid);
  // with a class, only predicates of subjects that have some triple whose object is the class.
  if (ClassType.empty()) {
    query = std::make_unique<TRdfQuery>(Table->Db(),
                                        "select predicate from t_spo group by predicate order by min(rowid)");
  } else {
    query = std::make_unique<TRdfQuery>(
        Table->Db(),
        "select predicate from t_spo where subject in (select subject from t_spo where object=?1) "
        "group by predicate order by min(rowid)");
    query->Bind(1, ClassType);
  }
  while (query->Step()) Columns->Add(std::string(query->Column(0)));
}

int64_t TRelationalStrategy::GetRecordCount() {
  CloseQuery();
  // Rows are distinct subjects; with a class, only those holding a triple with the class as
  // object, whatever its predicate.
  if (ClassType.empty()) {
    TRdfQuery query(Table->Db(), "select count(distinct subject) from t_spo");
    return query.Step() ? query.ColumnInt(0) : 0;
  }
  TRdfQuery query(Table->Db(), "select count(distinct subject) from t_spo where object=?1");
  query.Bind(1, ClassType);
  return query.Step() ? query.ColumnInt(0) : 0;
}

std::unique_ptr<TRdfQuery> TRelationalStrategy::MakeRowQuery(int limit) {
  // Dropping any t_group left by an earlier query first lets the create below succeed.
  CloseQuery();
  if (Columns->Count() - 1 > MaxRelationalColumns)
    throw Exception("The relational view shows at most " + IntToStr(MaxRelationalColumns) +
                    " predicates; this selection has " + IntToStr(Columns->Count() - 1) +
                    ". Choose a class or the S-P-O view.");
  // The objects of one subject and predicate joined by ",", in file order.
  Table->Execute(
      "create temp table t_group as select subject, predicate, group_concat(object) as object from "
      "(select subject, predicate, object from t_spo order by rowid) group by subject, predicate");
  Table->Execute("create index t_group_sp on t_group (subject, predicate)");
  // Parameter ?1 holds the class when one is set, so predicates are numbered from ?2; column i
  // binds parameter firstPredicate+i-1, e.g. with a class set, columns subject,p1,p2 give p1 at ?2
  // and p2 at ?3.
  int firstPredicate = ClassType.empty() ? 1 : 2;
  std::string sql = "select ts.subject";
  for (int i = 1; i < Columns->Count(); ++i) {
    // A predicate literally named "subject" gets no column; its parameter number stays unused, and
    // the bind loop below skips it the same way.
    if ((*Columns)[i] == "subject") continue;
    sql += ",(select object from t_group g where g.subject=ts.subject and g.predicate=?" +
           IntToStr(firstPredicate + i - 1) + ") as " + QuoteIdentifier(ColumnAlias((*Columns)[i]));
  }
  // ts lists each subject once, in order of its first triple, so rows keep file order.
  sql += " from (select subject from t_spo";
  if (!ClassType.empty()) sql += " where object=?1";
  sql += " group by subject order by min(rowid)) ts";
  // A negative limit, as OpenQuery passes, adds no limit clause.
  if (limit >= 0) sql += " limit " + IntToStr(limit);
  auto query = std::make_unique<TRdfQuery>(Table->Db(), sql);
  if (!ClassType.empty()) query->Bind(1, ClassType);
  for (int i = 1; i < Columns->Count(); ++i)
    if ((*Columns)[i] != "subject") query->Bind(firstPredicate + i - 1, (*Columns)[i]);
  return query;
}

void TRelationalStrategy::LoadPreviewRows(int count) {
  std::unique_ptr<TRdfQuery> query = MakeRowQuery(count);
  FillPreview(*query);
  // The statement is freed before CloseQuery drops t_group, the table it reads.
  query.reset();
  CloseQuery();
}

void TRelationalStrategy::OpenQuery() { FQuery = MakeRowQuery(-1); }

void TRelationalStrategy::CloseQuery() {
  FQuery.reset();
  Table->Execute("drop table if exists temp.t_group");
}

std::string ColumnAlias(const std::string& predicate) {
  std::string alias = GetRdfLocalName(predicate);
  for (char& c : alias)
    if (c == '-' || c == '.') c = '_';
  std::string lower = LowerCase(alias);
  if (lower == "group" || lower == "index" || lower == "from") alias = "as_" + lower;
  return alias;
}

}  // namespace quarlen
