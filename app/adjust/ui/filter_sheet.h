// The Filter command's sheet: four pages (enhance, edge, morphology, user kernels) over the view's
// image. Each Apply, and OK, runs the filter of the page on top once on the image in place, records
// one undo step and refreshes the view; the sheet's Undo takes back the steps of this run one by one.
// The values the pages show live in the sheet while it runs (what a page shows is what its preview
// and Apply use) and are stored in the module's settings for the next run.
#pragma once

#include <string>
#include <vector>

#include "app/adjust/core/filter_rules.h"
#include "app/adjust/ui/pixel_commands.h"
#include "platform/afx/afxwin.h"

class CFilterSheet;

// What every page shares: activation, storing, the Apply guard and, on the three preview pages, the
// preview of the visible part of the image with its drag.
class CFilterPage : public CPropertyPage {
 public:
  CFilterPage(UINT id, int index, const char* tab_key, const char* step_key, const WCHAR* dialog_key, bool preview);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnApply() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange(CDataExchange* dx) override;

  int Index() const { return m_index; }
  const char* StepKey() const { return m_stepKey; }
  CPoint m_offset;   // the previewed part's top-left corner in the image, y from the top row

 protected:
  zv::adjust::FilterValues& Values();
  CFilterSheet* Sheet() const;
  virtual void SetRanges() {}
  virtual void ShowOptions() {}
  virtual void SaveSettings() {}
  virtual void Exchange(CDataExchange*, zv::adjust::FilterValues&) {}
  // Takes the values from the controls, rebuilds the options when asked, stores and redraws the
  // preview; false when a value was refused.
  bool Changed(bool rebuild);
  void Show(std::initializer_list<int> ids, bool show);
  void Enable(std::initializer_list<int> ids, bool enable);
  void InvalidatePreview();
  void SavePassesStrength();

  void OnDrawItem(int id, LPDRAWITEMSTRUCT draw);
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnDestroy();

  int m_index;
  const char* m_stepKey;
  const WCHAR* m_dialogKey;
  bool m_hasPreview;
  std::u16string m_tab;
  CPoint m_dragStart;
  bool m_dragging = false;
  DECLARE_MESSAGE_MAP()
};

class CEnhancePage : public CFilterPage {
 public:
  CEnhancePage();
  ~CEnhancePage() override;

 protected:
  void SetRanges() override;
  void ShowOptions() override;
  void SaveSettings() override;
  void Exchange(CDataExchange* dx, zv::adjust::FilterValues& v) override;
  void DestroyRuntimeButtons();
  void OnKind(UINT id);
  void OnRuntimeButton(UINT id);
  void OnEditLeft(UINT id);
  std::vector<HWND> m_runtime;
  DECLARE_MESSAGE_MAP()
};

class CEdgePage : public CFilterPage {
 public:
  CEdgePage();

 protected:
  void SetRanges() override;
  void ShowOptions() override;
  void SaveSettings() override;
  void Exchange(CDataExchange* dx, zv::adjust::FilterValues& v) override;
  void OnKind(UINT id);
  void OnSize(UINT id);
  void OnEditLeft(UINT id);
  DECLARE_MESSAGE_MAP()
};

class CMorPage : public CFilterPage {
 public:
  CMorPage();

 protected:
  void SetRanges() override;
  void ShowOptions() override;
  void SaveSettings() override;
  void Exchange(CDataExchange* dx, zv::adjust::FilterValues& v) override;
  void OnChoice(UINT id);
  void OnEditLeft(UINT id);
  DECLARE_MESSAGE_MAP()
};

// The user kernels: convolution kernels and structuring elements in two sorted lists, kept in the
// two kernel files.
class CKerPage : public CFilterPage {
 public:
  CKerPage();
  ~CKerPage() override;
  BOOL OnInitDialog() override;
  // The kernel Apply uses: the selected entry of the shown list, or null.
  const KERNAL* SelectedKernel() const;
  std::vector<KERNAL*>& ShownList();
  int& ShownSelection();
  // Puts a new kernel into the shown list at its sorted place and selects it.
  void InsertKernel(KERNAL* kernel);
  // Removes the kernel at that position of the shown list (list box, array) and frees it.
  void RemoveKernel(int position);
  int FindName(const std::u16string& name) const;
  void SaveKernels();

 protected:
  void SetRanges() override;
  void ShowOptions() override;
  void SaveSettings() override;
  void Exchange(CDataExchange* dx, zv::adjust::FilterValues& v) override;
  void FillList();
  void OnType(UINT id);
  void OnSelChange();
  void OnEdit();
  void OnNew();
  void OnDelete();
  void RunEditor(KERNAL* editing);
  std::vector<KERNAL*> m_elements, m_convolution;
  bool m_damaged[2] = {false, false};   // elements, convolution: the file is kept, not written over
  DECLARE_MESSAGE_MAP()
};

class CFilterSheet : public CPropertySheet {
 public:
  CFilterSheet(const WCHAR* title, ImageCommandHost& host);
  ~CFilterSheet() override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Runs the filter of the page on top on the image in place; false records nothing.
  BOOL ApplyActivePage();
  void StepRecorded();
  void Refresh();
  void UpdateUndoButton();
  PackedDib* Image() const { return m_host.Image(); }

  zv::adjust::FilterValues m_values;
  ImageCommandHost& m_host;
  int m_applied = 0;
  HWND m_undo = nullptr;
  CEnhancePage m_enhance;
  CEdgePage m_edge;
  CMorPage m_mor;
  CKerPage m_kernel;

 protected:
  void OnUndo();
};

// The settings of the sheet's values (the module's "Share_Data" and page sections).
void LoadFilterValues(zv::adjust::FilterValues* v);
// The folder of the kernel files: the user's local application data, company, application.
std::u16string KernelFolder();
