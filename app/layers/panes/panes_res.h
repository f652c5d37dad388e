// Resource ids of the measurement panes: the name dialog, the list menus and the layer pane's tool bar.
#pragma once

#define IDD_NAME 630
#define IDC_NAME_EDIT 1248
#define IDC_NAME_GROUP 1053

#define IDR_LAYER_MENU 604
#define IDR_MEASURE_MENU 605
#define IDR_LAYER_TOOLBAR 617

#define ID_LAYER_TB_NEW 40533
#define ID_LAYER_TB_REMOVE 40534
#define ID_LAYER_TB_RENAME 40535
#define ID_LAYER_TB_SHOW 40536
#define ID_LAYER_TB_CURRENT 40537

#define ID_LAYER_NEW 30505
#define ID_LAYER_REMOVE 31105
#define ID_LAYER_CURRENT 31106
#define ID_LAYER_SHOW 40500
#define ID_LAYER_RENAME 30503

#define ID_MEASURE_HTML 40527
#define ID_MEASURE_HIGHLIGHT 40523
#define ID_MEASURE_SETTINGS 40538

#define IDD_PROP 717
#define IDC_PROP_GRID 4072
#define IDC_PROP_DEFAULTS 1032
#define IDC_PROP_TEXT 4073
