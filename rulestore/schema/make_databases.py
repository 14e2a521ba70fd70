#!/usr/bin/env python3
"""Makes the shipped rule databases VnMon.db1 and VnUser.db1.

VnMon.db1 gets the schema of VnMon.sql and the monitor rule set that
monitor_rules.json describes; VnUser.db1 gets the schema of VnUser.sql, its
version and the default mail ports. Every rule group of the description makes
one rule per (program, target) pair (or per (program, system call) pair for
API rules); levels, actions and folder flags cycle through the group's lists.

Trees: the right tree has one node per rule table, below it one node per rule
group, below that one node per acting program group, and one leaf per rule
(the rule's "TreeNodeID"). The left tree has one node per acting program group
with one leaf per rule table that holds rules for it.
"""
import argparse
import json
import os
import sqlite3

TABLES = ["file", "reg", "proc", "api"]  # "MonID" 0 to 3
TABLE_NAME_IDS = {"file": 101, "reg": 102, "proc": 103, "api": 104}
# The user-defined level starts as a copy of this predefined level.
DEFAULT_USER_LEVEL = 2
USER_VERSION = 1
DEFAULT_MAIL_PORTS = [(110, 1, 1), (25, 2, 1)]  # (Port, Protocol, Active)


def cycle(values, i):
    return values[i % len(values)]


class MonitorBuilder:
    def __init__(self, db, description):
        self.db = db
        self.d = description
        self.group_names = sorted(description["programs"])  # program groups, by name
        self.next_tree_id = 1
        self.next_rule_id = {t: 1 for t in TABLES}
        self.left_tables = {}  # program group -> set of tables with rules

    def tree_node(self, parent, is_leaf, is_left, name_id, mon_id):
        tree_id = self.next_tree_id
        self.next_tree_id += 1
        self.db.execute(
            "insert into TreeNodeList (TreeID,ParentTreeID,IsLeaf,IsLeftTree,NameID,MonID) values (?,?,?,?,?,?)",
            (tree_id, parent, is_leaf, is_left, name_id, mon_id))
        return tree_id

    def program_group_name_id(self, group):
        return 200 + self.group_names.index(group)

    def build(self):
        self.db.execute("insert into Version (Version) values (?)", (self.d["version"],))
        table_nodes = {t: self.tree_node(0, 0, 0, TABLE_NAME_IDS[t], 9) for t in TABLES}
        for group in self.d["groups"]:
            self.add_group(group, table_nodes[group["table"]])
        self.add_left_tree()
        self.add_process_filter()
        self.add_action_records()

    def add_group(self, group, table_node):
        table = group["table"]
        group_node = self.tree_node(table_node, 0, 0, group["name"], 9)
        i = 0
        for program_group in group["programs"]:
            self.left_tables.setdefault(program_group, set()).add(table)
            program_node = self.tree_node(group_node, 0, 0, self.program_group_name_id(program_group), 9)
            for program in self.d["programs"][program_group]:
                for target in self.targets(group):
                    self.add_rule(group, program, target, i, program_node)
                    i += 1

    def targets(self, group):
        table = group["table"]
        if table == "api":
            return group["calls"]
        source = {"file": self.d.get("file_targets"), "reg": self.d.get("reg_targets"),
                  "proc": self.d["programs"]}[table]
        return [t for name in group["targets"] for t in source[name]]

    def add_rule(self, group, program, target, i, program_node):
        table = group["table"]
        rule_id = self.next_rule_id[table]
        self.next_rule_id[table] += 1
        assert rule_id < 65536
        level = cycle(group["levels"], i)
        action = cycle(group["actions"], i)
        user_active = 1 if level <= DEFAULT_USER_LEVEL else 0
        leaf = self.tree_node(program_node, 1, 0, group["name"], TABLES.index(table))
        common = (level, action, action, user_active, group["name"], group["name"] + 10000, leaf)
        common_cols = "RuleLevel,DefaultAction,UserAction,UserActive,NameID,Description,TreeNodeID"
        if table == "file":
            is_dir = cycle(group["dir"], i)
            self.db.execute(
                f"insert into FileControl (ID,ProcessName,TargetFileName,FileApiMark,IsDirectory,SubDirectory,"
                f"{common_cols}) values (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                (rule_id, program, target, group["mark"], is_dir, is_dir) + common)
        elif table == "reg":
            is_key = cycle(group["dir"], i)
            self.db.execute(
                f"insert into RegControl (ID,ProcessName,TargetKeyName,RegApiMark,IsKey,SubKey,{common_cols}) "
                f"values (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                (rule_id, program, target, group["mark"], is_key, is_key) + common)
        elif table == "proc":
            self.db.execute(
                f"insert into ProcControl (ID,ProcessName,ParentProcName,ProcApiMark,{common_cols}) "
                f"values (?,?,?,?,?,?,?,?,?,?,?)",
                (rule_id, program, target, group["mark"]) + common)
        else:
            self.db.execute(
                f"insert into ApiControl (ID,ProcessName,NtApiMark,{common_cols}) values (?,?,?,?,?,?,?,?,?,?)",
                (rule_id, program, target) + common)

    def add_left_tree(self):
        for group in self.group_names:
            if group not in self.left_tables:
                continue
            node = self.tree_node(0, 0, 1, self.program_group_name_id(group), 9)
            for table in TABLES:
                if table in self.left_tables[group]:
                    self.tree_node(node, 1, 1, TABLE_NAME_IDS[table], TABLES.index(table))

    def add_process_filter(self):
        for driver in self.d["process_filter"]:
            order = 10
            for names, is_dos in ((driver["names"], 0), (driver["dos"], 1)):
                for name in names:
                    self.db.execute("insert into Processfilter (ID,ProcessName,IsDos,DriverID) values (?,?,?,?)",
                                    (order, name, is_dos, driver["driver"]))
                    order += 10

    def add_action_records(self):
        for record_id, record in enumerate(self.d["action_records"], start=1):
            self.db.execute("insert into ActionRecord (ID,RecordDesc,DeepScan) values (?,?,?)",
                            (record_id, record["desc"], record["deep_scan"]))
            for action_id, prarm, match_type in record["items"]:
                self.db.execute("insert into ActionItem (RecordID,ActionID,Prarm,MatchType) values (?,?,?,?)",
                                (record_id, action_id, prarm, match_type))


def make(path, schema, fill):
    temp = path + ".tmp"
    if os.path.exists(temp):
        os.remove(temp)
    db = sqlite3.connect(temp)
    db.executescript(schema)
    fill(db)
    db.commit()
    db.close()
    os.replace(temp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--schema-dir", required=True)
    parser.add_argument("--rules", required=True)
    parser.add_argument("--out-dir", required=True)
    args = parser.parse_args()

    def read(name):
        with open(os.path.join(args.schema_dir, name), encoding="utf-8") as f:
            return f.read()

    with open(args.rules, encoding="utf-8") as f:
        description = json.load(f)
    os.makedirs(args.out_dir, exist_ok=True)
    make(os.path.join(args.out_dir, "VnMon.db1"), read("VnMon.sql"),
         lambda db: MonitorBuilder(db, description).build())

    def fill_user(db):
        db.execute("insert into Version (Version) values (?)", (USER_VERSION,))
        db.executemany("insert into MailPort (Port,Protocol,Active) values (?,?,?)", DEFAULT_MAIL_PORTS)

    make(os.path.join(args.out_dir, "VnUser.db1"), read("VnUser.sql"), fill_user)


if __name__ == "__main__":
    main()
