// Resource ids of the measurement module's edit dialogs (layer_dialogs.rc).
#pragma once

#define IDD_SCALEBARLEN 718
#define IDD_TEXT 719
#define IDD_SCALEBARPX 1127

#define IDC_SCALEBAR_NUMBER 1014
#define IDC_TEXT_EDIT 1017
#define IDC_SCALEBAR_UNIT 1054
#define IDC_SCALEBAR_SPIN 1056
#define IDC_SCALEBAR_PIXELS 1057
