// The resolution dialog's template and controls.
#pragma once

#define IDD_RES 175
#define IDC_RES_VALUE 1014
#define IDC_RES_UNIT 1054
#define IDC_RES_MAGN 1055
#define IDC_RES_STATIC -1
