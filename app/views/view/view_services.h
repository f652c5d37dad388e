// What the image windows take from the application: the image-codec entries, the settings, the
// recent-file list, the quick-save folder and the automatic names. The application fills it at
// start-up; tests fill it with their own.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "app/common/settings/app_settings.h"
#include "app/image/files/ser.h"
#include "app/image/save/pictio_save.h"
#include "platform/pictio/pictio.h"

class CScopeView;

namespace zv::views {

// The "PrintPage" settings the application read at start-up (astronomy mode: empty templates).
struct PrintSettings {
  std::u16string header, footer;   // templates ("&p", "&P", "&f" and time codes)
  int item = 1;                    // the measurement shapes on the printed image
  int table = 1;                   // the measurement table
  int style = 0;                   // 0 own pages, 1 below the image when it fits, 2 below and continued
  LOGFONTW font{};                 // no face name: the system's message font
};

// The demosaic of the built-in SER reading: grey frames as they are, colour mosaics by their 2 x 2
// cells.
void BuiltInSerDemosaic(const char code[4], int width, int height, const void* samples, uint8_t* rows,
                        uint8_t bit_depth);

struct ViewServices {
  const PictioEntries* pictio = nullptr;                   // null: codec formats cannot be opened or saved
  decltype(&::PictIO_GetFmtInfo) get_fmt_info = nullptr;   // the format list of the file dialogs
  decltype(&::PictIO_CanSave) can_save = nullptr;
  const ProfileReader* profile = nullptr;    // null: every setting at its default
  ProfileWriter* profile_writer = nullptr;   // null: nothing is written
  bool astronomy = false;                    // FITS and SER instead of TFT
  int grid_mode = 0;                         // "Ruler"/"Grid": 0 none, 1 automatic, 2 manual
  std::function<void(const WCHAR* path)> add_recent;
  std::function<std::u16string()> quick_save_folder;   // "QuickSave" default folder, empty when none
  // The application's batch save (its dialog asks for the folder of the images without a file);
  // empty: those are saved into the quick-save folder.
  std::function<bool()> batch_save;
  AutoNameSettings auto_names;
  autoname::Counter counter;
  // A status-bar pane's text (pane id, text); the main frame sets it, null shows nothing.
  std::function<void(UINT pane, const std::u16string& text)> set_pane_text;
  // "Browse Containing Folder": selects the folder in the folders pane and shows the browser window;
  // the main frame sets it, null disables the command.
  std::function<void(const std::u16string& folder)> browse_folder;
  // The zoom of the active image window for the tool bar's zoom box (numerator, denominator); the
  // main frame sets it, null shows nothing.
  std::function<void(int numerator, int denominator)> show_zoom;
  PrintSettings print;
  // The language of the texts ("en", "pl", ...); null counts as English.
  const char* (*current_language)() = nullptr;
  // The demosaic SER views read their frames with; the program puts the camera library's in place of
  // the built-in one once that library is bound.
  SerDemosaic ser_demosaic = &BuiltInSerDemosaic;
};
// The services in force: those the shell handed over (UseServices), else the module's own, which tests
// fill. The shell hands its object over once, before it fills it, and keeps it for the whole run.
ViewServices& Services();
void UseServices(ViewServices* services);

int SettingInt(const char* section, const char* key, int def);

// The save dialog's filters for a picture: every codec format that can write it, TFT (FITS in
// astronomy mode), all supported patterns and all files; NUL-separated, ended by two NULs.
std::u16string SaveFilterList(const PackedDib* image);
// The Open dialog's filters: every readable codec format, SER and FITS or TFT, all supported, all files.
std::u16string OpenFilterList();

}   // namespace zv::views
