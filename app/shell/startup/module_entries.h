// Entry points of the modules below the shell that start-up, shut-down and the main frame call,
// each declared here or brought in from the module's own header.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "platform/afx/afxstr.h"

// ---- capture-graph library: overlay markers and shut-down (vidlink.dll) ----
#include "platform/vidlink/client/vidlink_client.h"

// ---- online update client ----
// Built: app/shell/update/mxupdate.h.
#include "app/shell/update/mxupdate.h"

// ---- browser ----
// Built: app/views/browse; the application's hooks and settings are browse_hooks.cpp.
void BrowseInit();
void BrowseExit();
// The browser's texts, menus and dialogs through the translation library (part of BrowseInit).
void InstallBrowseTranslations();

// ---- measurement layers ----
// The module itself (start-up, unit file, settings) is app/layers/ui/layer_module.h.
// The application's reaction to a layer event (open_images.cpp), installed as the module's callback
// at start-up: kEventUnitTable and kEventLengthUnit go to the main frame and all its windows as
// WM_SCOPE_LAYERTOOL; kEventShapesAdded and kEventSelectionNotEmpty show the measurement pane when g_AutoMeasurePane is
// set; then the event goes to its view.
void OnLayerModuleEvent(int event, void* view);
// Number of units the module defines (the pixel and the length units).
int LayerUnitCount();

// ---- undo history ----
// Built: app/views/edit/ui/undo_hooks.h (UrCreateHistory, UrRecordImageStep, UrRestoreCurrent, UrRemoveLastStep).
#include "app/views/edit/ui/undo_hooks.h"

// ---- colour-composite dialog ----
// Built: app/adjust/ui/composite_dlg.h (DestroyColorCompositeWindow).
#include "app/adjust/ui/composite_dlg.h"

// ---- main frame ----
// The layer module's panes, unit and tool entries: app/layers/panes (layer_pane.h, layer_entry.h).
#include "app/layers/panes/layer_entry.h"
#include "app/layers/panes/layer_pane.h"
using zv::layers::AbortAllToolShapes;
using zv::layers::SetCurrentUnit;
class CFrameWnd;
class CWnd;
class CMDIChildWnd;
// The hidden service dialog "Secret Settings" (template 347, app/camera/pane/service_dialogs.h, with
// g_DeviceFilter), run by the status bar: what its OK changed reaches the camera list and the live
// camera (app/shell/frame/frame_live.cpp).
void RunDeviceFilterDialog(CWnd* owner);
#include "app/camera/pane/service_dialogs.h"

// ---- live video ----
// Whether live and playback frames can run a capture graph (LiveFramesAvailable) and the services the
// main frame hands the live windows: app/views/live/live_services.h.
#include "app/views/live/live_services.h"
// The broadcast address choice (vidlink_openbroadcat) and the Open URL dialog (template 477):
// app/shell/prefs/watermark_dlg.h.
constexpr bool kBroadcastChoiceBuilt = true;
constexpr bool kOpenUrlDialogBuilt = true;
#include "app/shell/prefs/watermark_dlg.h"

// ---- application commands ----
// TRUE when the camera pane's still capture saves straight to a file (capture mode 1); FALSE without
// a camera pane.
BOOL CameraPaneCapturesToFile();

// The preferences sheet and the about box: app/shell/prefs/prefs_sheet.h, app/shell/prefs/about_dlg.h.
#include "app/shell/prefs/about_dlg.h"
#include "app/shell/prefs/prefs_sheet.h"
