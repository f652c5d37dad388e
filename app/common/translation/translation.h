// The program's translation as the window modules use it: a dialog by its template key, the text of a
// key, a menu as a whole or by key, and the current language. The shell makes one over the
// translation library and hands it to each module that shows texts of its own; a module without one,
// and every call a translation does not answer, keeps the English templates and texts.
#pragma once

#include <windows.h>

namespace zv {

class Translation {
 public:
  virtual ~Translation() = default;
  // Translates a dialog by its template key (the translation library's i18n_dialog).
  virtual void TranslateDialog(HWND /*dialog*/, const WCHAR* /*key*/) const {}
  // The translated text of a key, null when there is none.
  virtual const WCHAR* Text(const char* /*key*/) const { return nullptr; }
  // Translates every item of a menu bar (i18n_menu).
  virtual void TranslateMenuBar(HMENU /*menu*/) const {}
  // Translates a pop-up menu by its key.
  virtual void TranslatePopup(HMENU /*popup*/, const WCHAR* /*key*/) const {}
  // The current language's code ("en" unless told).
  virtual const WCHAR* Language() const { return L"en"; }
};

}   // namespace zv
