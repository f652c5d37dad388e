// Choosing what a job works on: the stitching wizard (image page, two option pages) and the HDR
// dialog. The option pages keep their values in the "Stitch" settings.
#pragma once

#include <vector>

#include "app/processing/jobs/job_context.h"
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

// The wizard over open images (entries) or, without entries, the option pages alone.
class CStitchPropertySheet : public CPropertySheet {
 public:
  CStitchPropertySheet(LPCWSTR caption, const ImageEntry* entries, CWnd* parent = nullptr);
  StitchOptions Options() const;
  CStitchImagePage imagePage;
  CStitchOption1Page option1;
  CStitchOption2Page option2;
  CString title;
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
