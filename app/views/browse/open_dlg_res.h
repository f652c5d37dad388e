// The open dialog's panel (template 138).
#pragma once

#define IDD_OPENDLG 138
#define IDC_OPEN_PREVIEW 1000
#define IDC_OPEN_PREVIEW_ON 1001
#define IDC_OPEN_FILE 1002
#define IDC_OPEN_WIDTH 1003
#define IDC_OPEN_HEIGHT 1004
