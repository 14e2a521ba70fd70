// The scanner's entry points: Init prepares the module, ScanNote scans the
// attachments of one mail note and puts cleaned or replaced ones back.
#pragma once

#include <string>

#include "scan_types.h"

namespace kov::notesift {

// 1 ready; 0 Notes monitoring not wanted or the temporary folder cannot be made.
int InitScanner();

// -3 not ready or no environment, -6 configuration unreadable or says not to
// check this mail, -2 no report record, 0 the engine did not start, else the
// number of attachments cleaned or deleted.
int ScanNoteAttachments(ST_ScanNotesParam* param);

// The canonical name's part after the first "=" and before the first "/".
std::string CommonName(const std::string& canonical);

}  // namespace kov::notesift
