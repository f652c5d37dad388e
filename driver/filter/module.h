// Module-wide state of brenorcam.ax: its handle and the count of live objects and server locks.
#pragma once

#include <windows.h>

namespace brenorcam {

extern HINSTANCE g_module;
extern const CLSID CLSID_Brenorcam;
extern const WCHAR kFilterName[];

void ObjectCreated();
void ObjectDestroyed();
void LockServer(bool lock);
bool CanUnload();

// Creates the source filter and returns its IUnknown with one reference, or null.
IUnknown* CreateSourceFilter(HRESULT* result);

}   // namespace brenorcam
