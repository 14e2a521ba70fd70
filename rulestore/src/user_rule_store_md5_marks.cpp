// UserRuleStore: the MD5 mark of a process rule ("MD5" of "ProcControl"),
// stored and compared exactly as given.

#include "db_connection.h"
#include "user_rule_store.h"

namespace kov {

int UserRuleStoreImpl::CheckProcRuleMD5(const char* md5, int rule_id) {
  if (!md5) return 0;
  return db_.Guard(0, [&] {
    DbText sql;
    DbQuery query = db_.Db().Query(sql.Format("select ID from ProcControl where ID = %d and MD5= '%q';", rule_id, md5));
    return query.Eof() ? 0 : 1;
  });
}

int UserRuleStoreImpl::SetProcRuleMD5(const char* md5, int rule_id) {
  if (!md5) return 0;
  return db_.Guard(0, [&] {
    RuleTransaction transaction(db_.Db());
    DbText sql;
    db_.Db().Exec(sql.Format("update ProcControl set MD5 = '%q'where ID = %d;", md5, rule_id));
    transaction.Commit();
    return 1;
  });
}

}  // namespace kov
