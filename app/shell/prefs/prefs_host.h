// What the preference pages and the about box ask of the application: the settings, product
// configuration and save formats start-up read, the visual style in force, the translation library,
// the recent-file list and the print font. The application object hands itself over when it is made
// (SetPrefsHost); the pages reach it through Host().
#pragma once

#include <windows.h>

#include <vector>

#include "app/common/settings/app_settings.h"
#include "app/shell/config/product_config.h"
#include "platform/i18n/i18n.h"

namespace zv::prefs {

class PrefsHost {
 public:
  virtual ~PrefsHost() = default;
  virtual AppSettings& Settings() = 0;
  virtual const ProductConfig& Product() = 0;
  virtual std::vector<SaveFormatEntry>& SaveFormats() = 0;
  // The visual style the application applied last, and a new one applied.
  virtual int UiStyleApplied() = 0;
  virtual void ApplyUiStyle(int style) = 0;
  // The translation library: a dialog by its template key, the text of a key (null: none), the
  // languages it offers (null: none).
  virtual void TranslateDialog(HWND dialog, const WCHAR* key) = 0;
  virtual const WCHAR* Text(const char* key) = 0;
  virtual const I18nLanguage* Languages() = 0;
  // The recent-file list's shown length (-1: no list) and a new length.
  virtual int RecentFileCount() = 0;
  virtual void SetMaxRecentFiles(int count) = 0;
  // The font printing uses (the page changes it in place).
  virtual LOGFONTW& PrintFont() = 0;
  // The camera pane's temperatures in Celsius (true) or Fahrenheit, as the page changed them.
  virtual void SetPaneCentigrade(bool centigrade) = 0;
};

// The host in force: the application object sets itself when it is made, before any page can open.
void SetPrefsHost(PrefsHost* host);
PrefsHost& Host();

}   // namespace zv::prefs
