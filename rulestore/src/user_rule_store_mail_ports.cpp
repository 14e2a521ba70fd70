// UserRuleStore: the mail ports the mail monitor watches (table "MailPort").

#include "db_connection.h"
#include "user_rule_store.h"

namespace kov {

// Lists, changes, adds and removes mail port rows, with the port number as the key for updates and
// deletions. Each change runs in its own transaction inside Guard, which gives 0 on failure.
// Updating or deleting a port that has no row still gives 1, because the number of changed rows is
// not looked at.
int UserRuleStoreImpl::EnumMailPorts(RecordSink* sink) {
  if (!sink) return 0;
  return db_.Guard(0, [&] {
    DbQuery query = db_.Db().Query("select Port,Protocol,Active from MailPort order by Port;");
    for (; !query.Eof(); query.NextRow()) {
      // The fields are filled by position as Active, Port, Protocol, which is not the column order
      // of the select, hence the indexes 2, 0, 1.
      const MailPortRecord record = {query.IntField(2), query.IntField(0), query.IntField(1)};
      sink->Add(&record);
    }
    return 1;
  });
}

int UserRuleStoreImpl::UpdateMailPort(const MailPortRecord* record) {
  if (!record) return 0;
  return db_.Guard(0, [&] {
    RuleTransaction transaction(db_.Db());
    DbText sql;
    db_.Db().Exec(sql.Format("update MailPort set Protocol = %d,Active = %d where Port = %d;", record->Protocol,
                             record->Active, record->Port));
    transaction.Commit();
    return 1;
  });
}

int UserRuleStoreImpl::InsertMailPort(const MailPortRecord* record) {
  if (!record) return 0;
  return db_.Guard(0, [&] {
    RuleTransaction transaction(db_.Db());
    DbText sql;
    db_.Db().Exec(sql.Format("insert into  MailPort (Protocol,Active,Port) values (%d,%d,%d);", record->Protocol,
                             record->Active, record->Port));
    transaction.Commit();
    return 1;
  });
}

int UserRuleStoreImpl::DelMailPort(std::uint16_t port) {
  return db_.Guard(0, [&] {
    RuleTransaction transaction(db_.Db());
    DbText sql;
    db_.Db().Exec(sql.Format("delete from  MailPort  where Port=%d;", static_cast<int>(port)));
    transaction.Commit();
    return 1;
  });
}

}  // namespace kov
