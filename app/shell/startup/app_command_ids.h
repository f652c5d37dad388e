// Command ids of the application object's commands (the main frame's menus offer them; the frame
// routes every command it does not handle itself to the application).
#pragma once

#include "app/views/edit/ui/ruler_res.h"
#include "resources/frame/menu_ids.h"

// Print Setup, About: the framework's own numbers.
#define ID_FILE_PRINT_SETUP 0xE106   // 57606
#define ID_APP_ABOUT 0xE140          // 57664
#define ID_PREFERENCES 31107         // "&Preferences...\tShift+P"
#define ID_RESET_LAYOUT 32151        // "Reset Window Layout"

// The length-unit menu (BuildUnitMenu): unit 0 is ID_RULER_UNIT_FIRST (31162), unit i is 31162 + i
// (up to 11), then the unit customisation and the angle unit, ID_RULER_ANGLE_UNIT: the rulers'
// commands, under their names of ruler_res.h.
#define ID_UNIT_LAST 31173
#define ID_UNIT_CUSTOMIZE 31175

// The visual styles 0..10, in the order of the style table: Windows, Windows 7, Visual Studio 2008,
// the four Office 2007 schemes (blue, black, aqua, silver), Visual Studio 2005, Office 2003,
// Office XP, Visual Studio 97. The applied style carries the check mark.
#define ID_VIEW_STYLE_FIRST 32400
#define ID_VIEW_STYLE_LAST 32410

// The language menu (BuildLanguageMenu): the system's language (IDM_LANGUAGE_AUTO), then the languages of the
// translation library in its order. The chosen one (Settings/LanguageName) carries the check mark;
// a choice takes effect at the next start.
#define ID_LANGUAGE_FIRST 32421
#define ID_LANGUAGE_LAST 32452
