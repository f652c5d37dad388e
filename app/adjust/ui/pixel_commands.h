// The image command layer: one command function per item of the image menu. Each is handed the host of
// the image it works on (image_command_host.h), runs its dialog (if any), changes the host's image
// (operations that change size or depth replace the block), records one undo step through the host and
// returns nonzero when the image changed. The layer reaches its host only through that interface; its
// settings live under HKEY_CURRENT_USER\SOFTWARE\<company>\<application>\pddll.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/adjust/ui/image_command_host.h"
#include "app/common/translation/translation.h"
#include "app/image/core/dib.h"
#include "app/image/geometry/geometry.h"

// Texts: dialogs translate themselves by template key; step texts come by key. Without a translation
// (null; the caller keeps it alive while set), or for a key it does not know, the built-in English
// texts stand. Translated formats are used only when their conversions are those of the built-in text.
void PdSetTranslation(const zv::Translation* translation);
void PdTranslateDialog(HWND dialog, const WCHAR* key);

// ---- module ----
int InitPdModule(const WCHAR* company, const WCHAR* application);
bool PdModuleInitialised();
// The names the module was started with (the per-user folder of its files).
const std::u16string& PdCompanyName();
const std::u16string& PdApplicationName();
void PdModuleClose();
int PdReadSetting(const WCHAR* section, const WCHAR* name, DWORD* out, DWORD def);
int PdWriteSetting(const WCHAR* section, const WCHAR* name, DWORD value);
int PdIsGrayImage(const PackedDib* image);
int PdIsFilterDepth(const PackedDib* image);
int PdIsColorImage(const PackedDib* image);
HGLOBAL PdDibToGlobal(const PackedDib* image);

// ---- commands ----
int PdCmdColorQuantize(ImageCommandHost& host);
int PdCmdGrayScale(ImageCommandHost& host);
int PdCmdBrightnessContrast(ImageCommandHost& host);
int PdCmdColorBalance(ImageCommandHost& host);
int PdCmdHms(ImageCommandHost& host);
int PdCmdCurve(ImageCommandHost& host);
int PdCmdFilterColor(ImageCommandHost& host);
int PdCmdExtractColor(ImageCommandHost& host);
int PdCmdInvert(ImageCommandHost& host);
int PdCmdAutoLevel(ImageCommandHost& host);
int PdCmdAutoContrast(ImageCommandHost& host);
int PdCmdRotate(ImageCommandHost& host, int angle);
int PdCmdFlipHorizontal(ImageCommandHost& host);
int PdCmdFlipVertical(ImageCommandHost& host);
int PdCmdCrop(ImageCommandHost& host, const PdRect& rect);
int PdCmdScale(ImageCommandHost& host);
int PdCmdHistogram(ImageCommandHost& host);
int PdCmdGamma(ImageCommandHost& host);
// The filter sheet (filter_sheet.cpp): 1 after OK, else the number of steps still applied.
int PdCmdFilter(ImageCommandHost& host);
// The 3-D surface of a copy of the image (surface_dlg.cpp); nonzero when it ended with OK.
int PdCmdSurfacePlot(ImageCommandHost& host);
int PdCmdPseudoColor(ImageCommandHost& host);
int PdCmdRange(ImageCommandHost& host);
int PdCmdBinary(ImageCommandHost& host);
int PdCmdAutoCorrectionSetup();
int PdCmdCopyToClipboard(const PackedDib* image, HWND owner, int x, int y, int width, int height);

// ---- the line-profile window (profile_dlg.cpp): created hidden once, shown by the Line Profile
// command, bound to the active view's host while visible ----
int PdCreateProfileWindow();
void PdDestroyProfileWindow();
void PdDetachProfileView(ImageCommandHost* host);
void PdRefreshProfileWindow();
void PdSetProfileView(ImageCommandHost* host);
void PdShowProfileWindow();
int PdIsProfileWindowVisible();
