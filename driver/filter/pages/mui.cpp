/*
 * Translates the driver's user interface and supplies the text helpers its pages use. The first
 * call that needs a translation runs MuiLoad, which parses the English XML resource and then the
 * one for the chosen language into the shared g_table. After that, lookups take the text as
 * written in the code or the dialog and fall back to it in most cases when no translation exists.
 * Formatting translates the format string first and fills in the arguments afterwards. A separate
 * part subclasses edit controls so that Return reaches the dialog as a message.
 */
#include "driver/filter/pages/mui.h"

// clang-format off
#define __ISAXXMLFilter_INTERFACE_DEFINED__   // Wine's msxml2.h declares it out of order for C++
#include <ole2.h>
#include <msxml2.h>
#include <shlwapi.h>
// clang-format on

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "driver/filter/page_rules/mui_table.h"
#include "platform/strmbase/strmbase.h"

namespace zv::filter {

namespace {

// {F6D90F11-9C73-11D3-B32E-00C04F990BB4}: the DOM document.
constexpr CLSID kDomDocument = {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};
constexpr IID kIXMLDOMDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// An edit keeps the pointer to its EditEnterHook under this property.
constexpr WCHAR kHookProperty[] = L"{0DC45DC8-27AD-4415-BB1B-8749A159A200}";

// MuiText hands out pointers into this table, so its entries must not change once loading is done.
MuiTable g_table;
bool g_loadAttempted = false;
bool g_localLoaded = false;

std::u16string U16(const WCHAR* s) {
  return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
}

// Takes ownership of the string and frees it; a null BSTR gives an empty result.
std::u16string FromBstr(BSTR b) {
  std::u16string s = b ? std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : std::u16string();
  SysFreeString(b);
  return s;
}

std::u16string AttributeText(IXMLDOMNamedNodeMap* attributes, const WCHAR* name) {
  std::u16string text;
  BSTR bname = SysAllocString(name);
  IXMLDOMNode* node = nullptr;
  // Compared with S_OK because a missing attribute returns S_FALSE, which SUCCEEDED would accept.
  if (bname && attributes->getNamedItem(bname, &node) == S_OK && node) {
    BSTR value = nullptr;
    if (SUCCEEDED(node->get_text(&value))) text = FromBstr(value);
    node->Release();
  }
  SysFreeString(bname);
  return text;
}

// Loads the document from the resource bytes: through a memory stream, so that the parser reads the
// encoding from the bytes.
bool LoadDocument(IXMLDOMDocument2* doc, const BYTE* data, DWORD size) {
  IStream* stream = SHCreateMemStream(data, size);
  if (!stream) return false;
  VARIANT source;
  VariantInit(&source);
  V_VT(&source) = VT_UNKNOWN;
  // The variant borrows the stream without a reference of its own, so the single Release below is
  // enough and VariantClear must not be called.
  V_UNKNOWN(&source) = stream;
  VARIANT_BOOL ok = VARIANT_FALSE;
  HRESULT hr = doc->load(source, &ok);
  stream->Release();
  // A document that does not parse returns S_FALSE, so both the result and the flag are tested.
  return hr == S_OK && ok == VARIANT_TRUE;
}

// Needs COM to be initialised on the calling thread. Returns true once the entries under the mui
// element could be listed, even if there were none.
bool ParseTable(const BYTE* data, DWORD size, bool english) {
  IXMLDOMDocument2* doc = nullptr;
  if (FAILED(CoCreateInstance(kDomDocument, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument2,
                              reinterpret_cast<void**>(&doc))) ||
      !doc)
    return false;
  // With asynchronous loading, load could return before the tree is complete.
  doc->put_async(VARIANT_FALSE);
  doc->put_validateOnParse(VARIANT_FALSE);
  doc->put_resolveExternals(VARIANT_FALSE);
  bool parsed = false;
  if (LoadDocument(doc, data, size)) {
    BSTR query = SysAllocString(L"//mui");
    IXMLDOMNode* root = nullptr;
    if (query && doc->selectSingleNode(query, &root) == S_OK && root) {
      IXMLDOMNodeList* children = nullptr;
      LONG count = 0;
      if (SUCCEEDED(root->get_childNodes(&children)) && children && SUCCEEDED(children->get_length(&count))) {
        for (LONG i = 0; i < count; ++i) {
          IXMLDOMNode* child = nullptr;
          if (children->get_item(i, &child) != S_OK || !child) continue;
          IXMLDOMNamedNodeMap* attributes = nullptr;
          if (child->get_attributes(&attributes) == S_OK && attributes) {   // comments have none
            const std::u16string id = AttributeText(attributes, L"id");
            if (!id.empty()) {
              const std::u16string val = UnescapeMuiValue(AttributeText(attributes, L"val"));
              if (english)
                g_table.AddEnglish(id, val);
              else
                g_table.SetLocal(id, val);
            }
            attributes->Release();
          }
          child->Release();
        }
        parsed = true;
      }
      if (children) children->Release();
      root->Release();
    }
    SysFreeString(query);
  }
  doc->Release();
  return parsed;
}

// The bytes of a "MUI" resource of the driver, or null when it is missing or empty.
const BYTE* MuiResource(const WCHAR* name, DWORD* size) {
  HRSRC res = FindResourceW(g_hInst, name, L"MUI");
  if (!res) return nullptr;
  *size = SizeofResource(g_hInst, res);
  // An empty resource counts as missing. Resource memory belongs to the module, so there is
  // nothing to free.
  HGLOBAL loaded = *size ? LoadResource(g_hInst, res) : nullptr;
  return loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
}

std::string Utf8(const std::u16string& s) {
  // A zero length is an error for WideCharToMultiByte, so empty text is handled first. The first
  // call below measures and the second converts.
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, W(s), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, W(s), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string FromUtf8(const char* s, size_t length) {
  if (!length) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s, static_cast<int>(length), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, static_cast<int>(length), reinterpret_cast<WCHAR*>(out.data()), n);
  return out;
}

}   // namespace

// Runs once per process, and the language of the first call holds for all later ones. The flag is
// set before the work, so a failed load is not tried again.
void MuiLoad(LANGID lang) {
  if (g_loadAttempted) return;
  g_loadAttempted = true;
  if (lang == 0) lang = GetUserDefaultUILanguage();
  DWORD size = 0;
  if (const BYTE* english = MuiResource(L"EN", &size)) ParseTable(english, size, true);
  // Without a resource name for the language, g_localLoaded stays false and the dialogs keep their
  // own text.
  const char* name = MuiResourceName(lang);
  if (!name) return;
  WCHAR wname[8] = {};
  // Copies at most 7 characters; the zeroed eighth always ends the string.
  for (int i = 0; name[i] && i < 7; ++i) wname[i] = static_cast<WCHAR>(name[i]);
  const BYTE* local = MuiResource(wname, &size);
  g_localLoaded = local && ParseTable(local, size, false);
}

bool MuiLocalLoaded() {
  return g_localLoaded;
}

// The result is either the caller's own pointer or one into g_table, so it must not be freed.
const WCHAR* MuiText(LANGID lang, const WCHAR* text) {
  MuiLoad(lang);
  if (!text) return text;
  const std::u16string* local = g_table.Local(U16(text));
  return local ? W(*local) : text;
}

// Differs from MuiText when a local table is loaded: text without a translation gives null here
// instead of the original, so callers must expect it.
const WCHAR* MuiTitleText(LANGID lang, const WCHAR* text) {
  MuiLoad(lang);
  if (!g_localLoaded) return text;
  const std::u16string* local = text ? g_table.Local(U16(text)) : nullptr;
  return local ? W(*local) : nullptr;
}

std::u16string WindowText(HWND hwnd, int limit) {
  // One extra unit for the terminator; longer window text is cut to limit.
  std::vector<WCHAR> buffer(static_cast<size_t>(limit) + 1, 0);
  int n = GetWindowTextW(hwnd, buffer.data(), limit + 1);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(n > 0 ? n : 0));
}

void MuiTranslateWindowText(HWND hwnd) {
  const std::u16string text = WindowText(hwnd);
  if (text.empty()) return;
  if (const std::u16string* local = g_table.Local(text)) SetWindowTextW(hwnd, W(*local));
}

BOOL CALLBACK MuiTranslateChildProc(HWND hwnd, LPARAM) {
  MuiTranslateWindowText(hwnd);
  // TRUE keeps the enumeration going through the remaining children.
  return TRUE;
}

void MuiTranslateDialog(LANGID lang, HWND dialog, bool caption) {
  MuiLoad(lang);
  if (!g_localLoaded || !dialog) return;
  if (caption) MuiTranslateWindowText(dialog);
  EnumChildWindows(dialog, MuiTranslateChildProc, 0);
}

// The translated format is used with the caller's arguments, so a translation must keep the same
// conversions in the same order. Formatting runs in UTF-8, so a %s argument must be a UTF-8 char
// string.
std::u16string MuiFormatV(LANGID lang, const WCHAR* format, va_list args, size_t limit) {
  const std::string f = Utf8(U16(MuiText(lang, format)));
  std::vector<char> out(limit * 3 + 1, '\0');   // UTF-8 holds a UTF-16 unit in at most 3 bytes
  int n = vsnprintf(out.data(), out.size(), f.c_str(), args);
  if (n < 0) return {};
  // vsnprintf returns the length the full text would have had, which can exceed the buffer. With
  // limit 100 the buffer has 301 bytes, so at most 300 are converted, and the result is then cut
  // to 100 units.
  std::u16string text = FromUtf8(out.data(), std::min(static_cast<size_t>(n), out.size() - 1));
  if (text.size() > limit) text.resize(limit);
  return text;
}

std::u16string MuiFormat(LANGID lang, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = MuiFormatV(lang, format, args);
  va_end(args);
  return text;
}

int MuiMessageBox(LANGID lang, HWND owner, const WCHAR* format, const WCHAR* caption, UINT type, ...) {
  va_list args;
  va_start(args, type);
  const std::u16string text = MuiFormatV(lang, format, args);
  va_end(args);
  return MessageBoxW(owner, W(text), MuiText(lang, caption), type);
}

void EditEnterHook::Attach(HWND dialogWindow, HWND edit) {
  dialog = dialogWindow;
  if (!edit) return;
  // The edit stores this address, so the hook must not move or be destroyed before the edit. The
  // property goes in before the procedure that reads it.
  SetPropW(edit, kHookProperty, this);
  oldProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditEnterHookProc)));
}

LRESULT CALLBACK EditEnterHookProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* hook = static_cast<EditEnterHook*>(GetPropW(hwnd, kHookProperty));
  if (!hook || !hook->oldProc) return 0;
  if (msg == WM_KEYDOWN && wp == VK_RETURN) {
    // Sent rather than posted, so the dialog has dealt with the value before the key press
    // returns.
    SendMessageW(hook->dialog, hook->message, 0, 0);
    return 0;
  }
  if (msg == WM_CHAR && wp == '\r') return 0;   // no beep for the key the dialog already got
  LRESULT result = CallWindowProcW(hook->oldProc, hwnd, msg, wp, lp);
  // Asks the dialog manager to leave all keys to the edit; otherwise Return would press the
  // default button and never arrive here.
  if (msg == WM_GETDLGCODE) result |= DLGC_WANTALLKEYS;
  // The last message a window receives, so the property is no longer needed once the old procedure
  // has run.
  if (msg == WM_NCDESTROY) {
    RemovePropW(hwnd, kHookProperty);
  }
  return result;
}

}   // namespace zv::filter
