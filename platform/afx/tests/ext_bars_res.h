// Resource ids of the extended-bars test.
#pragma once

// Leave 350 (IDR_BARS + 50) without a tool bar and 40101 (ID_TOOL_RED + 100) without a button: the
// tests expect both lookups to fail.
#define IDR_BARS 300
#define IDR_BARS_MENU 301
#define ID_TOOL_RED 40001
#define ID_TOOL_GREEN 40002
#define ID_TOOL_BLUE 40003
#define ID_TOOL_ZOOM 40004
#define ID_FILE_FIRST 40010
#define ID_FILE_OFF 40011
#define ID_VIEW_MORE 40012
#define ID_DROP_ONE 40020
#define ID_DROP_TWO 40021
#define ID_PANE_TEXT 40030
#define ID_PANE_PROGRESS 40031
#define IDD_LOOK_PAGE_A 310
#define IDD_LOOK_PAGE_B 311
#define IDC_PAGE_LABEL 312
