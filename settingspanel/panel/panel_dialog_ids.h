// Templates, controls, messages and strings of the panel's dialogs.
#pragma once

// Dialog templates.
#define IDD_MAIN_DIALOG 72
#define IDD_PAGE_OVERVIEW 73
#define IDD_PAGE_FILE 74
#define IDD_PAGE_MAIL 75
#define IDD_PAGE_CONTAINER 76
#define IDD_PAGE_WEB 77
#define IDD_USER_SET 1001
#define IDD_FILE_SUB1 1005
#define IDD_FILE_SUB2 1010
#define IDD_MAIL_SUB1 1012
#define IDD_MAIL_SUB2 1014

// Main dialog.
#define IDC_PAGE_AREA 1015
#define IDC_MAIN_OK 1233
#define IDC_MAIN_CANCEL 1234
#define IDC_MAIN_APPLY 1052
#define IDC_MAIN_HELP 3
#define IDC_MONITOR_TREE 1056
#define IDC_TREE_GROUP 3154

// Overview page.
#define IDC_ALL_ON 1003
#define IDC_ALL_OFF 1009
#define IDC_FILE_ENABLE 1057
#define IDC_MAIL_ENABLE 1060
#define IDC_WEB_ENABLE 1063
#define IDC_FILE_NAME 3145
#define IDC_MAIL_NAME 3146
#define IDC_WEB_NAME 3147
#define IDC_FILE_LEVEL_LABEL 1013
#define IDC_MAIL_LEVEL_LABEL 1017

// File and mail pages.
#define IDC_FILE_SLIDER 1021
#define IDC_MAIL_SLIDER 1031
#define IDC_LEVEL_DESCRIPTION 1054
#define IDC_FILE_CUSTOM 1028
#define IDC_FILE_DEFAULT 1029
#define IDC_FILE_EXCLUSIONS 1026
#define IDC_MAIL_CUSTOM 1033
#define IDC_MAIL_DEFAULT 1035
#define IDC_MAIL_PORTS 1032
#define IDC_FILE_TABS 1051
#define IDC_MAIL_TABS 1081

// Sub pages and the web page.
#define IDC_ACTION 2049
#define IDC_CLEAN_FAILED 2053
#define IDC_SUSPECT_ACTION 1083
#define IDC_PROMPT_TIME 1187
#define IDC_PROMPT_SPIN 1188
#define IDC_CHECK_1037 1037
#define IDC_CHECK_1066 1066
#define IDC_CHECK_1061 1061
#define IDC_INCREMENTAL 1058
#define IDC_ON_CREATE 1064
#define IDC_ON_MODIFY 1068
#define IDC_FORCE_KILL 3151
#define IDC_CHECK_1072 1072
#define IDC_CHECK_1045 1045
#define IDC_SPAM_FILTER 1039
#define IDC_SPAM_LISTS 1077

// Labels and group boxes, named so that they can be translated.
#define IDC_OVERVIEW_GROUP 3160
#define IDC_LEVEL_GROUP 3161
#define IDC_ACTION_LABEL 3162
#define IDC_CLEAN_FAILED_LABEL 3163
#define IDC_SUSPECT_LABEL 3164
#define IDC_PROMPT_LABEL 3165
#define IDC_WEB_GROUP 3166

// Custom level dialog.
#define IDC_RESET_LEVEL 1049
#define IDC_RESET 1044
#define IDC_USER_OK 1046
#define IDC_USER_CANCEL 1047

// Strings.
#define IDS_OVERVIEW 5
#define IDS_FILE_MONITOR 6
#define IDS_MAIL_MONITOR 7
#define IDS_WEB_MONITOR 9
#define IDS_FILE_LEVEL_CUSTOM 94
#define IDS_FILE_LEVEL_HIGH 95
#define IDS_FILE_LEVEL_MEDIUM 96
#define IDS_FILE_LEVEL_LOW 97
#define IDS_MAIL_LEVEL_CUSTOM 98
#define IDS_MAIL_LEVEL_HIGH 99
#define IDS_MAIL_LEVEL_MEDIUM 100
#define IDS_MAIL_LEVEL_LOW 101
#define IDS_OTHER_USER_PANEL 3058
#define IDS_ASK_USER 3061
#define IDS_CLEAN 3062
#define IDS_DELETE 3063
#define IDS_IGNORE 3064
#define IDS_DELETE_SHORT 3093
#define IDS_ASK_SHORT 3094
#define IDS_TAB_FIRST 3102
#define IDS_TAB_SECOND 3103
#define IDS_FILE_WHITE_LISTS 3112
#define IDS_MAIL_LISTS 3113
#define IDS_IN_WHITE_LIST 3114
#define IDS_IN_BLACK_LIST 3115
#define IDS_RUN_SCRIPT 3119
#define IDS_SKIP_SCRIPT 3118

// The built-in skin description.
#define IDR_PANEL_SKIN 666

// The main dialog's icon and the tree's image strip (16 by 16 images,
// magenta transparent); the tree shows images 8, 9, 12 and 13.
#define IDI_PANEL 80
#define IDB_MONITOR_TREE 93
