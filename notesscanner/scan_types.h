// The records of a Notes scan: what the Notes monitor passes to ScanNote, the
// report of one note, and what travels between the pipeline and the sink.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kov/notes_api.h"
#include "kov/notesift_api.h"

namespace kov::notesift {

// One infected attachment of the note.
struct ST_AttachmentEntry {
  notes::BlockId block;
  uint32_t viruses;
  uint32_t handled;  // cleanings, deletions and unpack notes
  uint32_t last_result;
  char name[512];             // as the note stores it (LMBCS)
  char virus_name[65];        // the last virus found in it, for the virus log
  char local_path[MAX_PATH];  // where it was extracted
  uint32_t deleted;           // the engine reported the file deleted: a notice takes its place
  ST_AttachmentEntry* next;
};

// The report of one ScanNote call.
struct ST_NotesScanReport {
  uint32_t attachments;
  uint32_t infected;
  uint32_t to_replace;
  char subject[1024];
  char sender[1024];
  char recipients[1024];
  ST_AttachmentEntry* head;
};
#if !defined(_WIN64)
static_assert(sizeof(ST_NotesScanReport) == 3088, "report record size");
#endif

// One attachment's scan outcome, written by the sink.
struct ST_AttachmentResult {
  uint32_t viruses;
  uint32_t handled;
  uint32_t last_result;
  char name[MAX_PATH];   // native code page
  char virus_name[65];   // the last virus found
  uint32_t deleted;      // the engine reported the file deleted
  uint32_t not_scanned;  // the engine could not scan it: the reason (kNotScanned*), else 0
  ST_NotesScanReport* report;
  ST_ScanNotesParam* param;
};

// Handed to the sink before each scan.
struct ST_ScanRequest {
  char name[260];      // the mail subject
  char path[260];      // the extracted file
  HANDLE report_file;  // INVALID_HANDLE_VALUE when it could not be made
  ST_AttachmentResult* result;
};

}  // namespace kov::notesift
