// The image command layer: one command function per item of the image menu. Each runs its dialog (if
// any), changes the image through the image slot (the address of the view's image pointer; operations
// that change size or depth replace the block), records one undo step through the host and returns
// nonzero when the image changed. The layer reaches its host only through the hooks below; its
// settings live under HKEY_CURRENT_USER\SOFTWARE\<company>\<application>\pddll.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "app/image/geometry/geometry.h"

// ---- host hooks (null until the application sets them) ----
// Appends an undo step holding its own copy of image and the text; the caller keeps its image.
extern int (*PdHookRecordUndo)(void* view, const WCHAR* step, const PackedDib* image);
// Replaces the view's image by a fresh copy of its current undo step's image; nonzero on success.
extern int (*PdHookRevertImage)(void* view);
// Removes the view's last undo step.
extern void (*PdHookDropLastUndo)(void* view);
// Drops the view's display copy and repaints; set by the Range, Binary and Curve commands.
extern void (*PdHookRefreshView)(void* view);
// Fills the colours (0x00BBGGRR) along the view's profile line; nonzero when it has one.
extern int (*PdHookGetProfileSamples)(void* view, std::vector<uint32_t>* samples);
// Opens a copy of image in a new image window; the caller keeps its image.
extern void* (*PdHookOpenImage)(const PackedDib* image, int flags);

// The view's refresh routine that commands hand to their dialogs (the image view's RefreshDisplay).
using PdRefreshFn = void (*)(void* view);
void PdSetViewRefresh(PdRefreshFn refresh);
PdRefreshFn PdViewRefresh();

// Texts: dialogs translate themselves by template key; step texts come by key. Without a lookup, or
// for a key it does not know (null), the built-in English texts stand. Translated formats are used only
// when their conversions are those of the built-in text.
using PdDialogTranslator = void(WINAPI*)(HWND dialog, const WCHAR* key);
using PdTextLookup = const WCHAR* (*)(const char* key);
void PdSetTranslation(PdDialogTranslator translator, PdTextLookup lookup);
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
int PdIsGrayImage(PackedDib** slot);
int PdIsFilterDepth(PackedDib** slot);
int PdIsColorImage(PackedDib** slot);
HGLOBAL PdDibToGlobal(const PackedDib* image);

// ---- commands ----
int PdCmdColorQuantize(PackedDib** slot, void* view);
int PdCmdGrayScale(PackedDib** slot, void* view);
int PdCmdBrightnessContrast(PackedDib** slot, void* view);
int PdCmdColorBalance(PackedDib** slot, void* view);
int PdCmdHms(PackedDib** slot, void* view);
int PdCmdCurve(PackedDib** slot, void* view);
int PdCmdFilterColor(PackedDib** slot, void* view);
int PdCmdExtractColor(PackedDib** slot, void* view);
int PdCmdInvert(PackedDib** slot, void* view);
int PdCmdAutoLevel(PackedDib** slot, void* view);
int PdCmdAutoContrast(PackedDib** slot, void* view);
int PdCmdRotate(PackedDib** slot, void* view, int angle);
int PdCmdFlipHorizontal(PackedDib** slot, void* view);
int PdCmdFlipVertical(PackedDib** slot, void* view);
int PdCmdCrop(PackedDib** slot, const PdRect& rect, void* view);
int PdCmdScale(PackedDib** slot, void* view);
int PdCmdHistogram(PackedDib** slot);
int PdCmdGamma(PackedDib** slot, void* view);
// The filter sheet (filter_sheet.cpp): 1 after OK, else the number of steps still applied.
int PdCmdFilter(PackedDib** slot, void* view);
// The 3-D surface of a copy of the image (surface_dlg.cpp); nonzero when it ended with OK.
int PdCmdSurfacePlot(PackedDib** slot);
int PdCmdPseudoColor(PackedDib** slot, void* view);
int PdCmdRange(PackedDib** slot, void* view);
int PdCmdBinary(PackedDib** slot, void* view);
int PdCmdAutoCorrectionSetup();
int PdCmdCopyToClipboard(const PackedDib* image, HWND owner, int x, int y, int width, int height);

// ---- the line-profile window (profile_dlg.cpp): created hidden once, shown by the Line Profile
// command, bound to the active view while visible ----
int PdCreateProfileWindow();
void PdDestroyProfileWindow();
void PdDetachProfileView(void* view);
void PdRefreshProfileWindow();
void PdSetProfileView(void* view);
void PdShowProfileWindow();
int PdIsProfileWindowVisible();
