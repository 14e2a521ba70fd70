/*
 * Builds, changes and reads test databases through SQLite's C interface, so that tests can prepare
 * and check data without the store code they are testing. Each call opens its own connection, does
 * one job and closes it, leaving the file as the only thing calls share. Paths arrive in ANSI and
 * are converted for SQLite, while SQL text is passed on unchanged and must already be UTF-8.
 * Integer reads go through the text reader and recognise its error markers by their leading '<'.
 */
#include "fixture_db.h"

#include <sqlite3.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "ansi_text.h"
#include "rule_schema_sql.h"

namespace kov_test {
namespace {

// Opens `path` (ANSI) read-write, creating it.
sqlite3* OpenAnsi(const std::string& path) {
  sqlite3* db = nullptr;
  // SQLite usually hands out a handle even when opening fails, so it is closed there too; closing
  // null does nothing. A missing file is created, so a mistyped path gives an empty database and
  // not an open error.
  if (sqlite3_open(kov::AnsiToUtf8(path.c_str()).c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace

bool MakeDatabase(const std::string& path, const char* schema_sql, const std::string& rows_sql) {
  // An old file would still hold its tables and rows. The result is not checked because normally
  // there is no file to delete.
  DeleteFileA(path.c_str());
  sqlite3* db = OpenAnsi(path);
  if (!db) {
    ADD_FAILURE() << "cannot create " << path;
    return false;
  }
  char* error = nullptr;
  const std::string sql = std::string(schema_sql) + "\n" + rows_sql;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) ADD_FAILURE() << "fixture SQL failed: " << (error ? error : "?");
  // The message is allocated by SQLite and must go back to it; null is fine when there was no
  // error.
  sqlite3_free(error);
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

bool MakeMonitorDatabase(const std::string& path, const std::string& rows_sql) {
  return MakeDatabase(path, kov::kVnMonSchemaSql, rows_sql);
}

bool MakeUserDatabase(const std::string& path, const std::string& rows_sql) {
  return MakeDatabase(path, kov::kVnUserSchemaSql, rows_sql);
}

bool ExecSql(const std::string& path, const std::string& sql) {
  sqlite3* db = OpenAnsi(path);
  if (!db) return false;
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) ADD_FAILURE() << "SQL failed: " << (error ? error : "?");
  sqlite3_free(error);
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

std::string QueryText(const std::string& path, const std::string& sql) {
  sqlite3* db = OpenAnsi(path);
  if (!db) return "<error: open>";
  sqlite3_stmt* statement = nullptr;
  std::string result;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    result = std::string("<error: ") + sqlite3_errmsg(db) + ">";
  } else if (sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    // Copied at once, because the text belongs to the statement and is gone after the finalize
    // below.
    result = text ? reinterpret_cast<const char*>(text) : "<null>";
  } else {
    result = "<none>";
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

long long QueryInt(const std::string& path, const std::string& sql) {
  const std::string text = QueryText(path, sql);
  if (text.empty() || text[0] == '<') return -999999;
  return std::stoll(text);
}

}  // namespace kov_test
