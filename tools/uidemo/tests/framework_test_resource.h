// Resources of the dialog framework's test program.
#pragma once

#define IDD_FRAMEWORK_TEST 200
#define IDC_NAME 201
#define IDC_ENABLE 202
#define IDC_LEVEL 203
#define IDC_APPLY 204
#define IDC_ASK 205

#define IDS_RESOURCE_ONLY 210
#define IDS_BOTH 211
#define IDS_SERVICE_ONLY 212
#define IDS_NEITHER 213
#define IDS_LONG 214

// A dialog with a drop-down combo (its edit is control 1001) and room for a
// nested dialog; the nested dialog's own controls reuse the outer ids.
#define IDD_OUTER 220
#define IDD_INNER 221
#define IDC_SHARED_ID 222
#define IDC_DROPDOWN 223
