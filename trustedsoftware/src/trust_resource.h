// Resource numbers of KovTrust.dll: the trusted-software dialog, the replace
// question, their texts and icons.
#pragma once

// The trusted-software dialog.
#define IDD_ACTDEF 1002
#define IDC_SOFT_LIST 1001
#define IDC_INTRO 1004
#define IDC_KIND_LIST 1005
#define IDC_LIST_GROUP 1007
#define IDC_SOFT_ICON 1012
#define IDC_SOFT_INFO 1013
#define IDC_SOFT_VERSION 1014
#define IDC_CLOSE 1015
#define IDC_APPLY 1016
#define IDC_AUTO_PROTECT 1017
#define IDC_SHOW_ALL 1018
#define IDC_CHANGE_PATH 1019

// The replace question.
#define IDD_REPLACE 1009
// These ids use numbers the trusted-software dialog leaves free (1003, 1006, 1008, 1010, 1011), so
// a control id means one control across both dialogs.
#define IDC_REPLACE 1003
#define IDC_REPLACE_ALL 1006
#define IDC_DONT_REPLACE 1008
#define IDC_REPLACE_NONE 1010
#define IDC_REPLACE_TEXT 1011

// Icons.
#define IDI_TRUST 1004
// Icons are numbered apart from controls, so 1005 here does not clash with IDC_KIND_LIST.
#define IDI_NOT_FOUND 1005
#define IDI_PROGRAM 1006

// Texts.
#define IDS_TITLE 1
#define IDS_COLUMN_STATUS 2
#define IDS_COLUMN_NAME 3
#define IDS_COLUMN_FOLDER 4
#define IDS_INFORMATION 5
#define IDS_VERSION 6
#define IDS_NOT_FOUND 7
#define IDS_APPLIED 8
#define IDS_REPLACE_QUESTION 9
// Texts 10 to 13 follow the order of the answers 1 to 4, but CReplaceDlg pairs them with the
// buttons in a table, not by arithmetic.
#define IDS_REPLACE 10
#define IDS_REPLACE_ALL 11
#define IDS_DONT_REPLACE 12
#define IDS_REPLACE_NONE 13
#define IDS_REPLACE_CAPTION 17
#define IDS_NOT_IN_FOLDER 18
#define IDS_NO_NETWORK_PATH 19
#define IDS_CHANGE_FOLDER 20
#define IDS_CATALOGUE_FAILED 21
#define IDS_NOT_APPLIED 22
#define IDS_ALL_SOFTWARE 100
#define IDS_PREVENT_DLL_HOOK 548
#define IDS_PREVENT_MEMORY_WRITE 549
#define IDS_PREVENT_REMOTE_THREAD 550
