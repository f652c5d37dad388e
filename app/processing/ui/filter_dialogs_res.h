// Resource ids of the OpenCV filters' parameter dialogs (filter_dialogs.rc).
#pragma once

#define IDD_NLM 495
#define IDD_BF 1128
#define IDD_CLAHE 1130
#define IDD_UNSHARPMASK 1131
#define IDD_DETAILENHANCE 1132
#define IDD_EDGEPRESERVINGSMOOTH 1133
#define IDD_LLC 1134

// Sliders and their value labels, in the order the dialogs list them.
#define IDC_FILTER_SLIDER1 1262
#define IDC_FILTER_SLIDER2 1266
#define IDC_FILTER_SLIDER3 1267
#define IDC_FILTER_VALUE1 1053
#define IDC_FILTER_VALUE2 1066
#define IDC_FILTER_VALUE3 1054
#define IDC_FILTER_DEFAULTS 1032
#define IDC_FILTER_RECURSIVE 1070
#define IDC_FILTER_NORMALIZED 1072
#define IDC_FILTER_STATIC -1
