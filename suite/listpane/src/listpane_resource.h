// Resource ids of the list editor.
#pragma once

#define IDD_LISTPANE 100
#define IDD_RECORD 101

#define IDC_LISTS 1001
#define IDC_RECORDS 1002
#define IDC_ADD 1003
#define IDC_EDIT 1004
#define IDC_DELETE 1005
#define IDC_FIELD_LABEL 1100  // + field index
#define IDC_FIELD_VALUE 1200  // + field index

#define IDS_ADD_TITLE 5230
#define IDS_EDIT_TITLE 5231
#define IDS_BAD_VALUE 5232
#define IDS_DUPLICATE 5233
#define IDS_SAVE_FAILED 5234
#define IDS_YES 5235
#define IDS_NO 5236
#define IDS_LOAD_FAILED 5237
