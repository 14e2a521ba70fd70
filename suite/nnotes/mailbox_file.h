// A mailbox file of ours: an SQLite database of notes, their text items and
// their "$FILE" attachments. Notes are read whole and written whole.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace kov::notes {

struct Attachment {
  uint16_t block = 0;  // unique inside its note
  std::string name;    // LMBCS
  uint16_t attributes = 0;
  uint16_t host_type = 0;
  uint32_t created = 0, modified = 0;
  std::string contents;
};

struct Note {
  uint32_t id = 0;
  std::vector<std::pair<std::string, std::string>> items;  // name, LMBCS text; in order
  std::vector<Attachment> attachments;
};

class MailboxFile {
 public:
  MailboxFile() = default;
  ~MailboxFile();
  MailboxFile(const MailboxFile&) = delete;
  MailboxFile& operator=(const MailboxFile&) = delete;

  // Open an existing mailbox, or create a new one (refused when the file
  // exists). On failure *error says why.
  bool Open(const std::string& path, std::string* error);
  bool Create(const std::string& path, std::string* error);

  std::vector<uint32_t> NoteIds(std::string* error) const;
  bool Load(uint32_t id, Note* note, std::string* error) const;
  // Replaces the stored note by `note` in one transaction.
  bool Save(const Note& note, std::string* error);
  // A new empty note; its id.
  bool AddNote(uint32_t* id, std::string* error);

 private:
  bool Exec(const char* sql, std::string* error) const;
  sqlite3* db_ = nullptr;
};

}  // namespace kov::notes
