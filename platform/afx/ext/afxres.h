// Ids of the extended layer's own resources (afxres.rc, linked into every program of the layer) and
// of the commands its menus return.
#pragma once

// the pane menu (returned by the menu, never routed)
#define AFX_IDM_PANE_FLOATING 0xE9F0
#define AFX_IDM_PANE_DOCKING 0xE9F1
#define AFX_IDM_PANE_AUTOHIDE 0xE9F2
#define AFX_IDM_PANE_HIDE 0xE9F3
#define AFX_IDM_PANE_LIST_FIRST 0xE9C0   // the frame's pane list menu: one item per pane
#define AFX_IDM_PANE_LIST_LAST 0xE9EF

// strings
#define AFX_IDS_PANE_FLOATING 0xF1C0
#define AFX_IDS_PANE_DOCKING 0xF1C1
#define AFX_IDS_PANE_AUTOHIDE 0xF1C2
#define AFX_IDS_PANE_HIDE 0xF1C3
#define AFX_IDS_WINDOWS_MANAGER 0xF1C4
// printing and print preview
#define AFX_IDS_IDLEMESSAGE 0xE001       // the status bar's text while nothing is going on
#define AFX_IDP_COMMAND_FAILURE 0xF109   // 61705 "Command failed."
#define AFX_IDP_FAILED_TO_START_PRINT 0xF10D
#define AFX_IDP_NO_PRINTER 0xF10E
#define AFX_IDS_PREVIEW_PAGEDESC 0xF116   // one page's format, a line break, two pages' format
#define AFX_IDS_ONEPAGE 0xF117
#define AFX_IDS_TWOPAGE 0xF118
#define AFX_IDS_PRINTTOFILE 0xF119
#define AFX_IDS_PRINTFILTER 0xF11A

// the Windows dialog
#define AFX_IDD_WINDOWS_DLG 0x7810
#define AFX_IDC_WINDOWS_LIST 0x7811
#define AFX_IDC_WINDOWS_ACTIVATE 0x7812
#define AFX_IDC_WINDOWS_SAVE 0x7813
#define AFX_IDC_WINDOWS_CLOSE 0x7814
#define AFX_IDC_WINDOWS_CASCADE 0x7815
#define AFX_IDC_WINDOWS_TILE_HORZ 0x7816
#define AFX_IDC_WINDOWS_TILE_VERT 0x7817
#define AFX_IDC_WINDOWS_MINIMIZE 0x7818

// the print preview's tool bar
#define AFX_IDD_PREVIEW_TOOLBAR 0x7820
#define AFX_ID_PREVIEW_CLOSE 0xE300
#define AFX_ID_PREVIEW_NUMPAGE 0xE301
#define AFX_ID_PREVIEW_NEXT 0xE302
#define AFX_ID_PREVIEW_PREV 0xE303
#define AFX_ID_PREVIEW_PRINT 0xE304
#define AFX_ID_PREVIEW_ZOOMIN 0xE305
#define AFX_ID_PREVIEW_ZOOMOUT 0xE306

// standard images: 16 x 16 glyphs in a row (close, pin, pin down, menu, left, right)
#define AFX_IDB_STD_IMAGES 0x7830
