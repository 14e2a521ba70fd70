// The SQLite connection layer under both rule stores: DbConnection (one
// handle with its busy timeout), DbQuery (a statement positioned on a row),
// DbText (one statement text built with SQLite's formatter) and the exception
// the layer throws for every failure. Store operations catch the exception,
// reopen their database and return their failure value: nothing of this layer
// is seen outside the library.
#pragma once

#include <cstdarg>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kov {

// Code of a CppSQLite3Exception for a misuse of the layer (no open database,
// no statement, a column outside the row).
constexpr int kDbMisuse = 1000;
// Every open sets this busy timeout: a writer waits for another's transaction.
constexpr int kDbBusyTimeoutMs = 60000;

class CppSQLite3Exception {
 public:
  CppSQLite3Exception(int code, std::string message) : code_(code), message_(std::move(message)) {}
  int Code() const { return code_; }
  const char* Message() const { return message_.c_str(); }

 private:
  int code_;
  std::string message_;
};

// A prepared statement positioned on its current row, or at its end. Owns the
// statement and finishes it when destroyed.
class DbQuery {
 public:
  DbQuery(sqlite3* db, sqlite3_stmt* statement);  // takes the first step
  ~DbQuery();
  DbQuery(DbQuery&& other) noexcept;
  DbQuery& operator=(DbQuery&& other) noexcept;
  DbQuery(const DbQuery&) = delete;
  DbQuery& operator=(const DbQuery&) = delete;

  bool Eof() const { return eof_; }
  void NextRow();
  // Column values of the current row; NULL gives `null_value`.
  int IntField(int column, int null_value = 0) const;
  // The text stays valid until the next step or the end of the query.
  const char* TextField(int column, const char* null_value = "") const;
  int ColumnCount() const { return columns_; }
  void Finalize();

 private:
  void Step();
  void CheckColumn(int column) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  bool eof_ = true;
  int columns_ = 0;
};

class DbConnection {
 public:
  DbConnection() = default;
  ~DbConnection() { Close(); }
  DbConnection(const DbConnection&) = delete;
  DbConnection& operator=(const DbConnection&) = delete;

  // Opens (or creates) the database at `utf8_path` and sets the busy timeout.
  void Open(const char* utf8_path);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  // Runs one statement without rows; returns the number of changed rows.
  int Exec(const char* sql);
  // Runs one query, positioned on its first row.
  DbQuery Query(const char* sql);
  long long LastRowId() const;

 private:
  void CheckOpen() const;
  [[noreturn]] void ThrowLastError(const char* what) const;

  sqlite3* db_ = nullptr;
};

// The text of one statement from SQLite's formatter: "%q" doubles the quotes
// of a text put between single quotes, "%d" prints an int. Each Format
// replaces the previous text. Only texts of the store itself are passed as
// "%s"; a caller's text always goes through '%q'.
class DbText {
 public:
  DbText() = default;
  ~DbText();
  DbText(const DbText&) = delete;
  DbText& operator=(const DbText&) = delete;

  const char* Format(const char* format, ...);
  const char* Text() const { return text_; }
  operator const char*() const { return text_; }

 private:
  void Free();
  char* text_ = nullptr;
};

}  // namespace kov
