// The in-memory triple table "t_spo" of a loaded RDF file and the SQL statements run over it,
// on an SQLite in-memory database. Every value reaches SQL as a bound parameter and is read
// back by its length, so quotes, NUL and any other byte survive unchanged.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarlen {

// One prepared statement: bind, then Step through the rows.
class TRdfQuery {
 public:
  TRdfQuery(sqlite3* db, const std::string& sql);
  ~TRdfQuery();
  TRdfQuery(const TRdfQuery&) = delete;
  TRdfQuery& operator=(const TRdfQuery&) = delete;

  void Bind(int index, std::string_view value);  // 1-based
  // Without a copy: the bytes must stay unchanged until the next Step has run.
  void BindView(int index, std::string_view value);
  // Moves to the next row; false past the last one.
  bool Step();
  void Reset();
  int ColumnCount() const;
  std::string_view Column(int index) const;  // 0-based; a view valid until the next Step
  int64_t ColumnInt(int index) const;

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;
};

// "t_spo" (subject, predicate, object, graph_name, object_datatype), in insertion order.
class TRdfTripleTable {
 public:
  TRdfTripleTable();
  ~TRdfTripleTable();
  TRdfTripleTable(const TRdfTripleTable&) = delete;
  TRdfTripleTable& operator=(const TRdfTripleTable&) = delete;

  void Append(std::string_view subject, std::string_view predicate, std::string_view object,
              std::string_view graphName, std::string_view objectDatatype);
  void Clear();
  int64_t Count();
  // Appends run inside one transaction between these two calls (much faster).
  void BeginBulk();
  void EndBulk();
  void Execute(const std::string& sql);

  sqlite3* Db() const { return FDb; }

 private:
  sqlite3* FDb = nullptr;
  std::unique_ptr<TRdfQuery> FInsert;
  // Prepared once: a large file runs them once per chunk.
  std::unique_ptr<TRdfQuery> FBegin, FCommit, FClear;
  void Run(TRdfQuery& statement);
  bool FInBulk = false;
};

}  // namespace quarlen
