// Choosing what a job works on: the stitching wizard (image page, two option pages) and the HDR
// dialog. The option pages keep their values in the "Stitch" settings.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "app/processing/jobs/job_context.h"
#include "platform/afx/afxcmn.h"
#include "platform/afx/afxdlgs.h"

// An open image as the choosers list it: its display name and the view's image pointer, read when
// needed so the chooser always sees the view's current picture.
struct ImageEntry {
  WCHAR name[260];
  PackedDib** image;
};

namespace zv::jobs {

// The entries of an array ended by a null image pointer; untitled entries are skipped and a title
// keeps only what follows its last backslash.
std::vector<ImageEntry> EntriesOf(const ImageEntry* list);

// Writes one "Stitch" value; a page's wizard buttons.
void Write(const char* name, int value);
void PostButtons(CPropertyPage* page, DWORD buttons);

// The "Stitch" settings, kept to their ranges.
struct StitchSettingsStore {
  static StitchOptions Load();
  static int Clamp(const char* value, int v);
};

// The two lists of a chooser and their buttons; with size_check every image must have the size of
// the first chosen one (HDR).
class ImageChooser {
 public:
  ImageChooser(const std::vector<ImageEntry>& entries, bool size_check) : available(entries), sizeCheck(size_check) {}
  void Init(HWND dialog);
  // Enables the buttons; true when two or more images are chosen.
  bool Update();
  void Add(bool all);
  void Remove();
  void Clear();
  std::vector<ImageEntry> available, selected;

 private:
  HWND dialog_ = nullptr;
  bool sizeCheck;
};

}   // namespace zv::jobs

class CStitchImagePage : public CPropertyPage {
 public:
  explicit CStitchImagePage(const ImageEntry* entries);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  const std::vector<ImageEntry>& Selected() const { return chooser.selected; }

 protected:
  void OnChooser(UINT id);
  void OnListChange(UINT id);
  void UpdateButtons();
  zv::jobs::ImageChooser chooser;
  DECLARE_MESSAGE_MAP()
};

class CStitchOption1Page : public CPropertyPage {
 public:
  explicit CStitchOption1Page(int first_page);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnWizardFinish() override;
  int32_t firstPage, direction, wraptype, featuretype = 0, seamfinder, exposure, bundle;

 protected:
  void Store();
  void OnDefaults();
  void Select();
  DECLARE_MESSAGE_MAP()
};

class CStitchOption2Page : public CPropertyPage {
 public:
  explicit CStitchOption2Page(CStitchOption1Page* page1);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnWizardFinish() override;
  CStitchOption1Page* page1;
  int32_t matchconf, confthresh, matchstrength, blendstrength;

 protected:
  void Store();
  void Show();
  void OnDefaults();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()
};

// What the frame collector asks of the live window whose frames it snaps: a new 24-bit frame of the
// current preview with the magnification's pixel size (null when the window cannot grab now), and
// the camera's capture size (its region while one is active; 0 x 0 while unknown).
struct StitchFrameSource {
  std::function<PackedDib*()> grab;
  std::function<SIZE()> captureSize;
};

class CStitchvideoPage;

// The frame list of the video page: each item shows its frame, as tall as the capture's shape asks
// for the list's width; Delete takes the selected frame out.
class CStitchlistBox : public CListBox {
 public:
  explicit CStitchlistBox(CStitchvideoPage* page) : page_(page) {}
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  CStitchvideoPage* page_;
};

// The page that collects frames of a live video for stitching (template 470). The frames are the
// page's until a starter moves them out; those left are freed with the page.
class CStitchvideoPage : public CPropertyPage {
 public:
  explicit CStitchvideoPage(const StitchFrameSource* video_frame);
  ~CStitchvideoPage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  // The frames, moved out: the page holds none afterwards.
  std::vector<PackedDib*> TakeFrames();
  size_t FrameCount() const { return frames.size(); }

 protected:
  friend class CStitchlistBox;
  void OnSnap();
  void OnReset();
  void OnListChange();
  LRESULT OnFrameAdded(WPARAM, LPARAM);
  void DeleteSelected();
  void UpdatePage();
  int Margin() const;
  std::vector<PackedDib*> frames;
  const StitchFrameSource* videoFrame;
  CStitchlistBox list{this};
  DECLARE_MESSAGE_MAP()
};

// The wizard over open images (entries), over the frames of a live video, or, without entries,
// the option pages alone.
class CStitchPropertySheet : public CPropertySheet {
 public:
  CStitchPropertySheet(LPCWSTR caption, const ImageEntry* entries, CWnd* parent = nullptr);
  CStitchPropertySheet(LPCWSTR caption, const StitchFrameSource& video_frame, CWnd* parent = nullptr);
  StitchOptions Options() const;
  CStitchImagePage imagePage;
  CStitchvideoPage videoPage;
  CStitchOption1Page option1;
  CStitchOption2Page option2;
  CString title;

 private:
  void AddWizardPages(std::initializer_list<CPropertyPage*> pages);
};

class CHdrDlg : public CDialog {
 public:
  explicit CHdrDlg(const ImageEntry* entries, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  const std::vector<ImageEntry>& Selected() const { return chooser.selected; }

 protected:
  void OnChooser(UINT id);
  void OnListChange(UINT id);
  void UpdateButtons();
  zv::jobs::ImageChooser chooser;
  DECLARE_MESSAGE_MAP()
};
