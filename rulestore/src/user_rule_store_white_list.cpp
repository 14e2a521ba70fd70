// UserRuleStore: the white list of the active-defence monitor (table
// "ActiveDefWhiteList"). Modules are found and deleted by the CRCs of their
// path as given (long and short form), never by name.

#include <cstdint>
#include <string>

#include "ansi_text.h"
#include "db_connection.h"
#include "name_crc.h"
#include "user_rule_store.h"

namespace kov {
namespace {

// The statements format CRCs with %d, so a CRC from 0x80000000 up is stored as a negative number:
// 0xFFFFFFFF becomes -1. Inserts, deletes and lookups must all convert this way, or equal CRCs
// would no longer match.
int AsInt(std::uint32_t value) { return static_cast<int>(value); }

PathCrcSet ModuleCrcs(const char* module_path) {
  PathCrcSet crcs;
  PathCrcs(module_path, &crcs);
  return crcs;
}

// `insert_format` must take one %q text and then two %d numbers, in that order. Only the stored
// name is converted to UTF-8; the CRCs are taken from the path as it was passed in.
void InsertModule(DbConnection& db, const char* insert_format, const char* module_path) {
  const PathCrcSet crcs = ModuleCrcs(module_path);
  DbText sql;
  db.Exec(sql.Format(insert_format, AnsiToUtf8(module_path).c_str(), AsInt(crcs.LongCrc), AsInt(crcs.ShortCrc)));
}

}  // namespace

int UserRuleStoreImpl::EnumWhiteListModules(int, RecordSink* sink) {
  if (!sink) return 0;
  return db_.Guard(0, [&] {
    DbQuery query = db_.Db().Query("select MoudleName from ActiveDefWhiteList;");
    for (; !query.Eof(); query.NextRow()) {
      // The converted name lives for one pass of the loop, so a sink that keeps the text has to
      // copy it during Add.
      const std::string name = Utf8ToAnsi(query.TextField(0));
      sink->Add(name.c_str());
    }
    return 1;
  });
}

int UserRuleStoreImpl::AddWhiteListModule(int, const char* module_path) {
  if (!module_path) return 0;
  return db_.Guard(0, [&] {
    RuleTransaction transaction(db_.Db());
    InsertModule(db_.Db(), "insert into  ActiveDefWhiteList (MoudleName,LModCRC,SModCRC) values ('%q',%d,%d);",
                 module_path);
    transaction.Commit();
    return 1;
  });
}

int UserRuleStoreImpl::AddWhiteListModules(int, const StringList* module_paths) {
  if (!module_paths) return 0;
  return db_.Guard(0, [&] {
    RuleTransaction transaction(db_.Db());
    // All paths share the one transaction, committed after the last insert. An empty list runs no
    // insert and still returns 1.
    for (int i = 0; i < module_paths->Count(); ++i) {
      InsertModule(db_.Db(),
                   "insert or Replace into  ActiveDefWhiteList (MoudleName,LModCRC,SModCRC) values ('%q',%d,%d);",
                   module_paths->At(i));
    }
    transaction.Commit();
    return 1;
  });
}

int UserRuleStoreImpl::DelWhiteListModule(int, const char* module_path) {
  if (!module_path) return 0;
  const PathCrcSet crcs = ModuleCrcs(module_path);
  return db_.Guard(0, [&] {
    RuleTransaction transaction(db_.Db());
    DbText sql;
    // One matching CRC is enough, long against long or short against short, so one call can remove
    // several rows. Finding nothing to delete still returns 1.
    db_.Db().Exec(sql.Format("delete from ActiveDefWhiteList where (LModCRC = %d or SModCRC = %d)",
                             AsInt(crcs.LongCrc), AsInt(crcs.ShortCrc)));
    transaction.Commit();
    return 1;
  });
}

int UserRuleStoreImpl::IsWhiteListModule(int, const char* module_path) {
  if (!module_path) return 0;
  const PathCrcSet crcs = ModuleCrcs(module_path);
  return db_.Guard(0, [&] {
    DbText sql;
    DbQuery query = db_.Db().Query(sql.Format(
        "select LModCRC from ActiveDefWhiteList where (LModCRC = %d or SModCRC = %d);", AsInt(crcs.LongCrc),
        AsInt(crcs.ShortCrc)));
    // The selected column is not read: a first row alone means the module is listed. A null path
    // gives the same 0 as an unlisted one.
    return query.Eof() ? 0 : 1;
  });
}

int UserRuleStoreImpl::ClearWhiteList(int) {
  return db_.Guard(0, [&] {
    RuleTransaction transaction(db_.Db());
    db_.Db().Exec("delete from ActiveDefWhiteList;");
    transaction.Commit();
    return 1;
  });
}

int UserRuleStoreImpl::EnumWhiteListCrcs(RecordSink* sink) {
  if (!sink) return 0;
  return db_.Guard(0, [&] {
    DbQuery query = db_.Db().Query("select LModCRC,SModCRC from ActiveDefWhiteList;");
    for (; !query.Eof(); query.NextRow()) {
      // Reverses AsInt: a stored -1 comes back as 0xFFFFFFFF. The third member has no column here
      // and is set to 0.
      const CrcPairRecord record = {static_cast<std::uint32_t>(query.IntField(0)),
                                    static_cast<std::uint32_t>(query.IntField(1)), 0};
      sink->Add(&record);
    }
    return 1;
  });
}

}  // namespace kov
