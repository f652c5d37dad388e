// What the browser takes from the application: the hooks of its readers, texts and commands, the
// folder the folders pane has selected, the starter of the selection's jobs and the factory of its
// child frame. The application fills it at start-up (app/shell/startup/browse_hooks.cpp); tests fill
// it with their own.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/image/core/dib.h"

class CMDIChildWnd;
struct CRuntimeClass;
struct BatchNaming;   // batch_save_dlg.h

namespace zv::browse {
// The reader of pictures for thumbnails and the open dialog's preview: a block that passed dib_check,
// from dib_alloc (freed with dib_free), or null. Called on the worker thread.
class ThumbnailReader {
 public:
  virtual ~ThumbnailReader() = default;
  virtual PackedDib* Read(const WCHAR* path) = 0;
};
}   // namespace zv::browse

// What the application gives the module at start-up (BrowseStart).
struct BrowseHooks {
  void (*open_file)(const WCHAR* path) = nullptr;       // open an item's source in an image window
  BOOL (*format_enabled)(const WCHAR* ext) = nullptr;   // nonzero when files of the extension are listed
  void (*activated)() = nullptr;                        // the browser became the active window
  // Reads pictures for thumbnails (null: none are made); the application keeps it alive.
  zv::browse::ThumbnailReader* read_picture = nullptr;
  const WCHAR* company = L"";   // the cache folder lies in <local application data>\<company>\cache
  int astronomy = 0;            // the edition: its context menu, and SER and FITS files
  // Position of a file's extension in the codec's table (the sort by type), -1 when not there.
  int (*type_index)(const WCHAR* path) = nullptr;
  const WCHAR* (*translate)(const char* key) = nullptr;   // a translated text, or null
  void (*translate_menu)(HMENU menu) = nullptr;
  void (*translate_dialog)(HWND dialog, const char* key) = nullptr;
};

// The jobs of the browser's selection. The starter takes the list of file paths (the selected items'
// sources, or all items' when none is selected) and the owner window.
enum class BrowseJob { kStitch, kHdr, kFocusStack };
using BrowseJobStarter = void (*)(BrowseJob job, const std::vector<std::u16string>& files, HWND owner);

// Makes the browse frame's MDI child (the main frame's CreateChildFrame); null when it could not.
using ChildFrameFactory = CMDIChildWnd* (*)(CRuntimeClass* rc, UINT resource_id);

namespace zv::browse {

struct BrowseServices {
  BrowseHooks hooks;   // as BrowseStart was given them
  // Where the view asks for the folder to show (the folders pane): the folder with a trailing
  // backslash, FALSE when none (or a virtual one) is selected. Null: the folder stays as it is.
  BOOL (*selected_folder)(WCHAR path[MAX_PATH]) = nullptr;
  // Null: the job commands say that the job is not available.
  BrowseJobStarter job_starter = nullptr;
  // Null: ShowBrowseFrame makes no frame.
  ChildFrameFactory frame_factory = nullptr;
  // Where the folders pane's auto-save button goes (the settings' auto-save folder), and the folder
  // selected at start-up; both null until the application sets them.
  BOOL (*auto_save_folder)(WCHAR path[MAX_PATH]) = nullptr;
  BOOL (*start_folder)(WCHAR path[MAX_PATH]) = nullptr;
  // The folder the batch-save dialog's field starts with, and where OK stores the chosen one (the
  // application's settings); null: the field starts empty and nothing is stored.
  BOOL (*load_batch_folder)(WCHAR path[MAX_PATH]) = nullptr;
  void (*store_batch_folder)(const WCHAR* path) = nullptr;
  // The shared naming choice the batch-save dialog starts from and replaces on OK, and the file types
  // the codec writes; null: the dialog's defaults, nothing stored, "jpg" alone.
  void (*load_batch_naming)(BatchNaming* naming) = nullptr;
  void (*store_batch_naming)(const BatchNaming& naming) = nullptr;
  std::vector<std::u16string> (*batch_file_types)() = nullptr;
};
// The services in force: those the shell handed over (UseServices), else the module's own, which tests
// fill. The shell hands its object over once, before it fills it, and keeps it for the whole run.
BrowseServices& Services();
void UseServices(BrowseServices* services);

}   // namespace zv::browse
