// Entry points of modules that start-up and shut-down call and that are not built yet, each in its
// least form: the declared name and arguments, and only what these callers rely on. Each module
// replaces its entry here when it arrives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/image/core/dib.h"

// ---- capture-graph library: overlay markers and shut-down (vidlink.dll) ----
#include "platform/vidlink/client/vidlink_client.h"

// ---- online update client ----
// Keeps copies of the application name and version text that the check reads.
void mxupdate_init(const WCHAR* application, const WCHAR* version);
// Starts the update check on the description at url. A missing url or one beginning with "0" switches
// the client off; the check itself (download, digest and signature checks) is not built yet, so no
// network access is made.
void mxupdate_update(const char* url);
// Frees the client's copy of the application name (shut-down).
void mxupdate_free();
// Whether mxupdate_update would start a check for this url.
bool mxupdate_wanted(const char* url);

// ---- browser ----
void BrowseInit();
void BrowseExit();

// ---- measurement layers ----
// The module itself (start-up, unit file, settings) is app/layers/ui/layer_module.h.
// The module's notification callback slot: (event code, view).
extern void (*LayerNotifyProc)(int event, void* view);
// The application's reaction to a layer event: codes 10 and 15 show the measurement pane when
// g_AutoMeasurePane is set.
void OnLayerModuleEvent(int event, void* view);
// Number of units the module defines (the pixel and the length units).
int LayerUnitCount();

// ---- image-command module ----
extern void* (*PdHookOpenImage)(const PackedDib* image, int flags);
extern int (*PdHookRecordUndo)(void* view, const WCHAR* step, const PackedDib* image);
extern int (*PdHookRevertImage)(void* view);
extern void (*PdHookDropLastUndo)(void* view);
// Opens the module's key "pddll" under HKEY_CURRENT_USER\SOFTWARE\<company>\<application>.
void InitPdModule(const WCHAR* company, const WCHAR* application);
bool PdModuleInitialised();
void PdModuleClose();

// ---- application services of the image windows (no image windows exist yet) ----
void* OpenDibAsNewImage(const PackedDib* image, int flags);
// ---- undo history ----
void UrCreateHistory();
int UrRecordImageStep(void* view, const WCHAR* step, const PackedDib* image);
int UrRestoreCurrent(void* view);
void UrRemoveLastStep(void* view);

// ---- colour-composite dialog ----
// Destroys the process-wide dialog's window when it has one.
void DestroyColorCompositeWindow();
