// EnumFileRules over a large rule set, three ways in one run:
//  1. a bare SQLite loop over the same statement that converts, expands,
//     upper-cases and hashes with zlib, asking GetShortPathNameA once per
//     distinct name (the same calls the store makes);
//  2. the store's EnumFileRules;
//  3. the plain way, asking the system for every name of every row (as the
//     store would without its memo), on a slice of the rows because each call
//     costs most of a millisecond under Wine.
// Usage: rulestore_bench [rules (100000)] [plain rows (5000)]
#include <sqlite3.h>
#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "ansi_text.h"
#include "db_connection.h"
#include "kov/monitor_rule_store_api.h"
#include "kov_test/temp_dir.h"
#include "monitor_rule_store.h"
#include "name_crc.h"
#include "path_macros.h"
#include "rule_schema_sql.h"

namespace {

const char kStatement[] =
    "select DefaultAction,ProcessName,TargetFileName,ID,RuleLevel,FileApiMark,IsDirectory,SubDirectory from "
    "Filecontrol where RuleLevel <= 3 order by RuleLevel;";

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

// A rule set that names the same programs and targets again and again, as the
// shipped one does: 40 programs (some "*", some behind macros) and 400 targets.
bool MakeRules(const std::string& path, int rules) {
  DeleteFileA(path.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(kov::AnsiToUtf8(path.c_str()).c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, kov::kVnMonSchemaSql, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(
      db,
      "insert into FileControl (ID,ProcessName,TargetFileName,RuleLevel,FileApiMark,DefaultAction)"
      " values (?,?,?,?,?,?)",
      -1, &insert, nullptr);
  for (int i = 0; i < rules; ++i) {
    const int program = (i * 7) % 40;
    const std::string process = program < 4 ? "*"
                                : program < 20
                                    ? "%WINDOWS%\\system32\\prog" + std::to_string(program) + ".exe"
                                    : "%KOV%\\Program Number " + std::to_string(program) + ".exe";
    const int file = i % 400;
    const std::string target =
        "%PROGRAMFILES%\\Vendor " + std::to_string(file % 37) + "\\file" + std::to_string(file) + ".dll";
    sqlite3_bind_int(insert, 1, i % 65536);
    sqlite3_bind_text(insert, 2, process.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, target.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 4, i % 4);
    sqlite3_bind_int(insert, 5, 6);
    sqlite3_bind_int(insert, 6, 1);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  const bool ok = sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// What one name gives: both CRCs and lengths.
struct Crcs {
  std::uint32_t long_crc, long_len, short_crc, short_len;
};

std::uint32_t UpperCrc(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return static_cast<std::uint32_t>(
      crc32(1, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// The bare way: conversion, macro, zlib CRC and one GetShortPathNameA per
// distinct name.
class BareHasher {
 public:
  Crcs Hash(const char* utf8) {
    const auto found = seen_.find(utf8);
    if (found != seen_.end()) return found->second;
    Crcs crcs = {0, 0, 0, 0};
    std::string ansi = kov::Utf8ToAnsi(utf8, kov::kMaxHashedTextChars);
    if (ansi.empty() || ansi[0] != '*') {
      ansi = kov::PathMacros().Expand(ansi).substr(0, 511);
      crcs.long_crc = UpperCrc(ansi);
      crcs.long_len = static_cast<std::uint32_t>(ansi.size());
      char short_form[512];
      const DWORD n = GetShortPathNameA(ansi.c_str(), short_form, sizeof(short_form));
      if (n > 0 && n < sizeof(short_form)) {
        crcs.short_crc = UpperCrc(std::string(short_form, n));
        crcs.short_len = n;
      } else {
        crcs.short_crc = crcs.long_crc;
        crcs.short_len = crcs.long_len;
      }
    }
    seen_.emplace(utf8, crcs);
    return crcs;
  }

 private:
  std::unordered_map<std::string, Crcs> seen_;
};

// A checksum over the records, to show that all ways compute the same.
struct Checksum {
  std::uint64_t sum = 0;
  int rows = 0;
  void Add(std::uint32_t key, const Crcs& process, const Crcs& target) {
    sum += key ^ (static_cast<std::uint64_t>(process.long_crc) << 1) ^ process.short_crc ^
           (static_cast<std::uint64_t>(target.long_crc) << 3) ^ target.short_crc ^ target.long_len ^
           (static_cast<std::uint64_t>(target.short_len) << 7);
    ++rows;
  }
};

std::uint32_t KeyOf(int id, int level) { return kov::MakeRuleKey(id, level == 0 ? 1 : 2); }

Checksum BareLoop(const std::string& path) {
  Checksum checksum;
  sqlite3* db = nullptr;
  sqlite3_open(kov::AnsiToUtf8(path.c_str()).c_str(), &db);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, kStatement, -1, &query, nullptr);
  BareHasher hasher;
  while (sqlite3_step(query) == SQLITE_ROW) {
    const Crcs process = hasher.Hash(reinterpret_cast<const char*>(sqlite3_column_text(query, 1)));
    const Crcs target = hasher.Hash(reinterpret_cast<const char*>(sqlite3_column_text(query, 2)));
    checksum.Add(KeyOf(sqlite3_column_int(query, 3), sqlite3_column_int(query, 4)), process, target);
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  return checksum;
}

// The store, through its interface.
class ChecksumSink final : public kov::RecordSink {
 public:
  void Add(const void* record) override {
    const auto* r = static_cast<const kov::FileRuleRecord*>(record);
    checksum.Add(r->RuleKey, {r->ProcessLongCrc, 0, r->ProcessShortCrc, 0},
                 {r->TargetLongCrc, r->TargetLongLen, r->TargetShortCrc, r->TargetShortLen});
  }
  Checksum checksum;
};

Checksum StoreLoop() {
  ChecksumSink sink;
  kov::MonitorRuleStore* store = kov::NewMonitorRuleStore();
  store->OpenDatabase();
  if (!store->EnumFileRules(&sink, 3, 3, 3)) std::printf("EnumFileRules failed\n");
  store->Release();
  return sink.checksum;
}

// The plain way on the first `rows` rows: every name of every row asked for.
Checksum PlainLoop(const std::string& path, int rows) {
  Checksum checksum;
  kov::DbConnection db;
  db.Open(kov::AnsiToUtf8(path.c_str()).c_str());
  for (kov::DbQuery q = db.Query(kStatement); !q.Eof() && checksum.rows < rows; q.NextRow()) {
    kov::PathCrcSet process, target;
    kov::StoredPathCrcs(q.TextField(1), &process);
    kov::StoredPathCrcs(q.TextField(2), &target);
    checksum.Add(KeyOf(q.IntField(3), q.IntField(4)), {process.LongCrc, 0, process.ShortCrc, 0},
                 {target.LongCrc, target.LongLen, target.ShortCrc, target.ShortLen});
  }
  return checksum;
}

}  // namespace

int main(int argc, char** argv) {
  const int rules = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int plain_rows = argc > 2 ? std::atoi(argv[2]) : 5000;
  kov_test::ProductFolders suite("Kov");
  kov::ReloadPathMacros();
  const std::string path = suite.InstallFile("VnMon.db");
  if (rules <= 0 || !MakeRules(path, rules)) {
    std::printf("cannot make the rule database\n");
    return 1;
  }
  BareLoop(path);  // warm the file cache

  double start = Now();
  const Checksum bare = BareLoop(path);
  const double bare_s = Now() - start;
  start = Now();
  const Checksum store = StoreLoop();
  const double store_s = Now() - start;
  start = Now();
  const Checksum plain = PlainLoop(path, plain_rows);
  const double plain_s = Now() - start;

  std::printf("EnumFileRules over %d rules (40 programs, 400 targets):\n", rules);
  std::printf("  bare SQLite loop, one short-path query per name : %8.3f s  %9.0f rules/s\n", bare_s,
              bare.rows / bare_s);
  std::printf("  EnumFileRules                                   : %8.3f s  %9.0f rules/s\n", store_s,
              store.rows / store_s);
  std::printf("  plain, two short-path queries per rule (%d rows) : %8.3f s  %9.0f rules/s\n", plain.rows,
              plain_s, plain.rows / plain_s);
  std::printf("  store / bare time ratio: %.2f\n", store_s / bare_s);
  std::printf("  gain of asking once per name: %.0fx (rules per second, store against plain)\n",
              (store.rows / store_s) / (plain.rows / plain_s));
  const bool same = bare.rows == store.rows && bare.sum == store.sum;
  std::printf("  same records from the bare loop and the store: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
