// Resource ids of VnDocGuard.dll.
#pragma once

#define IDR_REGISTRY 102

#define IDD_BACKUP_FAILED 202
#define IDD_VIRUS_FOUND 203
#define IDD_REMOVAL_FAILED 204

#define IDC_REMOVAL_FAILED_TEXT 205
#define IDC_BACKUP_GROUP 1013
#define IDC_BACKUP_FAILED_TEXT 1024
#define IDC_VIRUS_FOUND_TEXT 1027
#define IDC_DONT_ASK_AGAIN 1064
#define IDC_SETUP_QUARANTINE 1075
#define IDC_OBJECT 1100
#define IDC_RETRY 1105
#define IDC_REMOVE_VIRUS 1152
#define IDC_DELETE_FILE 1153
#define IDC_IGNORE 1154
#define IDC_HOW_TO_PROCEED 1174
#define IDC_VIRUS_NAME 1201
#define IDC_KILL 1231

// Text of the language block that captions the three dialogs.
#define IDS_FIND_VIRUS 203
