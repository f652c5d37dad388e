// The start-up and shut-down steps of zoltview.exe that exist so far: product configuration, settings,
// splash, SDK binding and the main frame, each recorded in a trace when ZV_STARTUP_TRACE names a file.
#pragma once

#include <windows.h>

#include "app/shell/config/product_config.h"
#include "app/shell/settings/app_settings.h"

namespace zv {

extern ProductConfig g_Product;   // g_AstroMode, g_AppName, g_CompanyName, ... of the configuration
extern AppSettings g_Settings;
extern LayoutMetrics g_Layout;

// Steps before the main frame. False when the process is to end (the message was shown): exit code 0.
bool StartBeforeMainFrame();
// Steps once the main frame exists and is shown.
void StartAfterMainFrame(HWND frame);
// For every message of the loop: true when it is consumed.
BOOL PreTranslateAppMessage(MSG* msg);
// Shut-down steps after the loop ends.
void ShutDown();

// Appends a step name to the trace file, when one is asked for.
void TraceStep(const char* step);

}   // namespace zv
