// Resource ids of the measurement module (layers.rc): its edit dialogs and cursors.
#pragma once

#define IDD_SCALEBARLEN 718
#define IDD_TEXT 719
#define IDD_SCALEBARPX 1127

#define IDC_SCALEBAR_NUMBER 1014
#define IDC_TEXT_EDIT 1017
#define IDC_SCALEBAR_UNIT 1054
#define IDC_SCALEBAR_SPIN 1056
#define IDC_SCALEBAR_PIXELS 1057

#define IDC_LAYER_SHAPEMOVE 194
#define IDC_LAYER_INVISIBLE 272
#define IDC_LAYER_DOT 273
#define IDC_LAYER_LABELMOVE 688
