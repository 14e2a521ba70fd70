-- "VnMon.db": the monitor rules that ship with the product.
-- Rule IDs are below 65536 and unique in their table (the monitor keys a rule
-- by table and ID). Indexes serve the store's queries: rules by level, rules
-- by tree leaf, tree nodes by parent, action items by record.
create table Version (Version integer not null);

create table Processfilter (
  ID integer not null,
  ProcessName text not null,
  IsDos integer not null default 0,
  DriverID integer not null
);
create index ProcessfilterByDriver on Processfilter (DriverID, ID);

create table FileControl (
  ID integer primary key,
  ProcessName text not null,
  TargetFileName text not null,
  RuleLevel integer not null default 0,
  FileApiMark integer not null default 0,
  IsDirectory integer not null default 0,
  SubDirectory integer not null default 0,
  DefaultAction integer not null default 0,
  UserAction integer not null default 0,
  UserActive integer not null default 0,
  NameID integer not null default 0,
  Description integer not null default 0,
  TreeNodeID integer not null default 0
);
create index FileControlByLevel on FileControl (RuleLevel);
create index FileControlByTree on FileControl (TreeNodeID);

create table RegControl (
  ID integer primary key,
  ProcessName text not null,
  TargetKeyName text not null,
  RuleLevel integer not null default 0,
  RegApiMark integer not null default 0,
  IsKey integer not null default 0,
  SubKey integer not null default 0,
  DefaultAction integer not null default 0,
  UserAction integer not null default 0,
  UserActive integer not null default 0,
  NameID integer not null default 0,
  Description integer not null default 0,
  TreeNodeID integer not null default 0
);
create index RegControlByLevel on RegControl (RuleLevel);
create index RegControlByTree on RegControl (TreeNodeID);

create table ProcControl (
  ID integer primary key,
  ProcessName text not null,
  ParentProcName text not null,
  RuleLevel integer not null default 0,
  ProcApiMark integer not null default 0,
  DefaultAction integer not null default 0,
  UserAction integer not null default 0,
  UserActive integer not null default 0,
  NameID integer not null default 0,
  Description integer not null default 0,
  TreeNodeID integer not null default 0
);
create index ProcControlByLevel on ProcControl (RuleLevel);
create index ProcControlByTree on ProcControl (TreeNodeID);

create table ApiControl (
  ID integer primary key,
  ProcessName text not null,
  RuleLevel integer not null default 0,
  NtApiMark integer not null default 0,
  DefaultAction integer not null default 0,
  UserAction integer not null default 0,
  UserActive integer not null default 0,
  NameID integer not null default 0,
  Description integer not null default 0,
  TreeNodeID integer not null default 0
);
create index ApiControlByLevel on ApiControl (RuleLevel);
create index ApiControlByTree on ApiControl (TreeNodeID);

create table TreeNodeList (
  TreeID integer primary key,
  ParentTreeID integer not null,
  IsLeaf integer not null default 0,
  IsLeftTree integer not null default 0,
  NameID integer not null default 0,
  MonID integer not null default 0
);
create index TreeNodeListByParent on TreeNodeList (ParentTreeID, IsLeftTree);

create table ActionRecord (
  ID integer primary key,
  RecordDesc integer not null default 0,
  DeepScan integer not null default 0
);

create table ActionItem (
  RecordID integer not null,
  ActionID integer not null default 0,
  Prarm text not null default '',
  MatchType integer not null default 0
);
create index ActionItemByRecord on ActionItem (RecordID);
