-- "VnUser.db": per-program user rules, mail ports and the white list.
-- Keys:
--  * the three process lists are keyed by "ProcessID" (the CRC of the
--    program's name), so "insert or Replace" replaces an entry of the same
--    program and a plain insert of a listed program fails;
--  * the four rule tables are keyed by "ID", the row id given on insert;
--    AUTOINCREMENT keeps the ID of a deleted rule from naming a later one,
--    since callers keep the IDs of the rules they inserted. "ApiControl" has no
--    other key: its "insert or Replace" inserts, because rules of a deleted
--    entry stay in the table and a later insert of the same program must not
--    fail on them;
--  * "MailPort" is keyed by "Port" (one row per port);
--  * "ActiveDefWhiteList" is keyed by "LModCRC": modules are found and deleted
--    by CRC, so one row per module; "insert or Replace" of a listed module
--    replaces its row, a plain insert of it fails.
create table Version (Version integer not null);

create table ProcessControlList (
  ProcessID integer primary key,
  ProcessName text not null,
  IsOstrel integer not null default 0,
  Modify integer not null default 0,
  UserActive integer not null default 1
);
create table ProcessProtectList (
  ProcessID integer primary key,
  ProcessName text not null,
  IsOstrel integer not null default 0,
  Modify integer not null default 0,
  UserActive integer not null default 1
);
create table ProcessRunList (
  ProcessID integer primary key,
  ProcessName text not null,
  IsOstrel integer not null default 0,
  Modify integer not null default 0,
  UserActive integer not null default 1
);

create table FileControl (
  ID integer primary key autoincrement,
  ProcessID integer not null,
  TargetFileName text,
  FileApiMark integer not null default 0,
  IsDirectory integer not null default 0,
  SubDirectory integer not null default 0,
  UserAction integer not null default 0,
  UserActive integer not null default 1,
  RuleName text,
  Description text,
  FileSCRC integer not null default 0,
  FileLCRC integer not null default 0
);
create index FileControlByProcess on FileControl (ProcessID);

create table RegControl (
  ID integer primary key autoincrement,
  ProcessID integer not null,
  TargetKeyName text,
  RegApiMark integer not null default 0,
  IsKey integer not null default 0,
  SubKey integer not null default 0,
  UserAction integer not null default 0,
  UserActive integer not null default 1,
  RuleName text,
  Description text,
  KeyPathCRC integer not null default 0
);
create index RegControlByProcess on RegControl (ProcessID);

create table ProcControl (
  ID integer primary key autoincrement,
  ProcessID integer not null,
  ParentProcName text,
  ProcApiMark integer not null default 0,
  UserAction integer not null default 0,
  UserActive integer not null default 1,
  RuleName text,
  Description text,
  MD5 text,
  ParentSCRC integer not null default 0,
  ParentLCRC integer not null default 0,
  MonID integer not null default 4
);
create index ProcControlByProcess on ProcControl (ProcessID, MonID);

create table ApiControl (
  ID integer primary key autoincrement,
  ProcessID integer not null,
  NtApiMark integer not null default 0,
  UserAction integer not null default 0,
  UserActive integer not null default 1,
  RuleName text,
  Description text,
  MonID integer not null default 4
);
create index ApiControlByProcess on ApiControl (ProcessID, MonID);

create table MailPort (
  Port integer primary key,
  Protocol integer not null default 1,
  Active integer not null default 1
);

create table ActiveDefWhiteList (
  MoudleName text not null,
  LModCRC integer not null unique,
  SModCRC integer not null default 0
);
