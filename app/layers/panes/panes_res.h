// Resource ids of the measurement panes: the name dialog, the list menus and the layer pane's tool bar.
#pragma once

// The layer list's menu shares the Layer commands of the main menu.
#include "resources/frame/menu_ids.h"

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

#define ID_LAYER_SHOW 40500

#define ID_MEASURE_HTML 40527
#define ID_MEASURE_HIGHLIGHT 40523
#define ID_MEASURE_SETTINGS 40538

#define IDD_PROP 717
#define IDC_PROP_GRID 4072
#define IDC_PROP_DEFAULTS 1032
#define IDC_PROP_TEXT 4073

#define IDD_GENERAL 680
#define IDC_GENERAL_DECIMALS 1054
#define IDC_GENERAL_FONTSIZE 1014
#define IDC_GENERAL_SPIN 1056
#define IDC_GENERAL_COLOR 1025
#define IDC_GENERAL_UNIT 1023
#define IDC_GENERAL_NAME 1063

#define IDD_MEASURELIST 696
#define IDC_MEASURELIST_LIST 1051
#define IDC_MEASURELIST_UP 1032
#define IDC_MEASURELIST_DOWN 1036
#define IDC_MEASURELIST_DEFAULT 1049

#define IDD_LAYER_MANAGE 693
#define IDD_LAYER_CURRENT 690
#define IDD_LAYER_DELETE 689
#define IDC_LAYER_LIST 1051
#define IDC_LAYER_COMBO 1054
