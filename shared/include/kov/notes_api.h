// The Notes client library (nnotes.dll) as the Notes mail scanner uses it:
// the ten functions it imports by ordinal, and the mailbox functions of the
// suite's own stand-in library (by name) that its tools and hosts use to get
// note handles. The Notes functions use the library's own convention, callee
// pops (stdcall) on 32-bit Windows, with 16-bit status results and 32-bit
// BOOLs; the stand-in's mailbox functions are cdecl.
//
// Texts inside notes are LMBCS. The stand-in's LMBCS is UTF-8: ASCII stays
// itself, every other character of the native code page becomes its UTF-8
// bytes, so a native text survives the way there and back unchanged.
#pragma once

#include <cstdint>

namespace kov::notes {

typedef uint32_t NoteHandle;   // 0 is no note
typedef uint16_t NotesStatus;  // 0 = success
typedef int32_t NotesBool;     // a Windows BOOL: non-zero is true

// The Notes library's calling convention.
#define KOV_NOTES_CALL __stdcall

// Where an attachment lives inside its note.
#pragma pack(push, 4)
struct BlockId {
  uint32_t pool;
  uint16_t block;
};
#pragma pack(pop)

// Ordinals of the imported functions.
constexpr int kOrdinalReadItemText = 2177;
constexpr int kOrdinalTranslate = 391;
constexpr int kOrdinalNextAttachment = 3819;
constexpr int kOrdinalExtractAttachment = 3817;
constexpr int kOrdinalDetachAttachment = 2074;
constexpr int kOrdinalAttachFile = 2072;
constexpr int kOrdinalWriteItemText = 2183;
constexpr int kOrdinalSaveNote = 2013;
constexpr int kOrdinalNoteInfo = 2050;
constexpr int kOrdinalUserName = 1562;

// Translation directions.
constexpr uint16_t kTranslateToNative = 1;
constexpr uint16_t kTranslateToLmbcs = 0;
// NoteInfo selector of the note id.
constexpr uint16_t kNoteInfoId = 1;
// Attachment item and its type as the scanner attaches files.
constexpr char kFileItem[] = "$FILE";
constexpr uint16_t kAttachItemType = 5;
constexpr uint16_t kAttachFlags = 0x0F00;
constexpr uint16_t kUpdateFlags = 1;
constexpr uint16_t kWholeText = 0xFFFF;

// Status codes of the stand-in.
constexpr NotesStatus kStatusOk = 0;
constexpr NotesStatus kStatusBadHandle = 0x0101;
constexpr NotesStatus kStatusNoItem = 0x0222;
constexpr NotesStatus kStatusNoAttachment = 0x0223;
constexpr NotesStatus kStatusFileIo = 0x0103;
constexpr NotesStatus kStatusBadArgument = 0x0104;
constexpr NotesStatus kStatusNotMailbox = 0x0105;  // damaged file, or not a mailbox
constexpr NotesStatus kStatusDatabase = 0x0106;    // the mailbox could not be written

// Longest canonical user name and attachment file name (with terminator):
// the buffers callers hand in hold at least this many bytes. A file name is
// never cut: one that does not fit is refused when it is attached.
constexpr int kUserNameSize = 256;
constexpr int kFileNameSize = 512;

extern "C" {

// ---- imported by the scanner, by ordinal ------------------------------------

// 2177: the item's text (native of the note, LMBCS) into `buffer` (cut to
// size - 1 bytes, at a whole character); its length, 0 when missing.
uint16_t KOV_NOTES_CALL NotesReadItemText(NoteHandle note, const char* item, char* buffer, uint16_t size);
// 391: translates `length` bytes of `input`; the output length (cut at a
// whole character to size - 1, always terminated).
uint16_t KOV_NOTES_CALL NotesTranslate(uint16_t mode, const char* input, uint16_t length, char* output,
                                       uint16_t size);
// 3819: the attachment `index` (from 0); false when there is none.
// `file_name` (kFileNameSize bytes) gets the LMBCS name.
NotesBool KOV_NOTES_CALL NotesNextAttachment(NoteHandle note, uint16_t index, BlockId* block, char* file_name,
                                             uint32_t* size, uint16_t* attributes, uint16_t* host_type,
                                             uint32_t* created, uint32_t* modified);
// 3817: writes the attachment's contents to the file `path` (LMBCS).
NotesStatus KOV_NOTES_CALL MailExtractMessageAttachment(NoteHandle note, BlockId block, const char* path);
// 2074: removes the attachment from the note (in memory until saved).
NotesStatus KOV_NOTES_CALL NotesDetachAttachment(NoteHandle note, BlockId block);
// 2072: attaches the local file `path` under `name` (both LMBCS).
NotesStatus KOV_NOTES_CALL NSFNoteAttachFile(NoteHandle note, const char* item, uint16_t item_type,
                                             const char* path, const char* name, uint16_t flags);
// 2183: sets a text item (length kWholeText: up to the terminator).
NotesStatus KOV_NOTES_CALL NotesWriteItemText(NoteHandle note, const char* item, const char* text,
                                              uint16_t length);
// 2013: writes the note's changes to its mailbox.
NotesStatus KOV_NOTES_CALL NotesSaveNote(NoteHandle note, uint16_t flags);
// 2050: note information; kNoteInfoId gives the note id (32-bit).
void KOV_NOTES_CALL NotesNoteInfo(NoteHandle note, uint16_t what, void* out);
// 1562: the current user's canonical name ("CN=.../O=...").
NotesStatus KOV_NOTES_CALL NotesUserName(char* out);

// ---- the stand-in's mailbox functions (by name) ------------------------------

typedef uint32_t MailboxHandle;

// Opens a mailbox file (kStatusNotMailbox for a damaged or foreign file).
NotesStatus MailboxOpen(const char* path, MailboxHandle* mailbox);
// Creates a new, empty mailbox file (an existing file is refused).
NotesStatus MailboxCreate(const char* path, MailboxHandle* mailbox);
void MailboxClose(MailboxHandle mailbox);
// Note ids in the order they were added.
uint32_t MailboxNoteCount(MailboxHandle mailbox);
uint32_t MailboxNoteId(MailboxHandle mailbox, uint32_t index);
// Opens one note; changes stay in memory until NotesSaveNote.
NotesStatus MailboxOpenNote(MailboxHandle mailbox, uint32_t note_id, NoteHandle* note);
// Adds an empty note (saved at once) and opens it.
NotesStatus MailboxNewNote(MailboxHandle mailbox, NoteHandle* note);
void MailboxCloseNote(NoteHandle note);
// The name of the note's item `index` (from 0) into `buffer`; false past the last.
bool MailboxItemName(NoteHandle note, uint32_t index, char* buffer, uint32_t size);
// The attachment's contents: its size, written into `buffer` up to `size`.
uint32_t MailboxAttachmentBytes(NoteHandle note, BlockId block, void* buffer, uint32_t size);
// Sets the name the library gives as the current user's.
void MailboxSetUserName(const char* canonical_name);
// Makes call number `nth` (1: the next one) of the Notes function named
// `function` ("NSFNoteAttachFile", "NotesSaveNote", ...) in this process fail
// with `status` without doing anything; nth 0 takes a pending failure back.
// kStatusBadArgument for a name that is not one of the ten Notes functions.
NotesStatus MailboxFailCall(const char* function, uint32_t nth, NotesStatus status);
// The text of the last error of the calling thread (for people).
const char* MailboxLastError();

}  // extern "C"

}  // namespace kov::notes
