// Resource ids of the preferences sheet, the overlay pages, the about box and the watermark and
// address dialogs (prefs.rc).
#pragma once

// Pages of the preferences sheet.
#define IDD_MISC 321
#define IDD_PRN 179
#define IDD_FILEFMT 181
#define IDD_RULER 218
#define IDD_CURSOR 275
#define IDD_BATCHRECORD 1151
// The page shown for a page whose module is not built into this program.

// Overlay pages.
#define IDD_MARKERTXT 148
#define IDD_MARKERTXT_ASTRO 1122
#define IDD_MARKERGEO 223
#define IDD_VIDEOMISC 413

// Dialogs.
#define IDD_ABOUTBOX 134
#define IDD_WATERMARK 232
#define IDD_OPENURL 477
// The broadcast address choice.
#define IDD_BROADCAST 2991

// Icons of the miscellaneous page's groups.
#define IDI_MISC_PRIVACY 322
#define IDI_MISC_LANGUAGE 395
#define IDI_MISC_SIDEBAR 419
#define IDI_MISC_TFT 424
#define IDI_MISC_STYLE 454
#define IDI_MISC_OPENCL 452
#define IDI_MISC_TEMPERATURE 109

// Icons of the marker types.
#define IDI_MARKER_CIRCLE 225
#define IDI_MARKER_CROSS 226
#define IDI_MARKER_CROSSCIRCLE 227
#define IDI_MARKER_CROSSRECT 228
#define IDI_MARKER_RECT 229

// Misc page
#define IDC_MISC_TREE 1068

// Print page
#define IDC_PRN_HEADER 1016
#define IDC_PRN_FOOTER 1017
#define IDC_PRN_ITEM 1019
#define IDC_PRN_TABLE 1021
#define IDC_PRN_STYLE 1022
#define IDC_PRN_SAMPLE 1024
#define IDC_PRN_FONT 1026
#define IDC_PRN_STYLE_LABEL 1023

// File-format page
#define IDC_FMT_LIST 1028
#define IDC_FMT_CONFIG 1030

// Grid page
#define IDC_RULER_STYLE 1055
#define IDC_RULER_LINESTYLE 1054
#define IDC_RULER_COLOR 1032
#define IDC_RULER_RETICULE 1036
#define IDC_RULER_RETICULE_GROUP 1037
#define IDC_RULER_RETICULE_LABEL 1038

// Cursor page
#define IDC_CURSOR_HORZ 1054
#define IDC_CURSOR_VERT 1055
#define IDC_CURSOR_KIND 1057

// Batch-recording page
#define IDC_BATCH_NUMBER 1029
#define IDC_BATCH_INTERVAL 1030
#define IDC_BATCH_NUMBER_SPIN 1377
#define IDC_BATCH_INTERVAL_SPIN 1042

// Text-overlay page
#define IDC_TXT_POSITION 1054
#define IDC_TXT_FONTSIZE 1055
#define IDC_TXT_BACKGROUND 1057
#define IDC_TXT_WEIGHT 1058
#define IDC_TXT_DATETYPE 1059
#define IDC_TXT_SCALE_SHOW 1021
#define IDC_TXT_CLARITY_SHOW 1023
#define IDC_TXT_MAGN_SHOW 1063
#define IDC_TXT_SCALE_COLOR 1099
#define IDC_TXT_DATE_COLOR 1035
#define IDC_TXT_CLARITY_COLOR 1048

// Geometric-marker page
#define IDC_GEO_TYPE 1054
#define IDC_GEO_VALUE1 1027
#define IDC_GEO_VALUE2 1029
#define IDC_GEO_VALUE3 1031
#define IDC_GEO_VALUE4 1033
#define IDC_GEO_LABEL1 1038
#define IDC_GEO_LABEL2 1040
#define IDC_GEO_LABEL3 1042
#define IDC_GEO_LABEL4 1089
#define IDC_GEO_SPIN1 1060
#define IDC_GEO_SPIN2 1094
#define IDC_GEO_SPIN3 1095
#define IDC_GEO_SPIN4 1096
#define IDC_GEO_XOFF 1092
#define IDC_GEO_YOFF 1093
#define IDC_GEO_XLABEL 1090
#define IDC_GEO_YLABEL 1091
#define IDC_GEO_XSPIN 1097
#define IDC_GEO_YSPIN 1098
#define IDC_GEO_ROTATION 1099
#define IDC_GEO_ROTSPIN 1100
#define IDC_GEO_ROTLABEL 1111
#define IDC_GEO_COLOR 1025
#define IDC_GEO_ICON 1047

// Capture page
#define IDC_CAP_MARKER 1021
#define IDC_CAP_MEASURE 1023

// About box
#define IDC_ABOUT_ICON 1065
#define IDC_ABOUT_NAME 1053
#define IDC_ABOUT_NOTICE 1066
#define IDC_ABOUT_VERSION 1069
#define IDC_ABOUT_BUILD 1064
#define IDC_ABOUT_COMPAT 1071
#define IDC_ABOUT_UPGRADE 1032
#define IDC_ABOUT_LINK 1052
#define IDC_ABOUT_UPDATE 1072

// Watermark and address dialogs
#define IDC_WATER_FILE 1014
#define IDC_WATER_BROWSE 1032
#define IDC_WATER_TRANSPARENCY 1015
#define IDC_WATER_SPIN 1056
#define IDC_URL_ADDRESS 1014
#define IDC_BROADCAST_ADDRESS 1014
