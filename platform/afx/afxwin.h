// The framework's umbrella header: windows, message maps and command routing, the application
// object, frames, views, dialogs with data exchange, GDI wrappers and menus (each concern in its own
// header), and the extended layer of docking frames, panes, bars and looks.
#pragma once

#include "platform/afx/afxapp.h"
#include "platform/afx/afxcontrolbars.h"
#include "platform/afx/afxdialog.h"
#include "platform/afx/afxframe.h"
#include "platform/afx/afxgdi.h"
#include "platform/afx/afxmsgmap.h"
#include "platform/afx/afxpreview.h"
#include "platform/afx/afxwnd.h"
