# Step: install the rule databases
# Copies the shipped rule databases built beside the programs: VnMon.db1 (the
# monitor rules) to the install folder as VnMon.db and, for the monitor setup's
# later restores, as VnMon.db1 beside the monitor; VnUser.db1 (empty user rules
# and the default mail ports) to the data folder as VnUser.db and VnUser.db1.
# Then shows what the installed databases hold.
rulestore_missing=0
for rulestore_file in VnMon.db1 VnUser.db1; do
  if [[ ! -f "$KOV_BIN/$rulestore_file" ]]; then
    echo "the build made no $rulestore_file: the rule databases are not installed"
    rulestore_missing=1
  fi
done
if [[ $rulestore_missing -eq 0 ]]; then
  mkdir -p "$KOV_INSTALL_DIR" "$KOV_DATA_DIR"
  cp -f "$KOV_BIN/VnMon.db1" "$KOV_INSTALL_DIR/VnMon.db1"
  cp -f "$KOV_BIN/VnMon.db1" "$KOV_INSTALL_DIR/VnMon.db"
  cp -f "$KOV_BIN/VnUser.db1" "$KOV_DATA_DIR/VnUser.db1"
  cp -f "$KOV_BIN/VnUser.db1" "$KOV_DATA_DIR/VnUser.db"
  echo "installed the monitor rules: $KOV_INSTALL_WIN\\VnMon.db (and the shipped copy VnMon.db1 beside it)"
  echo "installed the user rules: $KOV_DATA_WIN\\VnUser.db (and the shipped copy VnUser.db1 beside it)"
  python3 - "$KOV_INSTALL_DIR/VnMon.db" "$KOV_DATA_DIR/VnUser.db" <<'PY'
import sqlite3, sys

def count(db, table, where=""):
    return db.execute(f"select count(*) from {table} {where}").fetchone()[0]

mon = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
print(f"VnMon.db version {mon.execute('select Version from Version').fetchone()[0]}:")
for table, kind in (("FileControl", "file"), ("RegControl", "registry"), ("ProcControl", "process"),
                    ("ApiControl", "system call")):
    levels = dict(mon.execute(f"select RuleLevel, count(*) from {table} group by RuleLevel"))
    by_level = ", ".join(f"level {level}: {n}" for level, n in sorted(levels.items()))
    print(f"  {count(mon, table):5} {kind} rules ({by_level})")
print(f"  {count(mon, 'TreeNodeList', 'where IsLeftTree = 0 and IsLeaf = 1'):5} leaves in the right rule tree, "
      f"{count(mon, 'TreeNodeList', 'where IsLeftTree = 1'):d} nodes in the left one")
drivers = mon.execute("select DriverID, count(*) from Processfilter group by DriverID").fetchall()
print("  process filter: " + ", ".join(f"{n} programs for driver {d}" for d, n in drivers))
print(f"  {count(mon, 'ActionRecord'):5} action records with {count(mon, 'ActionItem')} items")
user = sqlite3.connect(f"file:{sys.argv[2]}?mode=ro", uri=True)
print(f"VnUser.db version {user.execute('select Version from Version').fetchone()[0]}:")
lists = ", ".join(f"{count(user, t)} in {t}" for t in ("ProcessControlList", "ProcessProtectList", "ProcessRunList"))
print(f"  programs: {lists}")
ports = ", ".join(f"{port} ({'POP3' if protocol == 1 else 'SMTP'}{'' if active else ', off'})"
                  for port, protocol, active in user.execute("select Port, Protocol, Active from MailPort order by Port"))
print(f"  watched mail ports: {ports}")
print(f"  {count(user, 'ActiveDefWhiteList')} modules on the active-defence white list")
PY
fi
unset rulestore_missing rulestore_file
