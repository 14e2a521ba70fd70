// KovMailbox.exe: makes and reads mailbox files of the Notes library
// stand-in (nnotes.dll).
//
//   KovMailbox.exe add <mailbox> [/subject=text] [/from=name] [/to=names] [file...]
//       adds one mail with these attachments (the mailbox is made when missing)
//   KovMailbox.exe list <mailbox>
//       every note: its id, items and attachments (name, size, attributes)
//   KovMailbox.exe extract <mailbox> <note id> <attachment name> <output file>
//
// Exit code 0 on success, 1 when the mailbox cannot be read or written, 2 for
// a wrong command line.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kov/notes_api.h"

using namespace kov::notes;

namespace {

// Converts a command line text to the character set the Notes calls take. The buffer allows three
// bytes for each input byte plus a zero, so empty input still has room for its terminator. Both
// lengths travel as 16-bit numbers and are capped before the cast, which would otherwise wrap:
// 30000 input bytes make a buffer of 90001, passed as 65535.
std::string ToLmbcs(const std::string& native) {
  std::vector<char> out(native.size() * 3 + 1);
  NotesTranslate(kTranslateToLmbcs, native.c_str(), static_cast<uint16_t>(std::min<size_t>(native.size(), 0xFFFE)),
                 out.data(), static_cast<uint16_t>(std::min<size_t>(out.size(), 0xFFFF)));
  return out.data();
}

// The reverse of ToLmbcs, used on what is printed or compared with the command line. It allows two
// bytes for each input byte plus a zero.
std::string ToNative(const std::string& lmbcs) {
  std::vector<char> out(lmbcs.size() * 2 + 1);
  NotesTranslate(kTranslateToNative, lmbcs.c_str(), static_cast<uint16_t>(std::min<size_t>(lmbcs.size(), 0xFFFE)),
                 out.data(), static_cast<uint16_t>(std::min<size_t>(out.size(), 0xFFFF)));
  return out.data();
}

// Returns 1 so that a caller can report an error and set its exit code in one expression.
int Failed(const char* what) {
  fprintf(stderr, "KovMailbox: %s: %s\n", what, MailboxLastError());
  return 1;
}

// Gives the name an attachment is stored under: "C:\mail\a.txt" becomes "a.txt", and a path
// without a separator is returned whole.
std::string FileNamePart(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Add(const char* path, int argc, char** argv) {
  MailboxHandle mailbox = 0;
  // Whether the path exists chooses between opening and creating, so mail is added to an existing
  // mailbox instead of replacing it.
  bool exists = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
  if ((exists ? MailboxOpen(path, &mailbox) : MailboxCreate(path, &mailbox)) != kStatusOk)
    return Failed(exists ? "cannot open the mailbox" : "cannot create the mailbox");
  NoteHandle note = 0;
  if (MailboxNewNote(mailbox, &note) != kStatusOk) return Failed("cannot add a note");
  int result = 0;
  const struct {
    const char* prefix;
    const char* item;
  } items[] = {{"/subject=", "Subject"}, {"/from=", "From"}, {"/to=", "SendTo"}};
  // Arguments are handled in the order given, and the first failure ends the loop through
  // `result`.
  for (int i = 0; i < argc && result == 0; ++i) {
    std::string arg = argv[i];
    bool was_item = false;
    for (const auto& item : items) {
      // "/subject=Hi" matches on its first 9 characters and "Hi" is written to the item Subject.
      // An argument that matches no prefix is taken as a file to attach.
      if (arg.compare(0, strlen(item.prefix), item.prefix) == 0) {
        was_item = true;
        if (NotesWriteItemText(note, item.item, ToLmbcs(arg.substr(strlen(item.prefix))).c_str(), kWholeText))
          result = Failed("cannot write an item");
      }
    }
    if (!was_item && NSFNoteAttachFile(note, kFileItem, kAttachItemType, ToLmbcs(arg).c_str(),
                                       ToLmbcs(FileNamePart(arg)).c_str(), kAttachFlags) != kStatusOk)
      result = Failed("cannot attach a file");
  }
  // The note is saved only after every item and attachment went in; after a failure this step is
  // skipped, but the handles are still closed below.
  if (result == 0 && NotesSaveNote(note, kUpdateFlags) != kStatusOk) result = Failed("cannot save the note");
  uint32_t id = 0;
  NotesNoteInfo(note, kNoteInfoId, &id);
  if (result == 0) printf("note %u added to %s\n", id, path);
  MailboxCloseNote(note);
  MailboxClose(mailbox);
  return result;
}

int List(const char* path) {
  MailboxHandle mailbox = 0;
  if (MailboxOpen(path, &mailbox) != kStatusOk) return Failed("cannot open the mailbox");
  uint32_t count = MailboxNoteCount(mailbox);
  printf("%s: %u notes\n", path, count);
  for (uint32_t i = 0; i < count; ++i) {
    NoteHandle note = 0;
    uint32_t id = MailboxNoteId(mailbox, i);
    // A note that cannot be opened is reported and passed over, so that the notes after it are
    // still listed.
    if (MailboxOpenNote(mailbox, id, &note) != kStatusOk) {
      Failed("cannot read a note");
      continue;
    }
    printf("note %u\n", id);
    char name[256], value[1024];
    // Items are fetched by index until the library has no more. The name goes back to the library
    // exactly as it came; only the value is converted for printing.
    for (uint32_t item = 0; MailboxItemName(note, item, name, sizeof(name)); ++item) {
      NotesReadItemText(note, name, value, sizeof(value));
      printf("  %s: %s\n", name, ToNative(value).c_str());
    }
    BlockId block;
    char file_name[kFileNameSize];
    uint32_t size = 0;
    uint16_t attributes = 0;
    for (uint16_t a = 0; NotesNextAttachment(note, a, &block, file_name, &size, &attributes, nullptr, nullptr,
                                             nullptr);
         ++a)
      printf("  $FILE %s (%u bytes, attributes 0x%X)\n", ToNative(file_name).c_str(), size, attributes);
    MailboxCloseNote(note);
  }
  MailboxClose(mailbox);
  return 0;
}

// `result` starts at 1 and becomes 0 only once the file is written, so each failure branch can
// fall through to the closing calls.
int Extract(const char* path, const char* note_id, const char* wanted, const char* output) {
  MailboxHandle mailbox = 0;
  if (MailboxOpen(path, &mailbox) != kStatusOk) return Failed("cannot open the mailbox");
  NoteHandle note = 0;
  int result = 1;
  if (MailboxOpenNote(mailbox, strtoul(note_id, nullptr, 10), &note) != kStatusOk) {
    Failed("cannot read the note");
  } else {
    BlockId block;
    char file_name[kFileNameSize];
    bool found = false;
    // `found` is tested before the next fetch because that fetch would overwrite `block`, which
    // must still refer to the matching attachment for the extraction. With a match at index 1, `a`
    // becomes 2 but no further call is made. The name comparison is exact, including case.
    for (uint16_t a = 0; !found && NotesNextAttachment(note, a, &block, file_name, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr);
         ++a)
      found = ToNative(file_name) == wanted;
    if (!found) {
      fprintf(stderr, "KovMailbox: note %s has no attachment %s\n", note_id, wanted);
    } else if (MailExtractMessageAttachment(note, block, ToLmbcs(output).c_str()) != kStatusOk) {
      Failed("cannot extract the attachment");
    } else {
      printf("%s written\n", output);
      result = 0;
    }
    MailboxCloseNote(note);
  }
  MailboxClose(mailbox);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  // The words after the mailbox path are handed on as they are: "add box /to=x a.txt" has argc 5,
  // so Add gets 2 arguments.
  if (command == "add" && argc >= 3) return Add(argv[2], argc - 3, argv + 3);
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "extract" && argc == 6) return Extract(argv[2], argv[3], argv[4], argv[5]);
  fprintf(stderr,
          "KovMailbox.exe add <mailbox> [/subject=text] [/from=name] [/to=names] [file...]\n"
          "KovMailbox.exe list <mailbox>\n"
          "KovMailbox.exe extract <mailbox> <note id> <attachment name> <output file>\n");
  return 2;
}
