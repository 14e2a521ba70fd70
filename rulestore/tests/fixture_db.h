// Small databases for the rule-store tests: the schema of "VnMon.db" or
// "VnUser.db" plus a few rows, written straight through SQLite, and a way to
// look into a database without the store.
#pragma once

#include <string>

#include "kov/program_folder.h"

namespace kov_test {

// Creates (replacing) the database at `path` (ANSI) with `schema_sql` and
// then `rows_sql`. Returns false with the reason in a test failure.
bool MakeDatabase(const std::string& path, const char* schema_sql, const std::string& rows_sql = "");
bool MakeMonitorDatabase(const std::string& path, const std::string& rows_sql = "");
bool MakeUserDatabase(const std::string& path, const std::string& rows_sql = "");

// Runs `sql` on the database at `path` without the store.
bool ExecSql(const std::string& path, const std::string& sql);

// The first column of the first row of `sql` as text ("<none>" without a
// row, "<error: ...>" on failure); ints come back as decimal text.
std::string QueryText(const std::string& path, const std::string& sql);
// Runs `sql` on the database at `path` without the store.
bool ExecSql(const std::string& path, const std::string& sql);

// The first column of the first row as an int (-999999 without a row or on failure).
long long QueryInt(const std::string& path, const std::string& sql);

// The folder of the running test program (no trailing backslash).
using kov::ProgramFolder;

}  // namespace kov_test
