// The extended layer's umbrella: docking frames and their panes, the workspace-keeping application,
// bars, tab strips, looks and themed controls. afxwin.h includes it last, so each header here
// includes the core headers it needs (afxdialog.h, afxcmn.h, afxdlgs.h) rather than afxwin.h.
#pragma once

#include "platform/afx/ext/appex.h"
#include "platform/afx/ext/dockablepane.h"
#include "platform/afx/ext/dockingmanager.h"
#include "platform/afx/ext/frameex.h"
#include "platform/afx/ext/pane.h"
#include "platform/afx/ext/paneframewnd.h"
#include "platform/afx/ext/tabbedpane.h"
#include "platform/afx/ext/tabctrl.h"

// the drawing seam, the looks, the bars and the themed controls
#include "platform/afx/ext/afxbutton.h"
#include "platform/afx/ext/afxcolorbutton.h"
#include "platform/afx/ext/afxglobals.h"
#include "platform/afx/ext/afxlistctrl.h"
#include "platform/afx/ext/afxmenubar.h"
#include "platform/afx/ext/afxmenuimages.h"
#include "platform/afx/ext/afxpopupmenu.h"
#include "platform/afx/ext/afxpropertysheet.h"
#include "platform/afx/ext/afxstatusbar.h"
#include "platform/afx/ext/afxtoolbar.h"
#include "platform/afx/ext/afxtoolbarbutton.h"
#include "platform/afx/ext/afxtoolbarimages.h"
#include "platform/afx/ext/afxvisualmanager.h"
#include "platform/afx/ext/afxvisualmanageroffice2003.h"
#include "platform/afx/ext/afxvisualmanageroffice2007.h"
#include "platform/afx/ext/afxvisualmanagerofficexp.h"
#include "platform/afx/ext/afxvisualmanagervs2005.h"
#include "platform/afx/ext/afxvisualmanagervs2008.h"
#include "platform/afx/ext/afxvisualmanagerwindows.h"
#include "platform/afx/ext/afxvisualmanagerwindows7.h"
