// Resource ids of the ST4 test dialog (st4_dialog.rc).
#pragma once

#define IDD_ST4 1135
#define IDC_ST4_UP 1118
#define IDC_ST4_DOWN 1119
#define IDC_ST4_RIGHT 1073
#define IDC_ST4_LEFT 1075
#define IDC_ST4_STOP 1074
#define IDC_ST4_DURATION 1014
#define IDC_ST4_SPIN 1056
#define IDC_ST4_STATUS 1076
#define IDI_ST4_LEFT 276
#define IDI_ST4_RIGHT 278
#define IDI_ST4_UP 280
#define IDI_ST4_DOWN 282
#define IDI_ST4_STOP 456
