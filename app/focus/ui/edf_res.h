// Templates and controls of the focus-stacking wizard and its progress dialog (edf.rc). Pages have one
// template for open images and one for files and live frames.
#pragma once

#define IDD_EDF_WITHOUT_CONTROLLER 369
#define IDD_EDF_PYD_OTHER 496
#define IDD_EDF_SELECT 1084
#define IDD_EDF_PROGRESS 1089
#define IDD_EDF_PYD_IMAGES 1109
#define IDD_EDF_METHOD_IMAGES 1110
#define IDD_EDF_FM_IMAGES 1111
#define IDD_EDF_FM_OTHER 1112
#define IDD_EDF_METHOD_OTHER 1113
#define IDD_EDF_ALIGN_OTHER 1114
#define IDD_EDF_ALIGN_IMAGES 1115
#define IDD_EDF_PYDSTACK_OTHER 1116
#define IDD_EDF_PYDSTACK_IMAGES 1117

#define IDC_EDF_AUTOREF 1021
#define IDC_EDF_DEFAULTS 1032
#define IDC_EDF_CAPTURE 1041
#define IDC_EDF_CLEAR_FRAMES 1045
#define IDC_EDF_PROGRESS_LABEL 1061
#define IDC_EDF_PROGRESS 1062
#define IDC_EDF_ALIGN_NONE 1070
#define IDC_EDF_ALIGN_ROTATE 1071
#define IDC_EDF_ALIGN_SCALE 1072
#define IDC_EDF_CANCEL 1074
#define IDC_EDF_SELECTED_LABEL 1080
#define IDC_EDF_SELECTED 1081
#define IDC_EDF_OPEN_LABEL 1082
#define IDC_EDF_OPEN 1083
#define IDC_EDF_ADD 1085
#define IDC_EDF_ADDALL 1086
#define IDC_EDF_DELETE 1087
#define IDC_EDF_CLEAR 1088
// Value labels and descriptions share numbers between pages, as the sliders do.
#define IDC_EDF_LABEL1 1053
#define IDC_EDF_LABEL2 1064
#define IDC_EDF_LABEL3 1066
#define IDC_EDF_LABEL4 1054
#define IDC_EDF_LABEL5 1067
#define IDC_EDF_COMBO 1054
#define IDC_EDF_ANGLE_TEXT 1055
#define IDC_EDF_SLIDER1 1262
#define IDC_EDF_SLIDER2 1264
#define IDC_EDF_SLIDER3 1266
#define IDC_EDF_SLIDER4 1267
#define IDC_EDF_SLIDER5 1268
