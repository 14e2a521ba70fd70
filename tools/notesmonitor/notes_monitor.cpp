// KovNotesMonitor.exe: does what the suite's Notes monitor does with
// NoteSift.dll, over a mailbox file of the Notes library stand-in: Init once,
// ScanNote for every note with the direction given, Cleanup; prints per note
// the result, the subject after the scan and the attachments.
//
//   KovNotesMonitor.exe <mailbox> [/direction=0|1|2]
//
// Exit code 0 when every note was scanned (ScanNote >= 0), 1 otherwise, 2 when
// the mailbox or the scanner cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kov/notes_api.h"
#include "kov/notesift_api.h"

using namespace kov::notes;
using namespace kov::notesift;

namespace {

std::string ToNative(const char* lmbcs) {
  char out[1024] = "";
  NotesTranslate(kTranslateToNative, lmbcs, static_cast<uint16_t>(strlen(lmbcs)), out, sizeof(out));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "KovNotesMonitor.exe <mailbox> [/direction=0|1|2]\n");
    return 2;
  }
  uint32_t direction = 1;
  for (int i = 2; i < argc; ++i)
    if (strncmp(argv[i], "/direction=", 11) == 0) direction = strtoul(argv[i] + 11, nullptr, 10);
  MailboxHandle mailbox = 0;
  if (MailboxOpen(argv[1], &mailbox) != kStatusOk) {
    fprintf(stderr, "KovNotesMonitor: %s\n", MailboxLastError());
    return 2;
  }
  HMODULE scanner = LoadLibraryA("NoteSift.dll");
  auto init = reinterpret_cast<NoteSiftInitFn>(reinterpret_cast<void*>(GetProcAddress(scanner, "Init")));
  auto scan =
      reinterpret_cast<NoteSiftScanNoteFn>(reinterpret_cast<void*>(GetProcAddress(scanner, "ScanNote")));
  auto cleanup =
      reinterpret_cast<NoteSiftCleanupFn>(reinterpret_cast<void*>(GetProcAddress(scanner, "Cleanup")));
  if (!init || !scan || !cleanup) {
    fprintf(stderr, "KovNotesMonitor: NoteSift.dll or its exports are missing\n");
    MailboxClose(mailbox);
    return 2;
  }
  printf("Init: %d\n", init());
  int exit_code = 0;
  uint32_t count = MailboxNoteCount(mailbox);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = MailboxNoteId(mailbox, i);
    NoteHandle note = 0;
    if (MailboxOpenNote(mailbox, id, &note) != kStatusOk) {
      printf("note %u: %s\n", id, MailboxLastError());
      exit_code = 1;
      continue;
    }
    ST_ScanNotesParam param = {note, 0, 0, 0, direction};
    int result = scan(&param);
    if (result < 0) exit_code = 1;
    char subject[1024] = "";
    NotesReadItemText(note, "Subject", subject, sizeof(subject));
    printf("note %u: ScanNote %d, subject \"%s\"\n", id, result, ToNative(subject).c_str());
    BlockId block;
    char name[kFileNameSize];
    uint32_t size = 0;
    for (uint16_t a = 0;
         NotesNextAttachment(note, a, &block, name, &size, nullptr, nullptr, nullptr, nullptr); ++a)
      printf("  %s (%u bytes)\n", ToNative(name).c_str(), size);
    MailboxCloseNote(note);
  }
  printf("Cleanup: %d\n", cleanup());
  FreeLibrary(scanner);
  MailboxClose(mailbox);
  return exit_code;
}
