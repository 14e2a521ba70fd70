// Two measurements of the user rule store, each against a bare SQLite loop
// that does the same work, in one run:
//  1. EnumUserApiRules over 100,000 API rules of programs that stand in both
//     the control and the protect list (so each name comes twice per call).
//     The bare loop runs the same statements, converts, expands and hashes the
//     program names with zlib and asks GetShortPathNameA once per distinct
//     name; the plain loop asks for every program row, as the store would
//     without its memo.
//  2. 1,000 ApplyProtectEntry calls of five rules each against a bare loop
//     with the same transactions and inserts (prepared statements).
// Usage: userstore_bench [programs per list (200)] [rules per program and list (250)] [entries (1000)]
#include <sqlite3.h>
#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "ansi_text.h"
#include "kov/user_rule_store_api.h"
#include "kov_test/temp_dir.h"
#include "path_macros.h"
#include "rule_schema_sql.h"
#include "user_rule_store.h"

namespace {

// Gives seconds from an arbitrary start, so only the difference of two calls means anything. The
// counter's frequency is fixed while the system runs, so the static reads it once, on the first
// call.
double Now() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// `path` is in the ANSI code page while sqlite3_open expects UTF-8, hence the conversion. The
// caller owns the returned handle and must close it; null means the open failed.
sqlite3* OpenDb(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(kov::AnsiToUtf8(path.c_str()).c_str(), &db) != SQLITE_OK) {
    // SQLite usually hands out a handle even when the open fails, and it has to be closed too;
    // closing null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  // A locked database is retried for up to 60 seconds instead of failing at once with SQLITE_BUSY.
  sqlite3_busy_timeout(db, 60000);
  return db;
}

bool MakeEmpty(const std::string& path) {
  // The result is not looked at because on a first run there is no file to delete.
  DeleteFileA(path.c_str());
  sqlite3* db = OpenDb(path);
  if (!db) return false;
  const bool ok = sqlite3_exec(db, kov::kVnUserSchemaSql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// Distinct for each i, with the macro left unexpanded so that expansion is part of the measured
// work. For i = 25 it gives "%PROGRAMFILES%\Vendor 2\Program Number 25.exe", as 25 % 23 is 2.
std::string ProgramName(int i) {
  return "%PROGRAMFILES%\\Vendor " + std::to_string(i % 23) + "\\Program Number " + std::to_string(i) + ".exe";
}

// `programs` programs in both the control and the protect list, each with
// `rules` active API rules in each list.
bool MakeApiRules(const std::string& path, int programs, int rules) {
  if (!MakeEmpty(path)) return false;
  sqlite3* db = OpenDb(path);
  if (!db) return false;
  // One transaction around all the inserts. Without it each would commit on its own: with the
  // defaults that is 400 program rows and 200 * 2 * 250 = 100,000 rules.
  sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
  sqlite3_stmt* program = nullptr;
  sqlite3_stmt* rule = nullptr;
  sqlite3_prepare_v2(db, "insert into ProcessControlList (ProcessID,ProcessName,UserActive) values (?,?,1)", -1,
                     &program, nullptr);
  sqlite3_stmt* protect = nullptr;
  sqlite3_prepare_v2(db, "insert into ProcessProtectList (ProcessID,ProcessName,UserActive) values (?,?,1)", -1,
                     &protect, nullptr);
  sqlite3_prepare_v2(db,
                     "insert into ApiControl (ProcessID,NtApiMark,UserAction,UserActive,RuleName,MonID) "
                     "values (?,?,?,1,'bench',?)",
                     -1, &rule, nullptr);
  for (int p = 0; p < programs; ++p) {
    const std::string name = ProgramName(p);
    // Both lists get the same ID and name, so a full enumeration meets each name twice and a memo
    // can save the second lookup.
    for (sqlite3_stmt* list : {program, protect}) {
      sqlite3_bind_int(list, 1, p + 1);
      // SQLITE_TRANSIENT makes SQLite copy the text. A binding survives sqlite3_reset, while
      // `name` is gone after this round.
      sqlite3_bind_text(list, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(list);
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(list);
    }
    // MonID tells the two lists' rules apart, since they share a ProcessID: the queries in
    // BareApiLoop pick 4 for the control list and 8 for the protect list.
    for (int mon_id : {4, 8}) {
      for (int r = 0; r < rules; ++r) {
        sqlite3_bind_int(rule, 1, p + 1);
        sqlite3_bind_int(rule, 2, r);
        sqlite3_bind_int(rule, 3, r % 3);
        sqlite3_bind_int(rule, 4, mon_id);
        sqlite3_step(rule);
        sqlite3_reset(rule);
      }
    }
  }
  // The statements have to go before sqlite3_close, which refuses to close a connection that still
  // has any.
  sqlite3_finalize(program);
  sqlite3_finalize(protect);
  sqlite3_finalize(rule);
  const bool ok = sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// Takes its text by value because it uppercases the copy. Only a to z change; other bytes of the
// code page stay as they are. The CRC starts from 1, not zlib's usual 0, so the results differ
// from a plain CRC-32, and an empty text gives 1.
std::uint32_t UpperCrc(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return static_cast<std::uint32_t>(crc32(1, reinterpret_cast<const Bytef*>(text.data()),
                                          static_cast<uInt>(text.size())));
}

// Both values stay 0 for a name that begins with '*'. They are equal when the system gives no
// short form.
struct NameCrcs {
  std::uint32_t long_crc, short_crc;
};

// Conversion, macro, zlib CRC and the short form of a stored program name;
// with `remember`, the system is asked once per distinct name.
class BareHasher {
 public:
  explicit BareHasher(bool remember) : remember_(remember) {}

  // The memo is keyed by the stored UTF-8 name, before conversion and expansion, so a hit skips
  // all the work below and not just the system call.
  NameCrcs Hash(const char* utf8) {
    if (remember_) {
      const auto found = seen_.find(utf8);
      if (found != seen_.end()) return found->second;
    }
    NameCrcs crcs = {0, 0};
    std::string ansi = kov::Utf8ToAnsi(utf8, kov::kMaxHashedTextChars);
    // A name that begins with '*' is not treated as a path: it is neither expanded nor hashed. An
    // empty name still takes the path branch.
    if (ansi.empty() || ansi[0] != '*') {
      // Cut to 511 characters, which with the terminator fill a 512-byte buffer.
      ansi = kov::PathMacros().Expand(ansi).substr(0, 511);
      crcs.long_crc = UpperCrc(ansi);
      char short_form[512];
      const DWORD n = GetShortPathNameA(ansi.c_str(), short_form, sizeof(short_form));
      // GetShortPathNameA returns 0 on failure, for instance when the file does not exist, and the
      // needed size when the buffer is too small. In both cases the long name's CRC stands in for
      // the short one.
      crcs.short_crc = n > 0 && n < sizeof(short_form) ? UpperCrc(std::string(short_form, n)) : crcs.long_crc;
    }
    if (remember_) seen_.emplace(utf8, crcs);
    return crcs;
  }

 private:
  bool remember_;
  // Lives as long as the hasher. BareApiLoop makes a new one per call, so nothing carries over
  // from the warm-up run to the timed one.
  std::unordered_map<std::string, NameCrcs> seen_;
};

// A checksum over the records, to show that every way computes the same.
struct Checksum {
  std::uint64_t sum = 0;
  int rows = 0;
  // The shifts give each field its own position, so swapping the long and short CRC normally
  // changes the result. The records are added up modulo 2^64, so their order does not matter. The
  // CRCs and the mark are widened first to keep their top bits.
  void Add(std::uint32_t key, std::uint32_t long_crc, std::uint32_t short_crc, std::uint32_t mark,
           std::uint32_t action, std::uint32_t flag) {
    sum += key ^ (static_cast<std::uint64_t>(long_crc) << 1) ^ (static_cast<std::uint64_t>(short_crc) << 2) ^
           (static_cast<std::uint64_t>(mark) << 5) ^ (action << 9) ^ (flag << 11);
    ++rows;
  }
};

// The statements of EnumUserApiRules, run straight through SQLite.
Checksum BareApiLoop(const std::string& path, bool remember) {
  static const struct {
    const char* programs;
    const char* rules;
    std::uint32_t list;
  } kParts[] = {
      {"select ProcessName,ProcessID from ProcessControlList where UserActive = 1 order by ProcessID;",
       "select ID,NtApiMark,UserAction from ApiControl where ProcessID = %d and UserActive = 1 and MonID = 4 "
       "order by ID;",
       4},
      {"select ProcessName,ProcessID from ProcessProtectList where UserActive =1 order by ProcessID;",
       "select ID,NtApiMark,UserAction from ApiControl where ProcessID = %d and UserActive = 1 and MonID = 8 "
       "order by ID;",
       8},
  };
  Checksum checksum;
  sqlite3* db = OpenDb(path);
  BareHasher hasher(remember);
  for (const auto& part : kParts) {
    sqlite3_stmt* programs = nullptr;
    sqlite3_prepare_v2(db, part.programs, -1, &programs, nullptr);
    while (sqlite3_step(programs) == SQLITE_ROW) {
      // SQLite's text pointer holds only until the next step on this statement, so the name is
      // hashed at once and only the CRCs are kept for the inner loop.
      const NameCrcs program = hasher.Hash(reinterpret_cast<const char*>(sqlite3_column_text(programs, 0)));
      char* sql = sqlite3_mprintf(part.rules, sqlite3_column_int(programs, 1));
      sqlite3_stmt* rules = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &rules, nullptr);
      // The prepared statement keeps its own copy of the SQL, so the text can be freed before the
      // first step. It came from sqlite3_mprintf and must go back through sqlite3_free.
      sqlite3_free(sql);
      while (sqlite3_step(rules) == SQLITE_ROW) {
        const std::uint32_t key = kov::MakeRuleKey(sqlite3_column_int(rules, 0), part.list);
        // The flag is always 1 because the queries select active rules only. Action is cut to its
        // low byte, which changes nothing for the generated values 0 to 2. These values must equal
        // the fields ApiChecksumSink reads, or the sums differ.
        checksum.Add(key, program.long_crc, program.short_crc, static_cast<std::uint32_t>(sqlite3_column_int(rules, 1)),
                     static_cast<std::uint32_t>(sqlite3_column_int(rules, 2)) & 0xFF, 1);
      }
      sqlite3_finalize(rules);
    }
    sqlite3_finalize(programs);
  }
  sqlite3_close(db);
  return checksum;
}

class ApiChecksumSink final : public kov::RecordSink {
 public:
  void Add(const void* record) override {
    // The sink gets an untyped pointer, so the cast is right only for an enumeration that delivers
    // ApiRuleRecord. The fields are summed at once and the pointer is not kept.
    const auto* r = static_cast<const kov::ApiRuleRecord*>(record);
    checksum.Add(r->RuleKey, r->ProcessLongCrc, r->ProcessShortCrc, r->NtApiMark, r->Action, r->Flag);
  }
  Checksum checksum;
};

// Creating, opening and releasing the store fall within the measured time, as opening and closing
// the database do in BareApiLoop. A failed enumeration is only printed here; main then compares
// whatever was summed.
Checksum StoreApiLoop() {
  ApiChecksumSink sink;
  kov::UserRuleStore* store = kov::NewUserRuleStore();
  store->OpenDatabase();
  if (!store->EnumUserApiRules(&sink, kov::kControlList | kov::kProtectList, 0xFF)) {
    std::printf("EnumUserApiRules failed\n");
  }
  store->Release();
  return sink.checksum;
}

// 1,000 entries of five rules through the store.
int StoreApply(int entries) {
  kov::UserRuleStore* store = kov::NewUserRuleStore();
  store->OpenDatabase();
  int applied = 0;
  for (int i = 0; i < entries; ++i) {
    // A new entry each round, so no rules pile up from the one before. Its name is the same as
    // BareApply's for the same i.
    kov::ProcessProtectEntry entry;
    entry.Op = kov::kOpInsert;
    entry.ProcessName = "C:\\Program Files\\Bench\\program" + std::to_string(i) + ".exe";
    entry.UserActive = 1;
    for (int r = 0; r < 5; ++r) {
      kov::ApiRuleItem item;
      item.Op = kov::kOpInsert;
      item.UserActive = 1;
      item.NtApiMark = r;
      item.RuleName = "protect rule";
      item.Description = "bench";
      entry.ApiRules.push_back(item);
    }
    // Adds up the return values; main expects the total to equal `entries`, that is 1 for each
    // entry.
    applied += store->ApplyProtectEntry(&entry);
  }
  store->Release();
  return applied;
}

// The same transactions and inserts straight through SQLite.
int BareApply(const std::string& path, int entries) {
  sqlite3* db = OpenDb(path);
  sqlite3_stmt* program = nullptr;
  sqlite3_stmt* rule = nullptr;
  sqlite3_prepare_v2(db,
                     "insert into ProcessProtectList (ProcessName,IsOstrel,Modify,UserActive,ProcessID) "
                     "values(?,0,0,1,?)",
                     -1, &program, nullptr);
  sqlite3_prepare_v2(db,
                     "insert into Apicontrol (NtApiMark,UserAction,UserActive,RuleName,Description,ProcessID,MonID) "
                     "values(?,0,1,'protect rule','bench',?,8)",
                     -1, &rule, nullptr);
  int applied = 0;
  for (int i = 0; i < entries; ++i) {
    std::string name = "C:\\Program Files\\Bench\\program" + std::to_string(i) + ".exe";
    // The program's ID is the CRC of its uppercased name. As a signed int, values from 0x80000000
    // up turn negative, but the program row and its rules get the same number and still match.
    const int id = static_cast<int>(UpperCrc(name));
    // SQLite accepts a name after TRANSACTION and ignores it, so this is a plain BEGIN. Each entry
    // has its own transaction and pays for its own commit.
    bool ok = sqlite3_exec(db, "BEGIN TRANSACTION RESTOREPOINT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_bind_text(program, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(program, 2, id);
    // `ok` stands last so that the step runs even after an earlier failure. The same order below
    // makes sure COMMIT is tried and the next round's BEGIN does not meet an open transaction.
    ok = sqlite3_step(program) == SQLITE_DONE && ok;
    sqlite3_reset(program);
    for (int r = 0; r < 5; ++r) {
      sqlite3_bind_int(rule, 1, r);
      sqlite3_bind_int(rule, 2, id);
      ok = sqlite3_step(rule) == SQLITE_DONE && ok;
      sqlite3_reset(rule);
      sqlite3_last_insert_rowid(db);
    }
    ok = sqlite3_exec(db, "COMMIT TRANSACTION RESTOREPOINT;", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    applied += ok ? 1 : 0;
  }
  sqlite3_finalize(program);
  sqlite3_finalize(rule);
  sqlite3_close(db);
  return applied;
}

}  // namespace

int main(int argc, char** argv) {
  const int programs = argc > 1 ? std::atoi(argv[1]) : 200;
  const int rules = argc > 2 ? std::atoi(argv[2]) : 250;
  const int entries = argc > 3 ? std::atoi(argv[3]) : 1000;
  kov_test::ProductFolders suite("Kov");
  kov::ReloadPathMacros();
  const std::string user_db = suite.DataFile("VnUser.db");
  // atoi gives 0 for text that is no number, so such arguments end here, before any database is
  // made and before a division by `entries`.
  if (programs <= 0 || rules <= 0 || entries <= 0 || !MakeApiRules(user_db, programs, rules)) {
    std::printf("cannot make the rule database\n");
    return 1;
  }
  BareApiLoop(user_db, true);  // warm the file cache

  double start = Now();
  const Checksum bare = BareApiLoop(user_db, true);
  const double bare_s = Now() - start;
  start = Now();
  const Checksum store = StoreApiLoop();
  const double store_s = Now() - start;
  start = Now();
  // With the defaults this asks for 400 short paths, one per program row, where the remembering
  // loop asks for 200.
  const Checksum plain = BareApiLoop(user_db, false);
  const double plain_s = Now() - start;

  std::printf("EnumUserApiRules over %d rules (%d programs in both the control and the protect list):\n", store.rows,
              programs);
  std::printf("  bare SQLite loop, one short-path query per name : %8.3f s  %9.0f rules/s\n", bare_s,
              bare.rows / bare_s);
  std::printf("  EnumUserApiRules                                : %8.3f s  %9.0f rules/s\n", store_s,
              store.rows / store_s);
  std::printf("  plain loop, one short-path query per program row: %8.3f s  %9.0f rules/s\n", plain_s,
              plain.rows / plain_s);
  std::printf("  store / bare time ratio: %.2f\n", store_s / bare_s);
  std::printf("  gain of asking once per name: %.2fx (plain time / store time)\n", plain_s / store_s);
  // The times compare only if all three ways produced the same records, so a mismatch also sets
  // the exit code.
  const bool same = bare.rows == store.rows && bare.sum == store.sum && plain.sum == store.sum;
  std::printf("  same records from the bare loops and the store: %s\n", same ? "yes" : "NO");

  // Each way writes into a fresh database of its own.
  if (!MakeEmpty(user_db)) return 1;
  // The clock starts after the schema is in place, so only opening, writing and closing are timed,
  // on both sides.
  start = Now();
  const int store_applied = StoreApply(entries);
  const double store_apply_s = Now() - start;
  const std::string bare_db = suite.DataFile("Bare.db");
  if (!MakeEmpty(bare_db)) return 1;
  start = Now();
  const int bare_applied = BareApply(bare_db, entries);
  const double bare_apply_s = Now() - start;

  std::printf("ApplyProtectEntry, %d entries of 5 rules each (one transaction per entry):\n", entries);
  std::printf("  bare SQLite loop : %8.3f s  %6.2f ms a transaction\n", bare_apply_s, 1000 * bare_apply_s / entries);
  std::printf("  ApplyProtectEntry: %8.3f s  %6.2f ms a transaction\n", store_apply_s,
              1000 * store_apply_s / entries);
  std::printf("  store / bare time ratio: %.2f\n", store_apply_s / bare_apply_s);
  const bool all_applied = store_applied == entries && bare_applied == entries;
  std::printf("  every entry applied by both: %s\n", all_applied ? "yes" : "NO");
  // Only wrong or missing records make the run fail; a slow result still returns 0.
  return same && all_applied ? 0 : 1;
}
