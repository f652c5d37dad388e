// The camera pane's group caption icons: compiled with every icon of the program in
// resources/zoltview.rc, so the pane's ids and the program's resources take them from here.
#pragma once

#define IDI_GROUP_RESOLUTION 453
#define IDI_GROUP_EXPOSURE 439
#define IDI_GROUP_WHITE 438
#define IDI_GROUP_COLOR_ADJUST 435
#define IDI_GROUP_POWER 450
#define IDI_GROUP_SPEED 451
#define IDI_GROUP_COLOR 403
#define IDI_GROUP_FLIP 211
#define IDI_GROUP_SAMPLING 432
#define IDI_GROUP_BITDEPTH 494
#define IDI_GROUP_ROI 108
#define IDI_GROUP_HISTOGRAM 436
#define IDI_GROUP_DFC 497
#define IDI_GROUP_COOL 199
#define IDI_GROUP_MISC 478
#define IDI_GROUP_PGT 472
#define IDI_GROUP_FORMAT 498
