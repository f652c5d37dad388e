// The rulers' guide-handle icons.
#pragma once

#define IDI_RULER_GUIDE_H 215
#define IDI_RULER_GUIDE_V 216

// The rulers' context menus: microscope mode (units, angle unit, grids, settings) and astronomy mode.
#define IDR_RULER_MENU 221
#define IDR_RULER_MENU_ASTRO 461
#define ID_RULER_UNIT_FIRST 31162
#define ID_RULER_ANGLE_UNIT 32132
#define ID_GRID_NONE 31000
#define ID_GRID_AUTO 30999
#define ID_GRID_MANUAL 31001
#define ID_GRID_REMOVE_ALL 30979
#define ID_RULER_SETTINGS 30978
