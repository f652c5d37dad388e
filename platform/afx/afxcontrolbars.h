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
