/*
 * Keeps notes in an SQLite database reached through one connection, db_, which Open or Create must
 * set up before the other methods can work. Parameterised queries and reads run through Statement,
 * which frees its prepared statement on every exit path, while transaction commands and other
 * fixed SQL run through Exec. Load rebuilds a note from three tables. Save deletes and reinserts
 * the item and attachment rows inside a transaction and leaves the notes table alone, so AddNote
 * has to create the id first.
 */
#include "mailbox_file.h"

#include <windows.h>

#include <sqlite3.h>

#include "kov/wide_text.h"

namespace kov::notes {
namespace {

constexpr char kFormat[] = "KovMailbox 1";

// Keying items by position keeps their order and lets a name occur twice in one note. Attachments
// are keyed by block, so two with the same block in one note make the insert fail. AUTOINCREMENT
// keeps the id of a deleted note from being given out again.
constexpr char kSchema[] =
    "CREATE TABLE mailbox(format TEXT NOT NULL);"
    "CREATE TABLE notes(id INTEGER PRIMARY KEY AUTOINCREMENT);"
    "CREATE TABLE items(note INTEGER NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL, value BLOB,"
    " PRIMARY KEY(note, position));"
    "CREATE TABLE attachments(note INTEGER NOT NULL, block INTEGER NOT NULL, name BLOB NOT NULL,"
    " attributes INTEGER, host INTEGER, created INTEGER, modified INTEGER, contents BLOB,"
    " PRIMARY KEY(note, block));";

// One prepared statement, finalized when it goes.
class Statement {
 public:
  // A failed prepare leaves stmt_ null. Callers test Ok() before binding or stepping, and
  // finalizing null does nothing.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* Get() const { return stmt_; }
  bool Ok() const { return stmt_ != nullptr; }
  // SQLITE_TRANSIENT makes SQLite take its own copy, so `bytes` need not outlive the call.
  void Blob(int index, const std::string& bytes) {
    sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  // SQLite returns a null pointer both for NULL and for a zero-length blob, so both come back as
  // an empty string. The size is asked for after the blob because fetching the blob may convert
  // the value and change its length.
  std::string Column(int index) const {
    const void* data = sqlite3_column_blob(stmt_, index);
    int size = sqlite3_column_bytes(stmt_, index);
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Must run before any other call on `db`, because sqlite3_errmsg describes the most recent one.
// The constant false result lets callers return it directly.
bool Fail(sqlite3* db, std::string* error, const std::string& what) {
  if (error) *error = what + ": " + (db ? sqlite3_errmsg(db) : "no database");
  return false;
}

}  // namespace

// sqlite3_close refuses while statements are still open; here they are all locals of the methods,
// so none is left. A null db_ is accepted.
MailboxFile::~MailboxFile() { sqlite3_close(db_); }

bool MailboxFile::Exec(const char* sql, std::string* error) const {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  if (error) *error = message ? message : "SQL error";
  // The message is allocated by SQLite and has to go back through its own free function.
  sqlite3_free(message);
  return false;
}

bool MailboxFile::Open(const std::string& path, std::string* error) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (error) *error = "no mailbox file " + path;
    return false;
  }
  // SQLite takes file names in UTF-8, unlike GetFileAttributesA above, which takes the native code
  // page.
  if (sqlite3_open_v2(FromWide(ToWide(path), CP_UTF8).c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
      SQLITE_OK)
    return Fail(db_, error, "cannot open " + path);
  // Waits up to 60 seconds for a lock held by another connection before reporting the database as
  // busy.
  sqlite3_busy_timeout(db_, 60000);
  Statement format(db_, "SELECT format FROM mailbox");
  // SQLite does not read the file when opening it, so a file that is no database at all is first
  // noticed here, when the prepare fails.
  if (!format.Ok() || sqlite3_step(format.Get()) != SQLITE_ROW || format.Column(0) != kFormat) {
    if (error) *error = path + " is not a mailbox or is damaged";
    return false;
  }
  // WHERE 0 matches nothing, yet count(*) still yields one row. The prepare fails if one of the
  // three tables is missing, which makes this a check of the tables without reading notes.
  Statement tables(db_, "SELECT count(*) FROM notes, items, attachments WHERE 0");
  if (!tables.Ok() || sqlite3_step(tables.Get()) != SQLITE_ROW) return Fail(db_, error, path + " is damaged");
  return true;
}

bool MailboxFile::Create(const std::string& path, std::string* error) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (error) *error = path + " already exists";
    return false;
  }
  if (sqlite3_open_v2(FromWide(ToWide(path), CP_UTF8).c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK)
    return Fail(db_, error, "cannot create " + path);
  sqlite3_busy_timeout(db_, 60000);
  // sqlite3_exec stops at the first error, so COMMIT is reached only when all tables and the
  // format row are in place.
  std::string sql = std::string("BEGIN;") + kSchema + "INSERT INTO mailbox VALUES('" + kFormat + "');COMMIT;";
  return Exec(sql.c_str(), error);
}

std::vector<uint32_t> MailboxFile::NoteIds(std::string* error) const {
  std::vector<uint32_t> ids;
  Statement select(db_, "SELECT id FROM notes ORDER BY id");
  // An empty result can also mean a mailbox without notes; a failed prepare additionally sets
  // *error.
  if (!select.Ok()) {
    Fail(db_, error, "listing notes");
    return ids;
  }
  while (sqlite3_step(select.Get()) == SQLITE_ROW)
    ids.push_back(static_cast<uint32_t>(sqlite3_column_int64(select.Get(), 0)));
  return ids;
}

bool MailboxFile::Load(uint32_t id, Note* note, std::string* error) const {
  *note = Note();
  // Looked up separately because a new note has no items or attachments, and empty results below
  // could not tell it from a missing one.
  Statement exists(db_, "SELECT id FROM notes WHERE id = ?");
  if (!exists.Ok()) return Fail(db_, error, "reading a note");
  sqlite3_bind_int64(exists.Get(), 1, id);
  if (sqlite3_step(exists.Get()) != SQLITE_ROW) {
    if (error) *error = "no note " + std::to_string(id);
    return false;
  }
  note->id = id;
  Statement items(db_, "SELECT name, value FROM items WHERE note = ? ORDER BY position");
  if (!items.Ok()) return Fail(db_, error, "reading items");
  sqlite3_bind_int64(items.Get(), 1, id);
  while (sqlite3_step(items.Get()) == SQLITE_ROW) note->items.emplace_back(items.Column(0), items.Column(1));
  // The rowid grows with each insert, so this order is the one in which Save wrote the list,
  // whatever the block numbers are.
  Statement files(db_,
                  "SELECT block, name, attributes, host, created, modified, contents FROM attachments"
                  " WHERE note = ? ORDER BY rowid");
  if (!files.Ok()) return Fail(db_, error, "reading attachments");
  sqlite3_bind_int64(files.Get(), 1, id);
  while (sqlite3_step(files.Get()) == SQLITE_ROW) {
    Attachment a;
    a.block = static_cast<uint16_t>(sqlite3_column_int(files.Get(), 0));
    a.name = files.Column(1);
    a.attributes = static_cast<uint16_t>(sqlite3_column_int(files.Get(), 2));
    a.host_type = static_cast<uint16_t>(sqlite3_column_int(files.Get(), 3));
    a.created = static_cast<uint32_t>(sqlite3_column_int64(files.Get(), 4));
    a.modified = static_cast<uint32_t>(sqlite3_column_int64(files.Get(), 5));
    a.contents = files.Column(6);
    note->attachments.push_back(a);
  }
  return true;
}

bool MailboxFile::Save(const Note& note, std::string* error) {
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens before any
  // row is changed.
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  // The error text is taken before ROLLBACK runs, since that call would replace SQLite's message.
  // ROLLBACK gets no error pointer, so the first cause is what the caller sees.
  auto rollback = [&](const char* what) {
    Fail(db_, error, what);
    Exec("ROLLBACK", nullptr);
    return false;
  };
  for (const char* sql : {"DELETE FROM items WHERE note = ?", "DELETE FROM attachments WHERE note = ?"}) {
    Statement clear(db_, sql);
    if (!clear.Ok()) return rollback("clearing the note");
    sqlite3_bind_int64(clear.Get(), 1, note.id);
    if (sqlite3_step(clear.Get()) != SQLITE_DONE) return rollback("clearing the note");
  }
  // Positions are numbered afresh on each save: three items are stored as 0, 1 and 2, even if one
  // between them was removed earlier.
  int position = 0;
  for (const auto& item : note.items) {
    Statement insert(db_, "INSERT INTO items VALUES(?, ?, ?, ?)");
    if (!insert.Ok()) return rollback("writing an item");
    sqlite3_bind_int64(insert.Get(), 1, note.id);
    sqlite3_bind_int(insert.Get(), 2, position++);
    sqlite3_bind_text(insert.Get(), 3, item.first.c_str(), -1, SQLITE_TRANSIENT);
    insert.Blob(4, item.second);
    if (sqlite3_step(insert.Get()) != SQLITE_DONE) return rollback("writing an item");
  }
  for (const Attachment& a : note.attachments) {
    Statement insert(db_, "INSERT INTO attachments VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert.Ok()) return rollback("writing an attachment");
    sqlite3_bind_int64(insert.Get(), 1, note.id);
    sqlite3_bind_int(insert.Get(), 2, a.block);
    insert.Blob(3, a.name);
    sqlite3_bind_int(insert.Get(), 4, a.attributes);
    sqlite3_bind_int(insert.Get(), 5, a.host_type);
    // Bound as 64 bits because the times are unsigned: 3000000000 would turn into -1294967296 as a
    // 32-bit int.
    sqlite3_bind_int64(insert.Get(), 6, a.created);
    sqlite3_bind_int64(insert.Get(), 7, a.modified);
    insert.Blob(8, a.contents);
    if (sqlite3_step(insert.Get()) != SQLITE_DONE) return rollback("writing an attachment");
  }
  return Exec("COMMIT", error) || rollback("saving the note");
}

bool MailboxFile::AddNote(uint32_t* id, std::string* error) {
  // This insert commits by itself, so the note exists in the file at once, even if it is never
  // saved afterwards.
  if (!Exec("INSERT INTO notes DEFAULT VALUES", error)) return false;
  *id = static_cast<uint32_t>(sqlite3_last_insert_rowid(db_));
  return true;
}

}  // namespace kov::notes
