#pragma once

#define IDD_UIDEMO 100
#define IDC_NAME_LABEL 1001
#define IDC_ENABLE 1002
#define IDC_LEVEL_LABEL 1003
#define IDC_GROUP 1004
#define IDC_NAME 1005
#define IDC_LEVEL 1009
// Level names (string table; the language files use the same ids).
#define IDS_LEVEL_LOW 1006
#define IDS_LEVEL_MEDIUM 1007
#define IDS_LEVEL_HIGH 1008
#define IDR_BUILTIN_SKIN 666
