// The SQLite connection layer: every failure becomes a CppSQLite3Exception.

#include "db_connection.h"

#include <sqlite3.h>

#include <utility>

namespace kov {

// ---- DbQuery

DbQuery::DbQuery(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement), eof_(false) {
  columns_ = sqlite3_column_count(statement_);
  // A throw here skips the destructor, so Step must finish the statement itself before it throws;
  // otherwise the statement would leak.
  Step();
}

DbQuery::~DbQuery() { Finalize(); }

// The source is left without a statement and at its end, so its destructor has nothing to finish.
// db_ is merely copied because a query doesn't own the connection.
DbQuery::DbQuery(DbQuery&& other) noexcept
    : db_(other.db_),
      statement_(std::exchange(other.statement_, nullptr)),
      eof_(std::exchange(other.eof_, true)),
      columns_(std::exchange(other.columns_, 0)) {}

DbQuery& DbQuery::operator=(DbQuery&& other) noexcept {
  if (this != &other) {
    Finalize();
    db_ = other.db_;
    statement_ = std::exchange(other.statement_, nullptr);
    eof_ = std::exchange(other.eof_, true);
    columns_ = std::exchange(other.columns_, 0);
  }
  return *this;
}

// One step: a row, the end, or (anything else) the statement is finished and
// the failure thrown.
void DbQuery::Step() {
  if (!statement_) throw CppSQLite3Exception(kDbMisuse, "no statement");
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return;
  if (rc == SQLITE_DONE) {
    eof_ = true;
    return;
  }
  // The message is copied first, since finishing the statement may replace the connection's error
  // text.
  std::string message = sqlite3_errmsg(db_);
  const int code = sqlite3_finalize(statement_);
  statement_ = nullptr;
  eof_ = true;
  // sqlite3_finalize repeats the error of the last step; rc is the fallback when it reports none.
  throw CppSQLite3Exception(code != SQLITE_OK ? code : rc, std::move(message));
}

void DbQuery::NextRow() { Step(); }

void DbQuery::CheckColumn(int column) const {
  if (!statement_ || eof_) throw CppSQLite3Exception(kDbMisuse, "no row");
  if (column < 0 || column >= columns_) throw CppSQLite3Exception(kDbMisuse, "column out of range");
}

int DbQuery::IntField(int column, int null_value) const {
  CheckColumn(column);
  // The type is asked before the value, because sqlite3_column_int returns 0 for NULL and would
  // hide `null_value`.
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return null_value;
  return sqlite3_column_int(statement_, column);
}

const char* DbQuery::TextField(int column, const char* null_value) const {
  CheckColumn(column);
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return null_value;
  const unsigned char* text = sqlite3_column_text(statement_, column);
  // NULL columns have already returned, so a null pointer here means the text could not be
  // allocated.
  if (!text) throw CppSQLite3Exception(SQLITE_NOMEM, "out of memory");
  return reinterpret_cast<const char*>(text);
}

void DbQuery::Finalize() {
  if (statement_) sqlite3_finalize(statement_);  // its error was reported by the step
  statement_ = nullptr;
  eof_ = true;
}

// ---- DbConnection

void DbConnection::Open(const char* utf8_path) {
  Close();
  if (!utf8_path) throw CppSQLite3Exception(kDbMisuse, "no path");
  sqlite3* db = nullptr;
  const int rc = sqlite3_open(utf8_path, &db);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "cannot open";
    // SQLite usually hands back a handle even when opening fails. It must be closed, after its
    // message has been copied.
    sqlite3_close(db);
    throw CppSQLite3Exception(rc, std::move(message));
  }
  db_ = db;
  sqlite3_busy_timeout(db_, kDbBusyTimeoutMs);
}

void DbConnection::Close() {
  if (!db_) return;
  // Every DbQuery on this connection must be finished first, since sqlite3_close refuses a handle
  // with open statements.
  sqlite3_close(db_);
  db_ = nullptr;
}

void DbConnection::CheckOpen() const {
  if (!db_) throw CppSQLite3Exception(kDbMisuse, "database not open");
}

void DbConnection::ThrowLastError(const char* what) const {
  throw CppSQLite3Exception(sqlite3_errcode(db_), std::string(what) + ": " + sqlite3_errmsg(db_));
}

int DbConnection::Exec(const char* sql) {
  CheckOpen();
  if (!sql) throw CppSQLite3Exception(kDbMisuse, "no statement text");
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw CppSQLite3Exception(rc, std::move(message));
  }
  // SQLite counts the latest INSERT, UPDATE or DELETE, so after a statement such as BEGIN the
  // number is a leftover from an earlier one.
  return sqlite3_changes(db_);
}

DbQuery DbConnection::Query(const char* sql) {
  CheckOpen();
  if (!sql) throw CppSQLite3Exception(kDbMisuse, "no statement text");
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) ThrowLastError("prepare");
  // Blank text or a lone comment prepares without error but yields no statement.
  if (!statement) throw CppSQLite3Exception(kDbMisuse, "empty statement");
  // The constructor takes the first step, so a failure while running also surfaces from Query, not
  // just one in the syntax.
  return DbQuery(db_, statement);
}

long long DbConnection::LastRowId() const {
  CheckOpen();
  return sqlite3_last_insert_rowid(db_);
}

// ---- DbText

DbText::~DbText() { Free(); }

void DbText::Free() {
  sqlite3_free(text_);
  text_ = nullptr;
}

const char* DbText::Format(const char* format, ...) {
  // The old text is gone before the new one is built, so no argument may point into this object's
  // previous Text().
  Free();
  va_list args;
  va_start(args, format);
  text_ = sqlite3_vmprintf(format, args);
  va_end(args);
  if (!text_) throw CppSQLite3Exception(SQLITE_NOMEM, "cannot format statement");
  return text_;
}

}  // namespace kov
