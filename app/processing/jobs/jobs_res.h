// Templates and controls of the job dialogs (jobs.rc).
#pragma once

#define IDD_STITCHIMAGE 466
#define IDD_STITCHOPTION2 467
#define IDD_STITCHOPTION1 468
#define IDD_STITCHVIDEO 470
#define IDD_PROGRESS 1087
#define IDD_STACKING 1091
#define IDD_HDR 1129

#define IDC_JOB_PROGRESS 1062
#define IDC_JOB_DEFAULTS 1032
// Image choosers (stitching's image page and the HDR dialog).
#define IDC_CHOOSE_ADD 1302
#define IDC_CHOOSE_REMOVE 1304
#define IDC_CHOOSE_CLEAR 1305
#define IDC_CHOOSE_SELECTED 1311
#define IDC_CHOOSE_AVAILABLE 1313
#define IDC_CHOOSE_ADDALL 1331
// The video page: its frame list, Snap (as Defaults on the option pages), Reset and the count.
#define IDC_STITCH_FRAMES 1051
#define IDC_STITCH_SNAP 1032
#define IDC_STITCH_RESET 1036
#define IDC_STITCH_COUNT 1053
// Stitching options, first page.
#define IDC_STITCH_DIRECTION 1054
#define IDC_STITCH_WRAPTYPE 1055
#define IDC_STITCH_SEAMFINDER 1057
#define IDC_STITCH_EXPOSURE 1058
#define IDC_STITCH_BUNDLE 1059
// Stitching options, second page: sliders and the numbers beside them.
#define IDC_STITCH_MATCHCONF 1262
#define IDC_STITCH_CONFTHRESH 1264
#define IDC_STITCH_MATCHSTRENGTH 1266
#define IDC_STITCH_BLENDSTRENGTH 1267
#define IDC_STITCH_MATCHCONF_NUM 1053
#define IDC_STITCH_CONFTHRESH_NUM 1064
#define IDC_STITCH_MATCHSTRENGTH_NUM 1066
#define IDC_STITCH_BLENDSTRENGTH_NUM 1054
