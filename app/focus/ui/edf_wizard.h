// The focus-stacking wizard (method, its parameters, alignment; the sources for open images and live
// frames) and the progress dialog that runs the job on the focus-stacking worker and hands the
// result or the error to the main frame.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/focus/engine/edf.h"
#include "app/image/core/dib.h"
#include "platform/afx/afxdlgs.h"

enum EdfSource : int32_t { EdfSourceFiles = 0, EdfSourceImages = 1, EdfSourceFrames = 2 };

// The angle limit in tenths of a degree (1..100) and the alignment slider's position (1..201).
int SliderToAngle(int p);
int AngleToSlider(int a);

// An open image as the selection page lists it.
struct EdfImageEntry {
  const WCHAR* title;
  PackedDib** image;
};

namespace zv::focus {
// How the live frames the wizard or the progress dialog own are freed (tests count them).
class FrameRelease {
 public:
  virtual ~FrameRelease() = default;
  virtual void Free(PackedDib* frame) = 0;
};
// Frees a frame through release, or with dib_free when there is none.
void FreeFrame(FrameRelease* release, PackedDib* frame);
}   // namespace zv::focus

class CEdfPropertySheet;

class CEdfPage : public CPropertyPage {
 public:
  CEdfPage(UINT images_template, UINT other_template, int32_t source, CEdfPropertySheet* sheet, const char* title_key);
  BOOL OnInitDialog() override;

 protected:
  void SetButtons(DWORD buttons);
  void SetLabel(int id, const std::u16string& text);
  UINT TemplateFor(UINT images_template, UINT other_template) const;
  int32_t source;
  CEdfPropertySheet* sheet;
  const WCHAR* dialogKey = nullptr;
  CString title;
};

class CEDFSelectPage : public CEdfPage {
 public:
  explicit CEDFSelectPage(CEdfPropertySheet* sheet);
  // Pairs until one with a null image pointer.
  void AddImages(const EdfImageEntry* list);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardNext() override;
  struct Entry {
    WCHAR name[260];
    PackedDib** image;
  };
  std::vector<Entry> candidates, chosen;

 protected:
  void OnButton(UINT id);
  void OnListChange(UINT id);
  void Add(bool all);
  void UpdateButtons();
  DECLARE_MESSAGE_MAP()
};

class CEDFPage : public CEdfPage {
 public:
  explicit CEDFPage(CEdfPropertySheet* sheet);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;

 protected:
  void OnCapture();
  void OnClear();
  void Update();
  DECLARE_MESSAGE_MAP()
};

class CEdfMethodPage : public CEdfPage {
 public:
  explicit CEdfMethodPage(CEdfPropertySheet* sheet);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnKillActive() override;
};

class CEdfPydPage : public CEdfPage {
 public:
  explicit CEdfPydPage(CEdfPropertySheet* sheet);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;

 protected:
  void Show(const int32_t values[3]);
  void OnDefaults();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  int32_t shownMethod = -1;
  DECLARE_MESSAGE_MAP()
};

class CEdfPydStackPage : public CEdfPage {
 public:
  explicit CEdfPydStackPage(CEdfPropertySheet* sheet);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  int32_t values[5];

 protected:
  void Show();
  void OnDefaults();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()
};

class CEdfFmPage : public CEdfPage {
 public:
  explicit CEdfFmPage(CEdfPropertySheet* sheet);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;
  int32_t autoRef;
};

class CEdfAlignPage : public CEdfPage {
 public:
  explicit CEdfAlignPage(CEdfPropertySheet* sheet);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;
  int32_t limit;   // tenths of a degree

 protected:
  void OnRadio(UINT id);
  void Enable();
  void ShowAngle(int tenths);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()
};

class CEdfPropertySheet : public CPropertySheet {
 public:
  // grab gives a new 24-bit frame of the live window, or null (source 2 only).
  CEdfPropertySheet(LPCWSTR title, int32_t source, std::function<PackedDib*()> grab = {}, CWnd* parent = nullptr);
  ~CEdfPropertySheet() override;
  int32_t source;
  int32_t method = 0;
  EdfParams params{};
  int32_t alignment = 0;
  std::vector<PackedDib*> images;
  BITMAPINFOHEADER frameHeader{};
  std::function<PackedDib*()> grab;
  zv::focus::FrameRelease* release = nullptr;   // of the captured frames (null: dib_free)
  CEDFSelectPage selectPage;
  CEDFPage capturePage;
  CEdfMethodPage methodPage;
  CEdfPydPage pydPage;
  CEdfPydStackPage pydStackPage;
  CEdfAlignPage alignPage;
  CEdfFmPage fmPage;
  // The captured frames leave the sheet (the progress dialog takes them).
  std::vector<PackedDib*> TakeFrames();
};

class CEDFProgessDlg : public CDialog {
 public:
  // Files (source 0).
  CEDFProgessDlg(const std::vector<std::u16string>& files, int32_t method, int32_t alignment, const EdfParams* params,
                 HWND notify, CWnd* parent = nullptr);
  // Open images (source 1): not owned.
  CEDFProgessDlg(const std::vector<PackedDib*>& images, int32_t method, int32_t alignment, const EdfParams* params,
                 int32_t flag, HWND notify, CWnd* parent = nullptr);
  // Captured frames (source 2): owned from here on.
  CEDFProgessDlg(std::vector<PackedDib*>&& frames, const BITMAPINFOHEADER& header, int32_t method, int32_t alignment,
                 const EdfParams* params, HWND notify, CWnd* parent = nullptr);
  ~CEDFProgessDlg() override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void StartFusion();
  zv::focus::FrameRelease* release = nullptr;   // of the captured frames (null: dib_free)

 protected:
  LRESULT OnEdfProgress(WPARAM value, LPARAM code);
  void AllocateResult(int32_t width, int32_t height);
  void OnCancelButton() { OnCancel(); }
  int32_t source, method, alignment;
  const EdfParams* params;
  int32_t flag = 0;
  HWND notify;
  std::vector<std::u16string> paths;
  std::vector<PackedDib*> frames;
  PackedDib* result = nullptr;
  DECLARE_MESSAGE_MAP()
};

namespace zv::focus {

// The wizard over open images, then the job; the result or the error reaches notify.
void RunEdfOnOpenImages(CWnd* parent, const EdfImageEntry* list, int32_t calibrated, HWND notify);
// The wizard's method pages, then the job over files (the browser's entry).
void RunEdfOnFiles(CWnd* parent, const std::vector<std::u16string>& paths, HWND notify);
// The wizard with the capture page over a live window; complete(header) fills the frame header's
// image size and pixel size before the job starts. The frames are freed through release (null:
// dib_free).
void RunEdfOnLiveFrames(CWnd* parent, std::function<PackedDib*()> grab,
                        const std::function<void(BITMAPINFOHEADER*)>& complete, HWND notify,
                        FrameRelease* release = nullptr);

}   // namespace zv::focus
