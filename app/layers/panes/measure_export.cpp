/*
 * Writes the active set's measurements to an HTML file that the shell opens, or pushes the current
 * layer's shapes cell by cell into a spreadsheet driven through IDispatch. The HTML route builds
 * the page text first, claims a fresh temporary file, and opens it only once it is fully written.
 * The spreadsheet route walks from the application object down to a sheet, fills titles and rows,
 * places an optional picture below them and shows the program last. Automation calls go through
 * Invoke, which looks members up by name. Two global pointers can replace the opener and the
 * application's source.
 */
#include "app/layers/panes/measure_export.h"

#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/panes/measure_html.h"
#include "platform/afx/afxwin.h"

namespace zv::layers {

namespace {

bool ShellOpen(const WCHAR* path) {
  return reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}
ShellOpener* g_opener = nullptr;

// The calling thread must have COM initialised. The result stays null unless the final
// QueryInterface succeeds, and then the caller owns one reference.
HRESULT CreateExcel(IDispatch** app) {
  *app = nullptr;
  CLSID clsid;
  HRESULT hr = ::CLSIDFromProgID(L"Excel.Application", &clsid);
  if (FAILED(hr)) return hr;
  IUnknown* unknown = nullptr;
  hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  if (FAILED(hr)) return hr;
  hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(app));
  unknown->Release();
  return hr;
}
AutomationFactory* g_factory = nullptr;

std::u16string GuidText() {
  GUID g;
  WCHAR text[64] = {};
  if (FAILED(::CoCreateGuid(&g)) || !::StringFromGUID2(g, text, 64)) return {};
  return reinterpret_cast<const char16_t*>(text);
}

std::u16string TempFolder() {
  WCHAR dir[MAX_PATH + 1] = {};
  DWORD n = ::GetTempPathW(MAX_PATH + 1, dir);
  // GetTempPathW answers 0 on failure and the needed size when the buffer is too small, so both
  // become an empty folder name. A good path ends in a backslash, which is why callers append the
  // file name directly.
  if (n == 0 || n > MAX_PATH) return {};
  return reinterpret_cast<const char16_t*>(dir);
}

const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// Calls the named member: a property get or put, or a method, with the arguments in the order the
// member declares them.
HRESULT Invoke(IDispatch* obj, const WCHAR* name, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
  if (!obj) return E_POINTER;
  DISPID id = 0;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = obj->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());   // the last argument comes first
  DISPPARAMS params{};
  params.cArgs = static_cast<UINT>(reversed.size());
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  DISPID put = DISPID_PROPERTYPUT;
  // A property put must pass its new value as a named argument with the id DISPID_PROPERTYPUT. The
  // variants travel as shallow copies, so the caller still owns the strings in them.
  if (flags & DISPATCH_PROPERTYPUT) params.cNamedArgs = 1, params.rgdispidNamedArgs = &put;
  // The early returns above leave the result untouched, so a caller with an uninitialised VARIANT
  // may read or clear it only after success.
  if (result) ::VariantInit(result);
  return obj->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

// A call whose result must be an object: VT_DISPATCH and not null, else a failure.
HRESULT InvokeObject(IDispatch* obj, const WCHAR* name, WORD flags, std::vector<VARIANT> args, IDispatch** out) {
  *out = nullptr;
  VARIANT r;
  HRESULT hr = Invoke(obj, name, flags, std::move(args), &r);
  if (FAILED(hr)) return hr;
  // A successful call can still answer a number, a string or a null object. Turning that into a
  // failure lets later steps use the object without a null check.
  if (V_VT(&r) != VT_DISPATCH || !V_DISPATCH(&r)) {
    ::VariantClear(&r);
    return DISP_E_TYPEMISMATCH;
  }
  *out = V_DISPATCH(&r);   // the reference of the result passes to the caller
  return S_OK;
}

VARIANT I2(short v) {
  VARIANT x;
  ::VariantInit(&x);
  V_VT(&x) = VT_I2, V_I2(&x) = v;
  return x;
}
VARIANT I4(int v) {
  VARIANT x;
  ::VariantInit(&x);
  V_VT(&x) = VT_I4, V_I4(&x) = v;
  return x;
}
VARIANT R4(float v) {
  VARIANT x;
  ::VariantInit(&x);
  V_VT(&x) = VT_R4, V_R4(&x) = v;
  return x;
}

// A BSTR variant owned by the holder.
struct Bstr {
  // Copying v into an argument list copies only the string pointer, so the holder must outlive the
  // call and the copies must not be cleared.
  VARIANT v;
  explicit Bstr(const std::u16string& s) {
    ::VariantInit(&v);
    V_VT(&v) = VT_BSTR, V_BSTR(&v) = ::SysAllocStringLen(W(s), static_cast<UINT>(s.size()));
  }
  ~Bstr() { ::VariantClear(&v); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
};

void Release(IDispatch*& p) {
  if (p) p->Release();
  p = nullptr;
}

// sheet.Range(cell, cell)
HRESULT CellRange(IDispatch* sheet, const std::u16string& cell, IDispatch** range) {
  Bstr name(cell);
  return disp_get2(L"Range", sheet, range, name.v, name.v);
}

std::u16string CellName(char letter, unsigned row) {
  return Ascii(std::string(1, letter) + std::to_string(row));
}

// The picture as a BMP file in the temporary folder and placed on the sheet; the file is deleted.
void AddPicture(IDispatch* shapes, const BITMAPINFOHEADER* dib, float top) {
  if (!shapes || !dib || dib->biSize < sizeof(BITMAPINFOHEADER) || dib->biWidth <= 0 || dib->biHeight == 0) return;
  std::u16string folder = TempFolder(), guid = GuidText();
  if (folder.empty() || guid.empty()) return;
  std::u16string path = folder + guid + u".bmp";
  HANDLE f = ::CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  BITMAPINFOHEADER header = *dib;
  header.biXPelsPerMeter = header.biYPelsPerMeter = 0;
  LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  // Rows of a DIB are padded to 4 bytes: 101 pixels of 24 bits are 2424 bits, (2424 + 31) / 32
  // gives 76, and 76 * 4 makes 304 bytes.
  DWORD row = ((static_cast<DWORD>(header.biBitCount) * static_cast<DWORD>(header.biWidth) + 31) / 32) * 4;
  DWORD pixels = row * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = static_cast<DWORD>(sizeof file + dib->biSize);
  file.bfSize = file.bfOffBits + pixels;
  DWORD wrote = 0;
  bool ok = ::WriteFile(f, &file, sizeof file, &wrote, nullptr) && wrote == sizeof file;
  ok = ok && ::WriteFile(f, &header, sizeof header, &wrote, nullptr) && wrote == sizeof header;
  const BYTE* rest = reinterpret_cast<const BYTE*>(dib) + sizeof header;
  // One write covers the remainder of a longer header, if there is one, and the pixels, which must
  // follow the header directly in memory.
  DWORD rest_size = dib->biSize - static_cast<DWORD>(sizeof header) + pixels;
  ok = ok && ::WriteFile(f, rest, rest_size, &wrote, nullptr) && wrote == rest_size;
  ::CloseHandle(f);
  if (ok) {
    Bstr file_name(path);
    IDispatch* picture = nullptr;
    // A pixel counts as two thirds of a point: 600 by 300 pixels become 400 by 200.
    float w = static_cast<float>(header.biWidth) * 2 / 3, h = static_cast<float>(height) * 2 / 3;
    // After the file name come link to file (0) and save with document (-1). The image must be
    // embedded like this because its file is deleted right afterwards.
    if (SUCCEEDED(InvokeObject(shapes, L"AddPicture", DISPATCH_METHOD,
                               {file_name.v, I4(0), I4(-1), R4(0), R4(top), R4(w), R4(h)}, &picture)))
      disp_put_true(picture, L"LockAspectRatio");
    Release(picture);
  }
  ::DeleteFileW(W(path));
}

void ShowFailure(HRESULT hr) {
  if (SpreadsheetCannotStart(hr)) {
    ShowLayerWarning("ids_noexcel");   // no spreadsheet program: a warning, not an error
    return;
  }
  WCHAR* text = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text),
                   0, nullptr);
  WCHAR fallback[32];
  wsprintfW(fallback, L"0x%08X", static_cast<unsigned>(hr));
  AfxMessageBox(text ? text : fallback, MB_OK | MB_ICONINFORMATION);
  if (text) ::LocalFree(text);
}

}   // namespace

bool SpreadsheetCannotStart(HRESULT hr) {
  return hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG || hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||
         hr == CO_E_SERVER_EXEC_FAILURE || hr == CO_E_APPNOTFOUND;
}

void SetShellOpener(ShellOpener* opener) {
  g_opener = opener;
}

void SetAutomationFactory(AutomationFactory* factory) {
  g_factory = factory;
}

bool ExportMeasureHtml(std::u16string* path_out) {
  CLayerSet* set = ActiveLayerSet();
  if (!set) return false;
  std::string page = MeasureHtml(*set);
  std::u16string folder = TempFolder();
  HANDLE f = INVALID_HANDLE_VALUE;
  std::u16string path;
  // A new GUID is tried only after a name collision, at most 16 times; another error, such as
  // denied access, would come back with the next name too and ends the loop.
  for (int attempt = 0; !folder.empty() && attempt < 16 && f == INVALID_HANDLE_VALUE; ++attempt) {
    std::u16string guid = GuidText();
    if (guid.empty()) break;
    path = folder + u"measure" + guid + u".html";
    // a new file only: an existing one (or one another process placed there) is never written
    f = ::CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (f == INVALID_HANDLE_VALUE) {
    ShowLayerMessage("ids_layerdll_exporterror");
    return false;
  }
  DWORD wrote = 0;
  bool ok = ::WriteFile(f, page.data(), static_cast<DWORD>(page.size()), &wrote, nullptr) && wrote == page.size();
  // CloseHandle stands first in the condition so that the file is closed even after a failed
  // write; it must be closed before it can be deleted below.
  ok = ::CloseHandle(f) && ok;
  if (!ok) {
    ::DeleteFileW(W(path));
    ShowLayerMessage("ids_layerdll_exporterror");
    return false;
  }
  if (path_out) *path_out = path;
  if (g_opener)
    g_opener->Open(W(path));
  else
    ShellOpen(W(path));
  return true;
}

HRESULT ExportMeasureExcel(CLayerSet& set, const BITMAPINFOHEADER* picture) {
  CLayer* layer = set.current_;
  // S_FALSE passes SUCCEEDED, so a caller must compare with S_OK to learn whether a sheet was
  // made.
  if (!layer || layer->shapes_.empty()) return S_FALSE;
  IDispatch *app = nullptr, *books = nullptr, *book = nullptr, *sheets = nullptr, *sheet = nullptr, *shapes = nullptr;
  HRESULT hr = g_factory ? g_factory->Create(&app) : CreateExcel(&app);
  if (FAILED(hr) || !app) {
    // A factory may report success and still deliver no object; E_NOINTERFACE makes that a failure
    // for the caller as well.
    if (app) Release(app);
    if (SUCCEEDED(hr)) hr = E_NOINTERFACE;
    ShowFailure(hr);
    return hr;
  }
  // Each step runs only if the one before succeeded, so the first failing code survives in hr
  // until the cleanup.
  hr = disp_get(L"Workbooks", app, &books);
  if (SUCCEEDED(hr)) hr = InvokeObject(books, L"Add", DISPATCH_METHOD, {I2(1)}, &book);
  if (SUCCEEDED(hr)) hr = disp_get(L"Worksheets", book, &sheets);
  if (SUCCEEDED(hr)) hr = disp_get1(L"Item", sheets, &sheet, I2(1));
  if (SUCCEEDED(hr) && picture) hr = disp_get(L"Shapes", sheet, &shapes);
  if (SUCCEEDED(hr)) {
    const LayerSettings& st = LayerState().settings;
    char letter = 'A';
    // Position 0 is passed over, and the letter advances only for columns that are shown: with
    // position 2 hidden, position 1 goes to A and position 3 to B. The value loop below must apply
    // the same tests.
    for (int pos = 1; pos < 12; ++pos) {
      const MeasureColumn& c = st.columns[pos];
      if (!c.visible || c.kind < 0 || c.kind >= 12) continue;
      IDispatch* range = nullptr;
      if (SUCCEEDED(CellRange(sheet, CellName(letter, 1), &range))) {
        Bstr title(ColumnTitleWithUnit(set, c.kind));
        disp_put_value(range, title.v);
      }
      Release(range);
      ++letter;
    }
    for (size_t j = 0; j < layer->shapes_.size(); ++j) {
      if (!layer->shapes_[j]) continue;
      std::u16string cells[12];
      GetMeasureCells(*layer->shapes_[j], static_cast<int32_t>(j), cells);
      letter = 'A';
      for (int pos = 1; pos < 12; ++pos) {
        const MeasureColumn& c = st.columns[pos];
        if (!c.visible || c.kind < 0 || c.kind >= 12) continue;
        // The letter advances before the test for empty text, so a blank cell still keeps its
        // column.
        char here = letter++;
        if (c.kind == 0 || cells[c.kind].empty()) continue;
        IDispatch* range = nullptr;
        // Row 1 holds the titles, so the shape at index 0 goes to row 2.
        if (SUCCEEDED(CellRange(sheet, CellName(here, static_cast<unsigned>(j + 2)), &range))) {
          // The text format has to be set before the value, or the spreadsheet would turn a text
          // such as 007 into the number 7.
          if (c.kind == 1) disp_set_number_format(range, L"@");
          Bstr value(cells[c.kind]);
          disp_put_value(range, value.v);
        }
        Release(range);
      }
    }
    float top = 0;
    IDispatch* a1 = nullptr;
    if (SUCCEEDED(CellRange(sheet, u"A1", &a1))) {
      VARIANT h;
      // The picture starts one blank row below the table: 3 shapes and rows of 15 points end at
      // 60, and (3 + 2) * 15 gives 75. If the height can't be read, top stays 0.
      if (SUCCEEDED(Invoke(a1, L"Height", DISPATCH_PROPERTYGET, {}, &h))) {
        VARIANT f;
        ::VariantInit(&f);
        if (SUCCEEDED(::VariantChangeType(&f, &h, 0, VT_R4)))
          top = static_cast<float>(layer->shapes_.size() + 2) * V_R4(&f);
        ::VariantClear(&h);
      }
    }
    Release(a1);
    if (picture && shapes) AddPicture(shapes, picture, top);
    // The program is shown only when the sheet is filled. UserControl then hands it to the user,
    // so that it stays open after the references here are released.
    hr = disp_put_true(app, L"Visible");
    if (SUCCEEDED(hr)) hr = disp_put_true(app, L"UserControl");
  }
  Release(shapes), Release(sheet), Release(sheets), Release(book), Release(books);
  // After a failure the program may be running without a window, so it is told to quit while app
  // is still valid.
  if (FAILED(hr)) Invoke(app, L"Quit", DISPATCH_METHOD, {}, nullptr);
  Release(app);
  if (FAILED(hr)) ShowFailure(hr);
  return hr;
}

HRESULT disp_put_true(IDispatch* obj, const WCHAR* name) {
  VARIANT v;
  ::VariantInit(&v);
  V_VT(&v) = VT_BOOL, V_BOOL(&v) = VARIANT_TRUE;
  return Invoke(obj, name, DISPATCH_PROPERTYPUT, {v}, nullptr);
}

HRESULT disp_get(const WCHAR* name, IDispatch* obj, IDispatch** out) {
  return InvokeObject(obj, name, DISPATCH_PROPERTYGET, {}, out);
}

HRESULT disp_get1(const WCHAR* name, IDispatch* obj, IDispatch** out, VARIANT a) {
  return InvokeObject(obj, name, DISPATCH_PROPERTYGET, {a}, out);
}

HRESULT disp_get2(const WCHAR* name, IDispatch* obj, IDispatch** out, VARIANT a, VARIANT b) {
  return InvokeObject(obj, name, DISPATCH_PROPERTYGET, {b, a}, out);
}

void disp_set_number_format(IDispatch* range, const WCHAR* text) {
  Bstr format(reinterpret_cast<const char16_t*>(text));
  Invoke(range, L"NumberFormat", DISPATCH_PROPERTYPUT, {format.v}, nullptr);
}

void disp_put_value(IDispatch* range, VARIANT value) {
  Invoke(range, L"Value", DISPATCH_PROPERTYPUT, {value}, nullptr);
}

}   // namespace zv::layers
