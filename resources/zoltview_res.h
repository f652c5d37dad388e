// Resource ids of zoltview.exe: the main frame's menus, tool bars, icons and the menus of its bars.
#pragma once

#include "frame/menu_ids.h"

// Icons.
#define IDI_APP 101               // the application (16 x 16 and 32 x 32)
#define IDI_CAMERA_PANE 407
#define IDI_FOLDERS_PANE 421
#define IDI_UNDO_PANE 420
#define IDI_HISTOGRAM_PANE 505
#define IDI_STATUS_ZOOM 348       // status pane 152
#define IDI_STATUS_UNIT 222       // status panes 31259 and 31262
#define IDI_STATUS_MAGN 198       // status pane 31260
#define IDI_STATUS_BROWSE 408     // status pane 142

// Icons of the panes and dialogs whose own resource scripts are compiled apart.
#define IDI_MEASURE_PANE 706     // the measurement sheet
#define IDI_LAYER_PANE 612       // the layer list
#define IDI_PROPERTY_PANE 683    // the property grid
#define IDI_CURVE_POINTS 136     // the curve dialog's point mode
#define IDI_CURVE_FREEHAND 141   // and its freehand mode
// the camera pane's group captions
#include "app/camera/pane/group_icons_res.h"

// Frame menus and tool bars (menu and tool bar share the id).
#define IDR_MAINFRAME 128    // microscope mode
#define IDR_ASTROFRAME 129   // astronomy mode
#define IDR_MENU_IMAGES 422  // command images for menus only

// Menus of the bars and the tab strip.
#define IDR_MENU_CIRCLE 196
#define IDR_MENU_VERTICAL 197
#define IDR_MENU_UNITS 221
#define IDR_MENU_TAB_IMAGE 314
#define IDR_MENU_TAB_OTHER 315
#define IDR_MENU_STATUS_ZOOM 344
#define IDR_MENU_STATUS_FILE 346
#define IDR_MENU_PANES_ASTRO 370
#define IDR_MENU_TWOCIRCLE 383
#define IDR_MENU_PANES_MICRO 416
#define IDR_MENU_BROWSE 428
#define IDR_MENU_BROWSE_ASTRO 469
#define IDR_MENU_ANGLE 475

// Framework commands (the values the framework uses; its headers may define them first).
#ifndef ID_FILE_OPEN
#define ID_FILE_OPEN 0xE101
#endif
#ifndef ID_FILE_SAVE
#define ID_FILE_SAVE 0xE103
#endif
#ifndef ID_FILE_SAVE_AS
#define ID_FILE_SAVE_AS 0xE104
#endif
#ifndef ID_FILE_PRINT
#define ID_FILE_PRINT 0xE107
#endif
#ifndef ID_WINDOW_CASCADE
#define ID_WINDOW_CASCADE 0xE132
#endif
#ifndef ID_WINDOW_TILE_HORZ
#define ID_WINDOW_TILE_HORZ 0xE133
#endif
#ifndef ID_APP_ABOUT
#define ID_APP_ABOUT 0xE140
#endif
#ifndef ID_APP_EXIT
#define ID_APP_EXIT 0xE141
#endif
#ifndef ID_HELP_CONTENTS
#define ID_HELP_CONTENTS 0xE143
#endif
#ifndef ID_FILE_MRU_FILE1
#define ID_FILE_MRU_FILE1 0xE110
#endif
#ifndef ID_FILE_PRINT_SETUP
#define ID_FILE_PRINT_SETUP 0xE106
#endif
#ifndef ID_FILE_PRINT_PREVIEW
#define ID_FILE_PRINT_PREVIEW 0xE109
#endif
#ifndef ID_EDIT_PASTE_LINK
#define ID_EDIT_PASTE_LINK 0xE126
#endif
#define ID_EDIT_PASTE_NEWFILE 30773
#define ID_FILE_BATCHSAVE 31405
#define ID_WINDOW_WINDOWS 171

// Status-bar panes.
#define ID_INDICATOR_APP 122

// Program commands on the frame's menus and tool bars.
#define ID_BROWSE 30771
#define ID_VIEW_ACTUALSIZE 30780
#define ID_TOOL_ANGLE 30849
#define ID_TOOL_ANGLE4 30850
#define ID_TOOL_ANGLE3 30851
#define ID_TOOL_POINT 30852
#define ID_TOOL_RECT 30854
#define ID_TOOL_ELLIPSE 30856
#define ID_TOOL_POLYGON 30857
#define ID_TOOL_TEXT 30858
#define ID_PANE_LAYER 30859
#define ID_PANE_MEASURESHEET 30860
#define ID_MEASURE_OPTIONS 30862
#define ID_IMAGE_RESOLUTION 30866
#define ID_TWAIN_SELECT 30869
#define ID_TWAIN_ACQUIRE 30870
#define ID_MAGNIFICATION 30881
#define ID_TOOL_VERT4 30924
#define ID_TOOL_PARALLEL2 30925
#define ID_TOOL_CIRCLE 30927
#define ID_TOOL_CIRCLE_CR 30928
#define ID_TOOL_CIRCLE_2P 30930
#define ID_TOOL_CIRCLE_3P 30931
#define ID_TOOL_ARC 30932
#define ID_TOOL_ANNULUS 30933
#define ID_TOOL_VERT3 30934
#define ID_TOOL_PARALLEL4 30936
#define ID_TOOL_VERTICAL 30944
#define ID_TOOL_TWOCIRCLE 30947
#define ID_ZOOM_COMBO 30980
#define ID_PANE_FOLDERS 30987
#define ID_PANE_UNDO 30988
#define ID_PANE_MEASURE 30989
#define ID_TOOL_ANYLINE 31017
#define ID_VIEW_PROPERTIES 31055
#define ID_MAGN_COMBO 31075
#define ID_PREFERENCES 31107
#define ID_ZOOM_25 31176
#define ID_ZOOM_50 31177
#define ID_ZOOM_75 31178
#define ID_ZOOM_100 31179
#define ID_ZOOM_150 31180
#define ID_ZOOM_200 31181
#define ID_ZOOM_300 31182
#define ID_ZOOM_400 31183
#define ID_ZOOM_10 31384
#define ID_ZOOM_20 31385
#define ID_OPEN_VIDEO 31393
#define ID_TOOL_2CIRCLE_3P 31433
#define ID_TOOL_2CIRCLE_CR 31434
#define ID_NEW_HORZ_GROUP 31435
#define ID_NEW_VERT_GROUP 31436
#define ID_MOVE_NEXT_GROUP 31437
#define ID_MOVE_PREV_GROUP 31438
#define ID_PANE_HISTOGRAM 31451
#define ID_OPEN_BROADCAST 32001
#define ID_CLOSE_ALL 32112
#define ID_UNIT_COMBO 32129
#define ID_PANE_CAMERA 32138
#define ID_TOOL_STITCH 32144
#define ID_OPEN_URL 32152
#define ID_IMAGE_STACKING 32153
#define ID_TOOL_HDR 32161
