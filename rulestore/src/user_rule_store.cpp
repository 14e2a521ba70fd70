// UserRuleStore: creation, rule texts, the protected-process test and the
// rule counts.

#include "user_rule_store.h"

#include <cstring>
#include <new>
#include <string>

#include "ansi_text.h"
#include "db_connection.h"
#include "rule_tables.h"

namespace kov {
namespace {

// Copies the ANSI form of a stored text into a caller's buffer: at most
// size - 1 bytes and a terminator. A null buffer or one without room is skipped.
void CopyText(const char* utf8, char* buffer, int size) {
  // This also keeps size - 1 below from going negative. A size of 1 passes and yields just the
  // terminator.
  if (!buffer || size <= 0) return;
  const std::string ansi = Utf8ToAnsi(utf8);
  // With a size of 8, a 12-byte text is cut to 7 bytes plus the terminator.
  const std::size_t length = ansi.size() < static_cast<std::size_t>(size - 1) ? ansi.size() : size - 1;
  std::memcpy(buffer, ansi.data(), length);
  buffer[length] = '\0';
}

}  // namespace

// The caller gives the object back through Release, since the destructor is private.
UserRuleStore* NewUserRuleStore() { return new (std::nothrow) UserRuleStoreImpl(); }

int UserRuleStoreImpl::IsProtectedProcess(int process_id) {
  // A failed query also gives 0, so callers cannot tell it from a process that is not in the
  // active list.
  return db_.Guard(0, [&] {
    DbText sql;
    DbQuery query = db_.Db().Query(
        sql.Format("select ProcessID from ProcessProtectList where ProcessID = %d and UserActive= 1;", process_id));
    return query.Eof() ? 0 : 1;
  });
}

int UserRuleStoreImpl::GetRuleText(int kind, RuleKey key, char* name, int name_size, char* description,
                                   int description_size) {
  const char* table = RuleTable(kind);
  // An unknown kind leaves before Guard, so no query runs and the database is not reopened. It
  // also means that the name put into the statement below comes from the fixed list in RuleTable.
  if (!table) return 0;
  return db_.Guard(0, [&] {
    DbText sql;
    DbQuery query = db_.Db().Query(sql.Format("select RuleName,Description from %s where ID=%d;", table, RuleKeyId(key)));
    // Without a row both buffers keep their old contents, so callers must check the result before
    // reading them.
    if (query.Eof()) return 0;
    CopyText(query.TextField(0), name, name_size);
    CopyText(query.TextField(1), description, description_size);
    return 1;
  });
}

// Each statement in count_sql must hold exactly one %d, which receives the process id. A failure
// at any point drops the partial sum and gives 0, the same as no rules.
int UserRuleStoreImpl::CountRules(const char* programs_sql, const char* const* count_sql, int count_sql_size) {
  return db_.Guard(0, [&] {
    int total = 0;
    DbQuery programs = db_.Db().Query(programs_sql);
    for (; !programs.Eof(); programs.NextRow()) {
      const int process_id = programs.IntField(0);
      for (int i = 0; i < count_sql_size; ++i) {
        DbText sql;
        // This runs while the outer query is still open on the same connection, once per program
        // and statement.
        DbQuery count = db_.Db().Query(sql.Format(count_sql[i], process_id));
        if (!count.Eof()) total += count.IntField(0);
      }
    }
    // Two active programs with counts of 3, 0, 1, 2 and 1, 0, 0, 0 give 7.
    return total;
  });
}

int UserRuleStoreImpl::CountControlRules() {
  static const char* const kCounts[] = {
      "select count(*) from FileControl where ProcessID = %d and UserActive = 1;",
      "select count(*) from RegControl where ProcessID = %d and UserActive = 1;",
      "select count(*) from ApiControl where ProcessID = %d and UserActive = 1 and MonID = 4;",
      "select count(*) from ProcControl where ProcessID = %d and UserActive = 1 and MonID = 4;",
  };
  // The last argument must equal the number of texts in kCounts, because CountRules cannot see the
  // array's length. ApiControl and ProcControl also hold the other lists' rules, hence their MonID
  // filter.
  return CountRules("select ProcessID from ProcessControlList where UserActive = 1 order by ProcessID;", kCounts, 4);
}

int UserRuleStoreImpl::CountProtectRules() {
  static const char* const kCounts[] = {
      "select count(*) from ApiControl where ProcessID = %d and UserActive = 1 and MonID = 8;",
  };
  // Only ApiControl rows with MonID 8 count here; a process that is also in the control list has
  // its MonID 4 rows counted by CountControlRules.
  return CountRules("select ProcessID from ProcessProtectList where UserActive = 1 order by ProcessID;", kCounts, 1);
}

int UserRuleStoreImpl::CountRunRules() {
  static const char* const kCounts[] = {
      "select count(*) from ProcControl where ProcessID = %d and UserActive = 1 and MonID = 16;",
  };
  // Run rules are counted from ProcControl alone, under MonID 16, and an inactive program adds
  // nothing even if its rules are active.
  return CountRules("select ProcessID from ProcessRunList where UserActive = 1 order by ProcessID;", kCounts, 1);
}

}  // namespace kov
