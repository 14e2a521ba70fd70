// Resource ids of the mail port dialog (template, controls, strings).
#pragma once

#define IDD_PORT_SET 1007
#define IDC_PORT_LIST 1050
#define IDC_PORT_ADD 1078
#define IDC_PORT_DELETE 1080

#define IDS_PORT_PROTOCOL 3108
#define IDS_PORT_PORT 3109
#define IDS_PORT_INVALID 3110
#define IDS_PORT_ALREADY_SET 3111
#define IDS_PORT_PROMPT 3117
#define IDS_PORT_ACTIVE 3120
#define IDS_PORT_SET_TITLE 3153
