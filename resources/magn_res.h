// Resource ids of the magnification dialog (magn.rc).
#pragma once

#define IDD_MAG 191
#define IDC_MAG_LIST 1051
#define IDC_MAG_CLEARALL 1032
#define IDC_MAG_DELETE 1036
#define IDC_MAG_UP 1034
#define IDC_MAG_DOWN 1041
#define IDC_MAG_EXPORT 1043
#define IDC_MAG_IMPORT 1046
