// The database half shared by both stores: which file the store uses, its one
// connection, the five common operations and the guard that turns a failure of
// the connection layer into the operation's failure value after reopening the
// database (so the object stays usable).
#pragma once

#include <exception>
#include <new>
#include <string>

#include "db_connection.h"
#include "kov/policy_common.h"

namespace kov {

enum class RuleDatabaseFile {
  kMonitor,  // install path + "\VnMon.db"
  kUser,     // data path + "VnUser.db"
};

class RuleDatabase {
 public:
  explicit RuleDatabase(RuleDatabaseFile file) : file_(file) {}

  // The ANSI path of the database file, built in a 260-byte buffer from the
  // registered product folders; empty when the folder is not registered.
  std::string AnsiPath() const;

  int Open();  // 1/0
  void Close() { db_.Close(); }
  // Closes and opens again; failures are swallowed.
  void Reopen();
  int GetVersion();
  int SetVersion(int version, const StringList* statements);

  DbConnection& Db() { return db_; }

  // Runs `body` (which returns the operation's result); a failure of the
  // connection layer, or no memory, reopens the database and gives `failure`.
  template <typename Body>
  int Guard(int failure, Body&& body) {
    try {
      return body();
    } catch (const CppSQLite3Exception&) {
    } catch (const std::bad_alloc&) {
    } catch (const std::exception&) {
    }
    Reopen();
    return failure;
  }

 private:
  RuleDatabaseFile file_;
  DbConnection db_;
};

// "BEGIN TRANSACTION RESTOREPOINT;" on construction, "COMMIT TRANSACTION
// RESTOREPOINT;" on Commit. Left without Commit (an exception), it rolls back.
class RuleTransaction {
 public:
  explicit RuleTransaction(DbConnection& db);
  ~RuleTransaction();
  RuleTransaction(const RuleTransaction&) = delete;
  RuleTransaction& operator=(const RuleTransaction&) = delete;

  void Commit();

 private:
  DbConnection& db_;
  bool open_ = true;
};

}  // namespace kov
