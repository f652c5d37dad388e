// A tree of options: groups (with an icon of the tree's image list), check boxes, radio buttons (one
// checked among the radio buttons of a group), and values edited in place (text or number edits,
// with a spin control, combo boxes, file names with a browse button). Every change the user makes is
// reported to the parent window with WM_TREEOPTIONS_CHANGED (wParam the tree's control id, lParam the
// item). Items can be disabled: they are drawn grey and do not react.
#pragma once

#include <map>
#include <string>

#include "platform/afx/afxcmn.h"
#include "platform/afx/afxdlgs.h"
#include "platform/afx/afxwin.h"

constexpr UINT WM_TREEOPTIONS_CHANGED = 1824;

// Where the family takes its translated texts ("ids_true", "ids_false", "ids_ok"): null, or an empty
// text, keeps the built-in English one.
using TreeOptionsTextLookup = const WCHAR* (*)(const char* key);
void SetTreeOptionsTextLookup(TreeOptionsTextLookup lookup);
CString TreeOptionsText(const char* key, const WCHAR* built_in);

class CTreeOptionsCtrl;

// In-place text editor of an item.
class CTreeOptionsEdit : public CEdit {
  DECLARE_DYNCREATE(CTreeOptionsEdit)
 public:
  virtual DWORD GetWindowStyle() const { return WS_BORDER | ES_AUTOHSCROLL; }
  CTreeOptionsCtrl* m_pTree = nullptr;

 protected:
  UINT OnGetDlgCode();
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnChar(UINT key, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()
};

// Digits only.
class CTreeOptionsNumEdit : public CTreeOptionsEdit {
  DECLARE_DYNCREATE(CTreeOptionsNumEdit)
 public:
  DWORD GetWindowStyle() const override { return CTreeOptionsEdit::GetWindowStyle() | ES_NUMBER; }
};

// The spin control beside a number edit; derived classes give the range.
class CTreeOptionsSpinCtrl : public CSpinButtonCtrl {
  DECLARE_DYNCREATE(CTreeOptionsSpinCtrl)
 public:
  virtual void GetDefaultRange(int& lower, int& upper) const { lower = 0, upper = 100; }
};

// In-place drop-down list of an item; derived classes fill it.
class CTreeOptionsCombo : public CComboBox {
  DECLARE_DYNCREATE(CTreeOptionsCombo)
 public:
  virtual void FillItems() {}
  CTreeOptionsCtrl* m_pTree = nullptr;

 protected:
  UINT OnGetDlgCode();
  DECLARE_MESSAGE_MAP()
};

// "True" (item 0) and "False" (item 1), translated.
class CTreeOptionsBooleanCombo : public CTreeOptionsCombo {
  DECLARE_DYNCREATE(CTreeOptionsBooleanCombo)
 public:
  void FillItems() override;
};

// The file dialog of a file-name item, its OK button captioned with the translated "ids_ok".
class CTreeOptionsFileDialog : public CFileDialog {
 public:
  CTreeOptionsFileDialog(BOOL open, LPCWSTR default_ext = nullptr, LPCWSTR file_name = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr,
                         CWnd* parent = nullptr)
      : CFileDialog(open, default_ext, file_name, flags, filter, parent) {}
  void OnInitDone() override;
};

class CTreeOptionsCtrl : public CTreeCtrl {
 public:
  CTreeOptionsCtrl() = default;
  ~CTreeOptionsCtrl() override;

  HTREEITEM InsertGroup(LPCWSTR text, int image, HTREEITEM parent = TVI_ROOT);
  HTREEITEM InsertCheckBox(LPCWSTR text, HTREEITEM parent, BOOL check = FALSE);
  HTREEITEM InsertRadioButton(LPCWSTR text, HTREEITEM parent, BOOL check = FALSE);
  // An item whose value is edited in place by an edit of edit_class (a CTreeOptionsEdit), with a
  // spin control of spin_class (a CTreeOptionsSpinCtrl) when one is given.
  HTREEITEM InsertEditBox(LPCWSTR text, HTREEITEM parent, LPCWSTR value, CRuntimeClass* edit_class,
                          CRuntimeClass* spin_class = nullptr);
  // An item whose value is picked from combo_class (a CTreeOptionsCombo).
  HTREEITEM InsertComboBox(LPCWSTR text, HTREEITEM parent, LPCWSTR value, CRuntimeClass* combo_class);
  // A file name: an edit with a browse button that opens a CTreeOptionsFileDialog.
  HTREEITEM InsertFileEditBox(LPCWSTR text, HTREEITEM parent, LPCWSTR value, LPCWSTR filter = nullptr);

  BOOL IsGroup(HTREEITEM item) const;
  BOOL IsCheckBox(HTREEITEM item) const;
  BOOL IsRadioButton(HTREEITEM item) const;
  BOOL SetCheckBox(HTREEITEM item, BOOL check);
  BOOL GetCheckBox(HTREEITEM item, BOOL& check) const;
  BOOL SetRadioButton(HTREEITEM item);   // checks it, unchecking the other radio buttons of its group
  BOOL SetRadioButton(HTREEITEM parent, int index);
  BOOL GetRadioButtonState(HTREEITEM item, BOOL& check) const;
  // Index of the checked radio button among the radio buttons under parent; FALSE when none is.
  BOOL GetRadioButton(HTREEITEM parent, int& index) const;
  BOOL SetEditText(HTREEITEM item, LPCWSTR value);
  CString GetEditText(HTREEITEM item) const;
  BOOL SetComboText(HTREEITEM item, LPCWSTR value) { return SetEditText(item, value); }
  CString GetComboText(HTREEITEM item) const { return GetEditText(item); }
  void SetItemEnabled(HTREEITEM item, BOOL enabled);
  BOOL IsItemEnabled(HTREEITEM item) const;
  // The label without the value shown after it.
  CString GetItemLabel(HTREEITEM item) const;

  // Opens the in-place editor of the selected item (done on selection by the user).
  void OpenEditor(HTREEITEM item);
  // Closes the in-place editor, keeping the value it shows.
  void DestroyOldChildControl();
  CWnd* GetEditorWindow() const { return m_pEditor; }
  CSpinButtonCtrl* GetEditorSpin() const { return m_pSpin; }
  CButton* GetEditorBrowse() const { return m_pBrowse; }

  // Called by the editors.
  void OnEditorKey(UINT key);

 protected:
  enum class Kind { Group, Check, Radio, Edit, Combo, File };
  struct Item {
    Kind kind = Kind::Group;
    CString label, value;
    BOOL checked = FALSE, enabled = TRUE;
    CRuntimeClass* editor = nullptr;
    CRuntimeClass* spin = nullptr;
    CString filter;
  };
  // Opens the file dialog of a file item; TRUE with the chosen path.
  virtual BOOL BrowseForFile(HTREEITEM item, CString& path);

  HTREEITEM Insert(const Item& item, HTREEITEM parent, int image);
  const Item* Find(HTREEITEM item) const;
  Item* Find(HTREEITEM item);
  void Refresh(HTREEITEM item);
  void Toggle(HTREEITEM item);
  void NotifyChange(HTREEITEM item);
  void EnsureStateImages();
  CRect ValueRect(HTREEITEM item);
  void TakeEditorValue(bool notify);

  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnChar(UINT key, UINT repeat, UINT flags);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  BOOL OnSelChanged(NMHDR* header, LRESULT* result);
  BOOL OnCustomDraw(NMHDR* header, LRESULT* result);
  BOOL OnItemExpanding(NMHDR* header, LRESULT* result);
  BOOL OnDeleteItem(NMHDR* header, LRESULT* result);
  LRESULT OnCloseEditor(WPARAM editor, LPARAM);
  LRESULT OnOpenEditor(WPARAM, LPARAM item);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

  std::map<HTREEITEM, Item> m_items;
  CImageList m_stateImages;
  HTREEITEM m_hEditItem = nullptr;
  CWnd* m_pEditor = nullptr;
  CSpinButtonCtrl* m_pSpin = nullptr;
  CButton* m_pBrowse = nullptr;
  CString m_strBeforeEdit;
  bool m_bClosing = false;
};
