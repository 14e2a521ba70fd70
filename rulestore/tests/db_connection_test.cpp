// The connection layer: queries, NULL values, quoting and every failure as a
// CppSQLite3Exception with its code.

#include "db_connection.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ansi_text.h"
#include "fixture_db.h"
#include "kov_test/temp_dir.h"

namespace {

using kov::CppSQLite3Exception;
using kov::DbConnection;
using kov::DbQuery;
using kov::DbText;

// The code of the exception `action` throws, or -1 when it throws none.
int ThrownCode(const std::function<void()>& action) {
  // Only the connection layer's own exception is turned into a code. Any other type passes through
  // and fails the test, and -1 cannot be confused with a SQLite result code, as those are not
  // negative.
  try {
    action();
  } catch (const CppSQLite3Exception& e) {
    return e.Code();
  }
  return -1;
}

// Gives each test a new database file with an empty table t. Members are destroyed in reverse
// order, so db_ must stay below dir_ to go before the folder that holds its file.
class DbConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("t.db");
    // Open expects UTF-8, while the temporary path is ANSI.
    db_.Open(kov::AnsiToUtf8(path_.c_str()).c_str());
    db_.Exec("create table t (id integer primary key, n integer, s text);");
  }
  kov_test::TempDir dir_;
  std::string path_;
  DbConnection db_;
};

TEST_F(DbConnectionTest, QueriesRowsAndNullValues) {
  EXPECT_EQ(1, db_.Exec("insert into t (n, s) values (5, 'five');"));
  EXPECT_EQ(1, db_.LastRowId());
  db_.Exec("insert into t (n, s) values (NULL, NULL);");
  EXPECT_EQ(2, db_.LastRowId());
  // Exec returns the number of rows changed. SQLite counts each row an update touches, even when
  // the value stays the same, hence 2.
  EXPECT_EQ(2, db_.Exec("update t set n = n;"));

  DbQuery query = db_.Query("select n, s from t order by id;");
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(2, query.ColumnCount());
  EXPECT_EQ(5, query.IntField(0));
  EXPECT_STREQ("five", query.TextField(1));
  query.NextRow();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(0, query.IntField(0));
  // The second argument replaces NULL only; without it NULL reads as 0, or as an empty string for
  // text.
  EXPECT_EQ(-3, query.IntField(0, -3));
  EXPECT_STREQ("", query.TextField(1));
  EXPECT_STREQ("none", query.TextField(1, "none"));
  query.NextRow();
  EXPECT_TRUE(query.Eof());

  // A query without rows is not an error: it is at its end from the start.
  EXPECT_TRUE(db_.Query("select n from t where id = 99;").Eof());
}

TEST_F(DbConnectionTest, EveryFailureThrowsItsCode) {
  DbConnection closed;
  // Each action runs later, inside ThrownCode, and the cases share db_ in table order, so rows
  // left by one case are seen by the next.
  const struct {
    const char* name;
    int code;
    std::function<void()> action;
  } cases[] = {
      {"query on a closed connection", kov::kDbMisuse, [&] { closed.Query("select 1;"); }},
      {"exec on a closed connection", kov::kDbMisuse, [&] { closed.Exec("select 1;"); }},
      {"row id on a closed connection", kov::kDbMisuse, [&] { closed.LastRowId(); }},
      {"null statement text", kov::kDbMisuse, [&] { db_.Exec(nullptr); }},
      {"empty statement", kov::kDbMisuse, [&] { db_.Query(""); }},
      {"column after the last", kov::kDbMisuse, [&] { db_.Query("select 1;").IntField(1); }},
      {"negative column", kov::kDbMisuse, [&] { db_.Query("select 1;").TextField(-1); }},
      {"column at the end of rows", kov::kDbMisuse, [&] { db_.Query("select 1 where 0;").IntField(0); }},
      {"step at the end of rows", kov::kDbMisuse,
       [&] {
         DbQuery q = db_.Query("select 1 where 0;");
         // Stepping must be refused with the misuse code even after the statement has been
         // finalized.
         q.Finalize();
         q.NextRow();
       }},
      {"missing table", SQLITE_ERROR, [&] { db_.Query("select x from missing;"); }},
      {"bad syntax in exec", SQLITE_ERROR, [&] { db_.Exec("selec 1;"); }},
      {"constraint", SQLITE_CONSTRAINT,
       [&] { db_.Exec("insert into t (id) values (1); insert into t (id) values (1);"); }},
      {"failure at a later row", SQLITE_ERROR,
       [&] {
         // The constraint case has already left a row with id 1 and a NULL n, so these two rows
         // follow it in id order.
         db_.Exec("insert into t (n) values (1); insert into t (n) values (2);");
         // The first rows step normally. At n = 2, abs of the smallest 64-bit integer has no
         // positive counterpart and SQLite reports an error, so the failure comes from NextRow and
         // not from Query. The value is written as a subtraction because its digits alone do not
         // fit a 64-bit integer.
         DbQuery q = db_.Query(
             "select case when n = 2 then abs(-9223372036854775807 - 1) else n end from t order by id;");
         while (!q.Eof()) q.NextRow();
       }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, ThrownCode(c.action)) << c.name;
  // The connection is still usable.
  EXPECT_FALSE(db_.Query("select count(*) from t;").Eof());
}

TEST_F(DbConnectionTest, QuotedTextsCannotChangeTheStatement) {
  const std::string names[] = {
      "O'Brien", "x'); drop table t; --", "''", "a\"b", "%d %q %s",
  };
  DbText sql;
  for (const auto& name : names) {
    // %q doubles each single quote, so O'Brien is sent as 'O''Brien'. The name is an argument and
    // not part of the format, so its own percent signs stay plain text.
    db_.Exec(sql.Format("insert into t (n, s) values (%d, '%q');", 7, name.c_str()));
    DbQuery query = db_.Query(sql.Format("select s from t where s = '%q';", name.c_str()));
    ASSERT_FALSE(query.Eof()) << name;
    EXPECT_EQ(name, query.TextField(0)) << name;
  }
  // One row for each name shows that no text ended the statement early or dropped the table.
  EXPECT_EQ(static_cast<long long>(std::size(names)), kov_test::QueryInt(path_, "select count(*) from t;"));
  EXPECT_STREQ("-5 it''s", sql.Format("%d %q", -5, "it's"));
  EXPECT_STREQ("2147483647", sql.Format("%d", 2147483647));
}

TEST(DbConnectionFileTest, FileThatIsNotADatabaseFailsOnFirstUse) {
  kov_test::TempDir dir;
  const std::string path = dir.File("junk.db");
  const std::string junk = "this is no database, only text that is long enough to matter.......\r\n";
  ASSERT_TRUE(kov_test::WriteFileText(path, junk));
  DbConnection db;
  // SQLite does not read the file header on opening, so Open succeeds here and the first statement
  // reports the bad file.
  db.Open(path.c_str());
  EXPECT_EQ(SQLITE_NOTADB, ThrownCode([&] { db.Query("select * from Version;"); }));
  EXPECT_EQ(SQLITE_NOTADB, ThrownCode([&] { db.Exec("create table x (a);"); }));
  db.Close();
  // Neither failed statement may have altered the file, not even the create.
  EXPECT_EQ(junk, kov_test::ReadFileText(path));
}

TEST(DbConnectionFileTest, OpenFailsForABadPathOnly) {
  kov_test::TempDir dir;
  DbConnection db;
  // SQLite creates a missing file but not a missing folder.
  EXPECT_EQ(SQLITE_CANTOPEN, ThrownCode([&] { db.Open(dir.File("no folder\\x.db").c_str()); }));
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(kov::kDbMisuse, ThrownCode([&] { db.Open(nullptr); }));
  // The same object can be opened after two failed attempts.
  db.Open(dir.File("x.db").c_str());
  EXPECT_TRUE(db.IsOpen());
  db.Close();
  EXPECT_FALSE(db.IsOpen());
  db.Close();  // twice is harmless
}

}  // namespace
