// Rule database upgrade: upgrade files of SQL statements applied version by
// version through the rule store (KovPolicy.dll), and the shipped database
// copies that replace the live files.
//
// An upgrade file is an INI file: section "INFO" key "LastVer" names the
// version it brings the database to; section "Ver<n>" holds "ListCount"
// statements "List0", "List1"... of version n. Each version runs in its own
// transaction that also sets the database version.
#pragma once

namespace kov {

class RuleStore;

// Versions of one section larger than this are refused as damaged files.
constexpr int kMaxStatementsPerVersion = 65536;

// Applies the "Ver<n>" sections of the upgrade file at `path` whose version
// lies above the store's database version and not above "LastVer", in
// ascending order (a file may skip versions), and stops at the first version
// that fails or is damaged (negative or too large "ListCount"); the database
// keeps the last version applied completely. When every present section
// applied and "LastVer" is still above the database version, the version is
// moved to "LastVer" with no statements. Nothing happens without the file,
// the store or its database. Returns 1.
int ApplyUpgradeFile(const char* path, RuleStore* store);

// Loads "kovpolicy.dll" and applies "UpVnMon.dat" (monitor rules) and
// "UpVnUser.dat" (user rules) of `monitor_folder`. Does nothing without the
// library or its export, and logs and does nothing without a folder.
void UpgradeRuleDatabases(const char* monitor_folder);

// Copies "VnMon.db1" of `monitor_folder` over the install folder's "VnMon.db"
// and "VnUser.db1" of the data folder over "VnUser.db" beside it, keeping the
// previous "VnUser.db" as "VnUser.db.old" (not replaced when that copy fails;
// a "VnUser.db" that already is the shipped database does not replace the
// kept copy, so a second restore in a row keeps the user's rules).
// A copy that fails (no shipped file, database in use) is skipped. Logs and
// does nothing without a monitor folder.
void RestoreRuleDatabases(const char* monitor_folder);

}  // namespace kov
