// Command ids of the main menu and its keys, under the names the menu and key resources give them.
// The windows that handle them bind them under these names too: the image view its Image, Process,
// Layer, export, file, zoom, selection and shape commands and Edit > Undo / Redo
// (scope_view_commands.cpp), the live window its capture, record, reticule, watermark, full-screen
// and broadcast commands. The frame's own commands are in zoltview_res.h.
#pragma once

#define IDM_VIEW_LAYER_RENAME 30503
#define IDM_VIEW_LAYER_NEW 30505
#define IDM_SELECT_NONE 30777
#define IDM_SELECT_ALL 30778
#define IDM_VIEW_BESTFIT 30779
#define IDM_FILTER_SMOOTH 30781
#define IDM_FILTER_DETAIL 30782
#define IDM_RECORD 30823
#define IDM_CAPTURE 30835
#define IDM_IMAGE_QUANTIZE 30882
#define IDM_IMAGE_GRAY 30883
#define IDM_ADJUST_CURVE 30884
#define IDM_ADJUST_AUTOLEVEL 30885
#define IDM_ADJUST_AUTOCONTRAST 30886
#define IDM_ADJUST_BC 30889
#define IDM_ADJUST_COLOR 30890
#define IDM_ADJUST_HMS 30891
#define IDM_ADJUST_GAMMA 30892
#define IDM_ADJUST_FILTERCOLOR 30893
#define IDM_ADJUST_EXTRACTCOLOR 30894
#define IDM_IMAGE_INVERT 30895
#define IDM_IMAGE_ROTATE90 30896
#define IDM_IMAGE_ROTATE180 30897
#define IDM_IMAGE_ROTATE270 30898
#define IDM_IMAGE_ROTATE_ANY 30899
#define IDM_IMAGE_FLIP_H 30900
#define IDM_IMAGE_FLIP_V 30901
#define IDM_IMAGE_CROP 30902
#define ID_IMAGE_SCALE 30903
#define IDM_AUTO_CORRECTION 30904
#define IDM_FILTER_SHEET 30905
#define IDM_ADJUST_RANGE 30906
#define IDM_ADJUST_BINARY 30908
#define IDM_IMAGE_PSEUDOCOLOR 30910
#define IDM_IMAGE_SURFACE 30915
#define IDM_IMAGE_PROFILE 30916
#define IDM_MOSAIC 30920
#define IDM_SHAPE_TOP 30950
#define IDM_SHAPE_BOTTOM 30951
#define IDM_SHAPE_UP 30952
#define IDM_SHAPE_DOWN 30953
#define IDM_IMAGE_HISTOGRAM 30954
#define IDM_FILTER_LLC 30955
#define IDM_ZOOM_IN 30981
#define IDM_ZOOM_OUT 30982
#define IDM_VIDEO_WATERMARK 30985
#define IDM_TOOL_HLINE 31019
#define IDM_TOOL_VLINE 31020
#define IDM_IMAGE_DECOLOR 31021
#define IDM_WATER_ROTATETO 31049
#define IDM_WATER_ROTATEZERO 31050
#define IDM_WATER_MOVETO 31051
#define IDM_WATER_MOVEZERO 31052
#define ID_COPY_FULLPATH 31098
#define ID_BROWSE_FOLDER 31099
#define ID_OPEN_FOLDER 31100
#define IDM_VIEW_LAYER_SHOW 31104
#define IDM_VIEW_LAYER_REMOVE 31105
#define IDM_VIEW_LAYER_CURRENT 31106
#define IDM_EXPORT_IMAGE 31108
#define IDM_EXPORT_EXCEL 31109
#define ID_FILE_PROPERTIES 31190
#define IDM_BROWSE_PROPERTIES 31243
#define IDM_BROWSE_SORT_NAME 31248
#define IDM_BROWSE_SORT_TYPE 31249
#define IDM_BROWSE_SORT_SIZE 31250
#define IDM_BROWSE_SORT_WIDTH 31251
#define IDM_BROWSE_SORT_HEIGHT 31252
#define IDM_BROWSE_ASCENDING 31253
#define IDM_BROWSE_DESCENDING 31254
#define IDM_BROWSE_LARGE_ICONS 31255
#define IDM_BROWSE_SMALL_ICONS 31256
#define IDM_BROWSE_REFRESH 31257
#define IDM_FILTER_CLAHE 31400
#define IDM_FILTER_LAPLACIAN 31401
#define IDM_FILTER_UNSHARP 31403
#define IDM_EDIT_DYES 31408
#define IDM_IMAGE_COMPOSITE 31409
#define IDM_SCALE_BAR 31439
#define IDM_BROWSE_OPEN 31440
#define IDM_RETICULE_CROSS 31441
#define IDM_TOOL_CURVE1 31442
#define IDM_TOOL_CURVE2 31443
#define IDM_FILTER_WIENER 31444
#define IDM_FILTER_AMSR 31445
#define IDM_RETICULE_CIRCLE 31447
#define IDM_FILTER_DEINTERLACE 31449
#define IDM_RETICULE_HOLE 31450
#define IDM_START_BROADCAST 32000
#define IDM_VIEW_FULLSCREEN 32136
#define IDM_VIDEO_OVERLAY 32139
#define IDM_COUNT_HSV 32154
#define IDM_COUNT_RGB 32155
#define IDM_COUNT_WATERSHED 32156
#define IDM_COUNT_OTSU_DARK 32157
#define IDM_COUNT_OTSU_BRIGHT 32158
#define IDM_COUNT_RESULT 32159
#define IDM_COUNT_SPLIT 32160
#define IDM_COUNT_CUBE 32162
#define IDM_FILTER_NLM 32163
#define IDM_FILTER_BILATERAL 32164
#define IDM_LANGUAGE_AUTO 32420

// Edit > Undo and Redo: the framework's numbers (its headers may define them first).
#ifndef ID_EDIT_UNDO
#define ID_EDIT_UNDO 0xE12B
#endif
#ifndef ID_EDIT_REDO
#define ID_EDIT_REDO 0xE12C
#endif

// Keys no menu shows: the zoom steps of Ctrl+0 to Ctrl+5 and clearing the browser's thumbnail cache.
#define IDM_ZOOM_KEY_100 230
#define IDM_ZOOM_KEY_33 31411
#define IDM_ZOOM_KEY_50 31412
#define IDM_ZOOM_KEY_25 31413
#define IDM_ZOOM_KEY_20 31414
#define IDM_ZOOM_KEY_FIT 31425
#define IDM_BROWSE_CLEAR_CACHE 31258

// The folders pane's tool bar (401): back, forward, the auto-save folder, the browser.
#define ID_FOLDERS_BACK 32107
#define ID_FOLDERS_FORWARD 32108
#define ID_FOLDERS_AUTOSAVE 32109
#define ID_FOLDERS_BROWSE 32111

// The tab menus' and keys' close commands and the SER frames' tool-bar steps, which the image frame
// handles (app/views/frame/scope_frame.cpp).
#define ID_CLOSE_ALL_BUT_THIS 31097
#define ID_CLOSE_TAB 31101
#define ID_SER_NEXT 31446
#define ID_SER_PREV 31448

// The menu's tool, zoom, quick-save and live commands that the image and live windows handle under
// these names too (the image view: selection, tracking, calibration, fit zoom, quick save; the live
// window: device properties, pause, time lapse, batch record, focus stacking, grey calibration, ST4).
#define ID_TOOL_RECTSELECT 30774
#define ID_TOOL_TRACK 30775
#define ID_CAMERA_PROPERTY 30801
#define ID_AUTOCAPTURE 30844
#define ID_TOOL_SELECT 30864
#define ID_TOOL_CALIBRATE 31002
#define ID_TOOL_EDF 31078
#define ID_ZOOM_FITWIDTH 31185
#define ID_ZOOM_FITHEIGHT 31186
#define ID_ZOOM_FITWINDOW 31187
#define ID_PAUSE 31246
#define ID_TOOL_GRAY 31399
#define ID_TOOL_ST4 31402
#define ID_BATCHRECORD 31452
#define ID_QUICKSAVE 32148

// Edit > Cut, Copy, Paste and Delete (the framework's numbers), which the image view handles.
#ifndef ID_EDIT_CLEAR
#define ID_EDIT_CLEAR 0xE120
#endif
#ifndef ID_EDIT_COPY
#define ID_EDIT_COPY 0xE122
#endif
#ifndef ID_EDIT_CUT
#define ID_EDIT_CUT 0xE123
#endif
#ifndef ID_EDIT_PASTE
#define ID_EDIT_PASTE 0xE125
#endif
