// RDF triple table on SQLite.
#include "readers/URdfTripleTable.h"

#include "app/UExceptions.h"

namespace quarlen {

namespace {
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw Exception("RDF table error (" + what + "): " + (db ? sqlite3_errmsg(db) : "no database"));
}
}  // namespace

TRdfQuery::TRdfQuery(sqlite3* db, const std::string& sql) : FDb(db) {
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &FStmt, nullptr) != SQLITE_OK)
    Fail(db, "prepare");
}

TRdfQuery::~TRdfQuery() { sqlite3_finalize(FStmt); }

// SQLITE_STATIC makes SQLite keep a pointer to the caller's bytes rather than copy them, so the
// viewed buffer must outlive the Step that reads it.
void TRdfQuery::BindView(int index, std::string_view value) {
  if (sqlite3_bind_text64(FStmt, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
    Fail(FDb, "bind");
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during this call, so the caller may change or free
// its buffer right after.
void TRdfQuery::Bind(int index, std::string_view value) {
  if (sqlite3_bind_text64(FStmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    Fail(FDb, "bind");
}

// Any result other than a row or the end (busy, constraint, misuse and the like) throws with the
// connection's message.
bool TRdfQuery::Step() {
  int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Fail(FDb, "step");
}

// Clearing the bindings after the reset turns every parameter back to NULL, so a view bound for an
// earlier run is never read again.
void TRdfQuery::Reset() {
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
}

int TRdfQuery::ColumnCount() const { return sqlite3_column_count(FStmt); }

// A NULL column comes back as an empty view, the same as an empty text. The length comes from
// sqlite3_column_bytes rather than a terminator, so embedded NUL bytes stay in the view.
std::string_view TRdfQuery::Column(int index) const {
  const unsigned char* text = sqlite3_column_text(FStmt, index);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(FStmt, index))};
}

int64_t TRdfQuery::ColumnInt(int index) const { return sqlite3_column_int64(FStmt, index); }

TRdfTripleTable::TRdfTripleTable() {
  // Each table belongs to one loader on one thread at a time: no locking per call, and no
  // rollback journal (a chunk is never rolled back, only replaced).
  if (sqlite3_open_v2(":memory:", &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    Fail(FDb, "open");
  // With the journal off, a failed statement cannot be undone; a chunk is replaced through Clear
  // instead.
  Execute("pragma journal_mode=off");
  Execute(
      "create table t_spo (subject text, predicate text, object text, graph_name text, object_datatype text)");
  // These statements are prepared after "create table", since preparing a statement needs t_spo to
  // exist.
  FInsert = std::make_unique<TRdfQuery>(FDb, "insert into t_spo values (?1, ?2, ?3, ?4, ?5)");
  FBegin = std::make_unique<TRdfQuery>(FDb, "begin");
  FCommit = std::make_unique<TRdfQuery>(FDb, "commit");
  FClear = std::make_unique<TRdfQuery>(FDb, "delete from t_spo");
}

// The reset before the step restarts a statement left part-way through. The reset after it lets
// the statement end its work at once instead of at its next use.
void TRdfTripleTable::Run(TRdfQuery& statement) {
  statement.Reset();
  statement.Step();
  statement.Reset();
}

// The statements are finalized before the close. sqlite3_close_v2 would otherwise keep the
// connection alive until they were finalized.
TRdfTripleTable::~TRdfTripleTable() {
  FInsert.reset();
  FBegin.reset();
  FCommit.reset();
  FClear.reset();
  sqlite3_close_v2(FDb);
}

// This is for SQL without parameters. SQLite's error text is copied before sqlite3_free releases
// it, and only then is the exception thrown.
void TRdfTripleTable::Execute(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw Exception("RDF table error: " + text);
  }
}

void TRdfTripleTable::Append(std::string_view subject, std::string_view predicate, std::string_view object,
                             std::string_view graphName, std::string_view objectDatatype) {
  // The values are copied into the table by the Step right after the binds.
  FInsert->Reset();
  FInsert->BindView(1, subject);
  FInsert->BindView(2, predicate);
  FInsert->BindView(3, object);
  FInsert->BindView(4, graphName);
  FInsert->BindView(5, objectDatatype);
  FInsert->Step();
}

void TRdfTripleTable::Clear() { Run(*FClear); }

// A fresh statement is prepared on each call; an empty table still gives one row with 0.
int64_t TRdfTripleTable::Count() {
  TRdfQuery count(FDb, "select count(1) from t_spo");
  return count.Step() ? count.ColumnInt(0) : 0;
}

// A call inside a running bulk does nothing, so nested scopes share the one transaction and commit
// once.
void TRdfTripleTable::BeginBulk() {
  if (FInBulk) return;
  Run(*FBegin);
  FInBulk = true;
}

// The flag is cleared before the commit runs, so a commit that throws is not tried again by a
// later EndBulk.
void TRdfTripleTable::EndBulk() {
  if (!FInBulk) return;
  FInBulk = false;
  Run(*FCommit);
}

}  // namespace quarlen
