// The measurement table leaving the program: an HTML page opened by the shell, and a spreadsheet
// filled through automation with a picture of the image below the table.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <string>

#include "app/layers/core/layer_set.h"

namespace zv::layers {

// The page of g_ActiveLayerSet written into a new file of the temporary folder (created exclusively,
// never an existing one) and opened with the shell. A failure shows "ids_layerdll_exporterror".
// Answers whether the page was written; path receives the file's name.
bool ExportMeasureHtml(std::u16string* path = nullptr);
// How the page is opened; by default ShellExecute "open" (tests record the path instead; null
// restores the default, the caller keeps its opener alive while set).
class ShellOpener {
 public:
  virtual ~ShellOpener() = default;
  virtual bool Open(const WCHAR* path) = 0;
};
void SetShellOpener(ShellOpener* opener);

// The current layer's shapes into a new worksheet of the spreadsheet program, the picture (a packed
// 24-bit DIB, may be null) below them. No program: "ids_noexcel"; another failure: the system's text.
// Answers the result of the automation.
HRESULT ExportMeasureExcel(CLayerSet& set, const BITMAPINFOHEADER* picture);
// Whether a failure to create the application object means the program cannot be started: not
// registered, or registered but its server gone (a stale registration, RPC_S_SERVER_UNAVAILABLE).
bool SpreadsheetCannotStart(HRESULT hr);
// Where the application object comes from; by default "Excel.Application" as a local server (null
// restores the default, the caller keeps its factory alive while set).
class AutomationFactory {
 public:
  virtual ~AutomationFactory() = default;
  virtual HRESULT Create(IDispatch** app) = 0;
};
void SetAutomationFactory(AutomationFactory* factory);

// The automation helpers (also used by the object-count export). Every get requires an object in
// the result (VT_DISPATCH, not null); anything else is a failure.
HRESULT disp_put_true(IDispatch* obj, const WCHAR* name);
HRESULT disp_get(const WCHAR* name, IDispatch* obj, IDispatch** out);
HRESULT disp_get1(const WCHAR* name, IDispatch* obj, IDispatch** out, VARIANT a);
// b goes as the property's first parameter, a as its second.
HRESULT disp_get2(const WCHAR* name, IDispatch* obj, IDispatch** out, VARIANT a, VARIANT b);
void disp_set_number_format(IDispatch* range, const WCHAR* text);
void disp_put_value(IDispatch* range, VARIANT value);

}   // namespace zv::layers
