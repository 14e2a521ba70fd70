// The database file of a store, its connection and the common operations.

#include "rule_database.h"

#include <windows.h>

#include <cstring>

#include "ansi_text.h"
#include "kov/paths.h"

namespace kov {

std::string RuleDatabase::AnsiPath() const {
  char path[MAX_PATH] = {};
  if (file_ == RuleDatabaseFile::kMonitor) {
    if (!GetInstallPath("Kov", path, sizeof(path))) return std::string();
    const std::size_t used = std::strlen(path);
    lstrcpynA(path + used, "\\VnMon.db", static_cast<int>(sizeof(path) - used));
  } else {
    if (GetDataPath(sizeof(path), "Kov", path) <= 0) return std::string();
    const std::size_t used = std::strlen(path);
    lstrcpynA(path + used, "VnUser.db", static_cast<int>(sizeof(path) - used));
  }
  return path;
}

int RuleDatabase::Open() {
  try {
    // Without a registered folder there is no database to open (rather than
    // one made in the drive's root or the current folder).
    const std::string path = AnsiPath();
    if (path.empty()) return 0;
    db_.Open(AnsiToUtf8(path.c_str()).c_str());
    return 1;
  } catch (const CppSQLite3Exception&) {
  } catch (const std::exception&) {
  }
  return 0;
}

void RuleDatabase::Reopen() {
  db_.Close();
  Open();
}

int RuleDatabase::GetVersion() {
  return Guard(-1, [&] {
    DbQuery query = db_.Query("select Version from Version;");
    if (query.Eof()) return -1;
    return query.IntField(0, 0);
  });
}

int RuleDatabase::SetVersion(int version, const StringList* statements) {
  return Guard(0, [&] {
    RuleTransaction transaction(db_);
    if (statements) {
      for (int i = 0; i < statements->Count(); ++i) db_.Exec(statements->At(i));
    }
    DbText sql;
    db_.Exec(sql.Format("update Version set Version = %d;", version));
    transaction.Commit();
    return 1;
  });
}

RuleTransaction::RuleTransaction(DbConnection& db) : db_(db) { db_.Exec("BEGIN TRANSACTION RESTOREPOINT;"); }

RuleTransaction::~RuleTransaction() {
  if (!open_) return;
  try {
    db_.Exec("ROLLBACK TRANSACTION RESTOREPOINT;");
  } catch (const CppSQLite3Exception&) {
    // The store reopens its database after a failure, which ends the
    // transaction anyway.
  }
}

void RuleTransaction::Commit() {
  db_.Exec("COMMIT TRANSACTION RESTOREPOINT;");
  open_ = false;
}

}  // namespace kov
