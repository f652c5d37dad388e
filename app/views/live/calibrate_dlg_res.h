// Resource ids of the calibration dialog (calibrate_dlg.rc).
#pragma once

// Ids shared with the dialog template; the two ID_ENDPOINT values are menu commands, which
// OnShowMenu checks and OnEndPoint compares.
#define IDD_CALIBRATE 244
#define IDR_CALIB_ENDPOINT 462
#define IDC_CALIB_NAME 1055
#define IDC_CALIB_LENGTH 1015
#define IDC_CALIB_UNIT 1054
#define IDC_CALIB_PIXELS 1018
#define IDC_CALIB_RESULT 1020
#define IDC_CALIB_ENDPOINT 1032
#define IDC_CALIB_PICTURE 1053
#define IDC_CALIB_STATIC -1
#define ID_ENDPOINT_NORMAL 31194
#define ID_ENDPOINT_H 31195
