// nnotes.dll, the suite's stand-in of the Notes client library: notes of a
// mailbox file (mailbox_file.h) behind the handles the Notes functions take.
// Opened notes are copies in memory; only NotesSaveNote writes them back.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kov/notes_api.h"
#include "kov/whole_char_cut.h"
#include "kov/win_handles.h"
#include "lmbcs.h"
#include "mailbox_file.h"

using namespace kov::notes;

namespace {

// An in-memory copy of a note with the handle of its mailbox. NotesSaveNote finds the file through
// that handle, and MailboxClose uses it to drop the mailbox's notes.
struct OpenNote {
  MailboxHandle mailbox = 0;
  Note note;
};

// Guards the two maps, the handle counter and the user name. Pointers from FindNote,
// FindAttachment and FindItem lead into g_notes, so they may be used only while this lock is held.
std::mutex g_lock;
std::map<MailboxHandle, std::unique_ptr<MailboxFile>> g_mailboxes;
std::map<NoteHandle, OpenNote> g_notes;
// Mailboxes and notes draw from the same counter. It starts at 1 because 0 is what callers get
// when opening fails.
uint32_t g_next_handle = 1;
std::string g_user_name = "CN=Notes User/O=Ostrel";
// Kept per thread, so a failure on one thread does not overwrite the text another is about to
// read.
thread_local std::string t_last_error;

// Hands the status back so that a caller can record the text and return in one statement.
NotesStatus SetError(NotesStatus status, const std::string& text) {
  t_last_error = text;
  return status;
}

OpenNote* FindNote(NoteHandle handle) {
  auto it = g_notes.find(handle);
  return it == g_notes.end() ? nullptr : &it->second;
}

// The pool of a BlockId is the note's id, as NotesNextAttachment fills it in. A block {7, 2}
// therefore finds nothing in note 5, even if that note has a block 2. A null `open` is allowed, so
// the result of FindNote can be passed straight in.
Attachment* FindAttachment(OpenNote* open, BlockId block) {
  if (!open || block.pool != open->note.id) return nullptr;
  for (Attachment& a : open->note.attachments)
    if (a.block == block.block) return &a;
  return nullptr;
}

// Names match without regard to case, and the first match in item order wins: "subject" finds
// "Subject".
std::string* FindItem(Note& note, const char* name) {
  for (auto& item : note.items)
    if (lstrcmpiA(item.first.c_str(), name) == 0) return &item.second;
  return nullptr;
}

// Copies `text` into `buffer` at whole characters of `code_page`; its length.
uint16_t CopyOut(const std::string& text, char* buffer, size_t size, UINT code_page) {
  // Without room the result is 0, not the length needed, so it cannot be used to size a buffer.
  if (!buffer || size == 0) return 0;
  return static_cast<uint16_t>(kov::CopyWholeCharacters(buffer, size, text, code_page));
}

// A null path becomes an empty one, which CreateFileA then refuses.
std::string NativePath(const char* lmbcs_path) { return LmbcsToNative(lmbcs_path ? lmbcs_path : ""); }

// Failures asked for by MailboxFailCall: calls still to go before the failing
// one, and its status, per function name.
struct PlannedFailure {
  uint32_t calls_left = 0;
  NotesStatus status = kStatusOk;
};
// Separate from g_lock and released before PlannedToFail returns. The callers take g_lock only
// afterwards, so the two are never held together.
std::mutex g_failure_lock;
std::map<std::string, PlannedFailure> g_failures;

const char* const kNotesFunctions[] = {
    "NotesReadItemText",     "NotesTranslate",    "NotesNextAttachment", "MailExtractMessageAttachment",
    "NotesDetachAttachment", "NSFNoteAttachFile", "NotesWriteItemText",  "NotesSaveNote",
    "NotesNoteInfo",         "NotesUserName"};

// True (with *status) when this call of `function` is the one told to fail.
bool PlannedToFail(const char* function, NotesStatus* status) {
  std::lock_guard<std::mutex> hold(g_failure_lock);
  auto it = g_failures.find(function);
  // Counts down once per call and fires at zero. With calls_left 2 the first call leaves 1 and
  // goes on normally, the second reaches 0 and fails. The entry is then erased, so the third call
  // works again.
  if (it == g_failures.end() || --it->second.calls_left > 0) return false;
  *status = SetError(it->second.status, std::string(function) + " failed as asked");
  g_failures.erase(it);
  return true;
}

}  // namespace

extern "C" {

uint16_t KOV_NOTES_CALL NotesReadItemText(NoteHandle note, const char* item, char* buffer, uint16_t size) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Set first so that the caller gets an empty string even when the note or item is unknown. The
  // returned 0 looks the same for a missing item and an empty one.
  if (buffer && size) buffer[0] = '\0';
  OpenNote* open = FindNote(note);
  std::string* value = open && item ? FindItem(open->note, item) : nullptr;
  return value ? CopyOut(*value, buffer, size, CP_UTF8) : 0;
}

uint16_t KOV_NOTES_CALL NotesTranslate(uint16_t mode, const char* input, uint16_t length, char* output,
                                       uint16_t size) {
  if (!output || size == 0) return 0;
  // Reads at most `length` bytes and stops at an earlier zero byte, so the input needs no
  // terminator if the length is right.
  std::string text = input ? std::string(input, strnlen(input, length)) : std::string();
  // The code page given to CopyOut is that of the translated text, so that a short buffer is cut
  // between characters of the output encoding. Any other mode value translates to LMBCS.
  if (mode == kTranslateToNative) return CopyOut(LmbcsToNative(text), output, size, CP_ACP);
  return CopyOut(NativeToLmbcs(text), output, size, CP_UTF8);
}

NotesBool KOV_NOTES_CALL NotesNextAttachment(NoteHandle note, uint16_t index, BlockId* block, char* file_name,
                                             uint32_t* size, uint16_t* attributes, uint16_t* host_type,
                                             uint32_t* created, uint32_t* modified) {
  std::lock_guard<std::mutex> hold(g_lock);
  OpenNote* open = FindNote(note);
  // `index` is a place in the current list, counted from 0, so a caller can count up until false
  // comes back. Detaching moves later ones down: after index 0 is removed, the former index 1 is
  // found at 0. The BlockId stays the same.
  if (!open || index >= open->note.attachments.size()) return false;
  const Attachment& a = open->note.attachments[index];
  if (block) *block = {open->note.id, a.block};
  // No size is passed in for this buffer, so a caller who wants the name must provide
  // kFileNameSize bytes.
  CopyOut(a.name, file_name, kFileNameSize, CP_UTF8);
  if (size) *size = static_cast<uint32_t>(a.contents.size());
  if (attributes) *attributes = a.attributes;
  if (host_type) *host_type = a.host_type;
  if (created) *created = a.created;
  if (modified) *modified = a.modified;
  return true;
}

NotesStatus KOV_NOTES_CALL MailExtractMessageAttachment(NoteHandle note, BlockId block, const char* path) {
  NotesStatus planned = kStatusOk;
  if (PlannedToFail("MailExtractMessageAttachment", &planned)) return planned;
  // The contents are copied under the lock and written after it is released, so slow disk output
  // does not hold up other threads. The lookup also comes before the file is created:
  // CREATE_ALWAYS empties an existing file, which a bad handle or block must not cause.
  std::string contents;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    OpenNote* open = FindNote(note);
    if (!open) return SetError(kStatusBadHandle, "no such note");
    Attachment* a = FindAttachment(open, block);
    if (!a) return SetError(kStatusNoAttachment, "no such attachment");
    contents = a->contents;
  }
  kov::ScopedFile file(CreateFileA(NativePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  // A write that succeeds but stores fewer bytes than asked counts as a failure too.
  DWORD written = 0;
  if (!file ||
      !WriteFile(file.Get(), contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) ||
      written != contents.size())
    return SetError(kStatusFileIo, "cannot write " + NativePath(path));
  return kStatusOk;
}

NotesStatus KOV_NOTES_CALL NotesDetachAttachment(NoteHandle note, BlockId block) {
  NotesStatus planned = kStatusOk;
  if (PlannedToFail("NotesDetachAttachment", &planned)) return planned;
  std::lock_guard<std::mutex> hold(g_lock);
  OpenNote* open = FindNote(note);
  if (!open) return SetError(kStatusBadHandle, "no such note");
  Attachment* a = FindAttachment(open, block);
  if (!a) return SetError(kStatusNoAttachment, "no such attachment");
  auto& list = open->note.attachments;
  // The pointer's distance from the start of the vector is its index, 2 for the third attachment.
  // `a` is not valid after the erase. The stored note keeps the attachment until NotesSaveNote.
  list.erase(list.begin() + (a - list.data()));
  return kStatusOk;
}

NotesStatus KOV_NOTES_CALL NSFNoteAttachFile(NoteHandle note, const char* item, uint16_t, const char* path,
                                             const char* name, uint16_t) {
  NotesStatus planned = kStatusOk;
  if (PlannedToFail("NSFNoteAttachFile", &planned)) return planned;
  // Only the "$FILE" item is accepted, in either case. The two unnamed parameters have no effect.
  if (!item || lstrcmpiA(item, kFileItem) != 0 || !path || !name || !*name)
    return SetError(kStatusBadArgument, "attach needs \"$FILE\", a path and a name");
  // Leaves one byte for the terminator, so the name fits the kFileNameSize buffer that
  // NotesNextAttachment fills.
  if (strlen(name) >= static_cast<size_t>(kFileNameSize))
    return SetError(kStatusBadArgument, "name too long");
  // Only the path is converted, for CreateFileA; `name` is stored as LMBCS just as it was passed.
  std::string native = NativePath(path);
  kov::ScopedFile file(CreateFileA(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return SetError(kStatusFileIo, "cannot read " + native);
  std::string contents;
  // Read in pieces of 64 KiB and before g_lock is taken, so a large file does not block other
  // calls. At the end of the file ReadFile succeeds with zero bytes, which ends the loop.
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(file.Get(), chunk, sizeof(chunk), &got, nullptr) && got) contents.append(chunk, got);
  std::lock_guard<std::mutex> hold(g_lock);
  OpenNote* open = FindNote(note);
  if (!open) return SetError(kStatusBadHandle, "no such note");
  Attachment a;
  // Takes the highest block in the note plus one, since blocks must be unique there. Blocks 1 and
  // 4 give 5, leaving the gap unfilled, and a note without attachments gives 1.
  for (const Attachment& old : open->note.attachments) a.block = std::max<uint16_t>(a.block, old.block);
  ++a.block;
  a.name = name;
  a.contents = contents;
  a.created = a.modified = static_cast<uint32_t>(time(nullptr));
  open->note.attachments.push_back(a);
  return kStatusOk;
}

NotesStatus KOV_NOTES_CALL NotesWriteItemText(NoteHandle note, const char* item, const char* text,
                                              uint16_t length) {
  NotesStatus planned = kStatusOk;
  if (PlannedToFail("NotesWriteItemText", &planned)) return planned;
  if (!item || !*item || !text) return SetError(kStatusBadArgument, "no item name or text");
  // kWholeText is a marker, not a length: it takes the text up to its terminator. Any other value
  // is an upper limit, and an earlier zero byte still ends the text.
  std::string value = length == kWholeText ? std::string(text) : std::string(text, strnlen(text, length));
  std::lock_guard<std::mutex> hold(g_lock);
  OpenNote* open = FindNote(note);
  if (!open) return SetError(kStatusBadHandle, "no such note");
  // An existing item keeps its position and the spelling of its name; only the value changes. A
  // new item goes to the end.
  if (std::string* old = FindItem(open->note, item))
    *old = value;
  else
    open->note.items.emplace_back(item, value);
  return kStatusOk;
}

NotesStatus KOV_NOTES_CALL NotesSaveNote(NoteHandle note, uint16_t) {
  NotesStatus planned = kStatusOk;
  if (PlannedToFail("NotesSaveNote", &planned)) return planned;
  std::lock_guard<std::mutex> hold(g_lock);
  OpenNote* open = FindNote(note);
  if (!open) return SetError(kStatusBadHandle, "no such note");
  auto mailbox = g_mailboxes.find(open->mailbox);
  if (mailbox == g_mailboxes.end()) return SetError(kStatusBadHandle, "the note's mailbox is closed");
  std::string error;
  // Save replaces the whole note, so of two handles opened on the same note the one saved last
  // wins. g_lock stays held meanwhile, so a wait for a busy database also delays other calls that
  // need it.
  if (!mailbox->second->Save(open->note, &error)) return SetError(kStatusDatabase, error);
  return kStatusOk;
}

void KOV_NOTES_CALL NotesNoteInfo(NoteHandle note, uint16_t what, void* out) {
  std::lock_guard<std::mutex> hold(g_lock);
  OpenNote* open = FindNote(note);
  // Other values of `what` leave *out untouched. An unknown note gives id 0, which is no stored
  // note's id because AUTOINCREMENT starts at 1.
  if (out && what == kNoteInfoId) {
    uint32_t id = open ? open->note.id : 0;
    memcpy(out, &id, sizeof(id));
  }
}

NotesStatus KOV_NOTES_CALL NotesUserName(char* out) {
  if (!out) return SetError(kStatusBadArgument, "no buffer");
  std::lock_guard<std::mutex> hold(g_lock);
  // The buffer must hold kUserNameSize bytes. The name is cut as native text, not as LMBCS.
  CopyOut(g_user_name, out, kUserNameSize, CP_ACP);
  return kStatusOk;
}

// ---- mailboxes -------------------------------------------------------------------

static NotesStatus OpenOrCreate(const char* path, MailboxHandle* mailbox, bool create) {
  if (!path || !mailbox) return SetError(kStatusBadArgument, "no path");
  *mailbox = 0;
  // Opened before g_lock is taken, as this may wait for the disk or a database lock. If it fails,
  // the unique_ptr closes the database and no handle is used up.
  auto file = std::make_unique<MailboxFile>();
  std::string error;
  if (!(create ? file->Create(path, &error) : file->Open(path, &error)))
    return SetError(create ? kStatusDatabase : kStatusNotMailbox, error);
  std::lock_guard<std::mutex> hold(g_lock);
  *mailbox = g_next_handle++;
  g_mailboxes[*mailbox] = std::move(file);
  return kStatusOk;
}

NotesStatus MailboxOpen(const char* path, MailboxHandle* mailbox) {
  return OpenOrCreate(path, mailbox, false);
}

NotesStatus MailboxCreate(const char* path, MailboxHandle* mailbox) {
  return OpenOrCreate(path, mailbox, true);
}

void MailboxClose(MailboxHandle mailbox) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Drops the mailbox's notes together with their unsaved changes. erase returns the following
  // iterator, because the erased one can no longer be advanced.
  for (auto it = g_notes.begin(); it != g_notes.end();)
    it = it->second.mailbox == mailbox ? g_notes.erase(it) : std::next(it);
  g_mailboxes.erase(mailbox);
}

uint32_t MailboxNoteCount(MailboxHandle mailbox) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_mailboxes.find(mailbox);
  // Asks the file each time, so notes added through another connection are counted as well. An
  // unknown mailbox gives 0, the same as an empty one.
  return it == g_mailboxes.end() ? 0 : static_cast<uint32_t>(it->second->NoteIds(nullptr).size());
}

uint32_t MailboxNoteId(MailboxHandle mailbox, uint32_t index) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_mailboxes.find(mailbox);
  if (it == g_mailboxes.end()) return 0;
  // Indexes follow ascending note ids. Every call lists all ids again, so an index can mean a
  // different note if notes were added or removed in between.
  std::vector<uint32_t> ids = it->second->NoteIds(nullptr);
  return index < ids.size() ? ids[index] : 0;
}

NotesStatus MailboxOpenNote(MailboxHandle mailbox, uint32_t note_id, NoteHandle* note) {
  if (!note) return SetError(kStatusBadArgument, "no note handle");
  *note = 0;
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_mailboxes.find(mailbox);
  if (it == g_mailboxes.end()) return SetError(kStatusBadHandle, "no such mailbox");
  // Filled as a local first, so a failed load leaves no half-read note in g_notes. Each successful
  // call makes a separate copy with its own handle, even for the same note.
  OpenNote open;
  open.mailbox = mailbox;
  std::string error;
  if (!it->second->Load(note_id, &open.note, &error)) return SetError(kStatusNotMailbox, error);
  *note = g_next_handle++;
  g_notes[*note] = std::move(open);
  return kStatusOk;
}

NotesStatus MailboxNewNote(MailboxHandle mailbox, NoteHandle* note) {
  uint32_t id = 0;
  {
    // The inner block ends the lock before MailboxOpenNote takes it again; std::mutex is not
    // recursive, so calling it with the lock held would hang or worse.
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_mailboxes.find(mailbox);
    if (it == g_mailboxes.end()) return SetError(kStatusBadHandle, "no such mailbox");
    std::string error;
    if (!it->second->AddNote(&id, &error)) return SetError(kStatusDatabase, error);
  }
  return MailboxOpenNote(mailbox, id, note);
}

void MailboxCloseNote(NoteHandle note) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Changes not yet saved are lost. An unknown handle is ignored.
  g_notes.erase(note);
}

bool MailboxItemName(NoteHandle note, uint32_t index, char* buffer, uint32_t size) {
  std::lock_guard<std::mutex> hold(g_lock);
  OpenNote* open = FindNote(note);
  if (!open || index >= open->note.items.size()) return false;
  CopyOut(open->note.items[index].first, buffer, size, CP_UTF8);
  return true;
}

uint32_t MailboxAttachmentBytes(NoteHandle note, BlockId block, void* buffer, uint32_t size) {
  std::lock_guard<std::mutex> hold(g_lock);
  Attachment* a = FindAttachment(FindNote(note), block);
  if (!a) return 0;
  // Copies no more than fits but returns the full size: with 10 bytes of contents and a buffer of
  // 4, it copies 4 and returns 10. A null buffer asks for the size alone.
  if (buffer) memcpy(buffer, a->contents.data(), std::min<size_t>(size, a->contents.size()));
  return static_cast<uint32_t>(a->contents.size());
}

void MailboxSetUserName(const char* canonical_name) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_user_name = canonical_name ? canonical_name : "";
}

// The text stays from the last failure, since successful calls do not clear it. The pointer is
// good only until the next error on the same thread.
const char* MailboxLastError() { return t_last_error.c_str(); }

NotesStatus MailboxFailCall(const char* function, uint32_t nth, NotesStatus status) {
  // Function names are compared exactly, case included.
  if (!function || std::none_of(std::begin(kNotesFunctions), std::end(kNotesFunctions),
                                [&](const char* known) { return strcmp(known, function) == 0; }))
    return SetError(kStatusBadArgument, "not a Notes function");
  std::lock_guard<std::mutex> hold(g_failure_lock);
  // 0 cancels a planned failure, 1 makes the next call fail. A new plan replaces the old one for
  // that function and starts counting afresh.
  if (nth == 0)
    g_failures.erase(function);
  else
    g_failures[function] = {nth, status};
  return kStatusOk;
}

}  // extern "C"
