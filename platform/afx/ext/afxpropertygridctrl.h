// The property grid: a list of named rows in groups, each row a value (number, yes/no, text, a
// choice of options, a colour or a font) edited in place. The grid draws its rows through the visual
// manager; an edited row goes back to the grid's owner as the registered AFX_WM_PROPERTYCHANGED
// (WPARAM the grid's id, LPARAM the row).
#pragma once

#include <oleauto.h>

#include <vector>

#include "platform/afx/afxcmn.h"
#include "platform/afx/afxdlgs.h"
#include "platform/afx/ext/afxcolorbutton.h"
#include "platform/afx/ext/afxvisualmanager.h"

extern const UINT AFX_WM_PROPERTYCHANGED;

// A VARIANT that owns its contents.
class COleVariant : public tagVARIANT {
 public:
  COleVariant() { ::VariantInit(this); }
  COleVariant(const VARIANT& v) {
    ::VariantInit(this);
    ::VariantCopy(this, const_cast<VARIANT*>(&v));
  }
  COleVariant(const COleVariant& v) : COleVariant(static_cast<const VARIANT&>(v)) {}
  COleVariant(int v) {   // NOLINT: a LONG value
    ::VariantInit(this);
    V_VT(this) = VT_I4, V_I4(this) = v;
  }
  COleVariant(short v, VARTYPE vt) {   // VT_BOOL (VARIANT_TRUE/FALSE) or VT_I2
    ::VariantInit(this);
    V_VT(this) = vt;
    if (vt == VT_BOOL)
      V_BOOL(this) = v ? VARIANT_TRUE : VARIANT_FALSE;
    else
      V_I2(this) = v;
  }
  COleVariant(bool v) : COleVariant(static_cast<short>(v), VT_BOOL) {}
  COleVariant(LPCWSTR s) {
    ::VariantInit(this);
    V_VT(this) = VT_BSTR, V_BSTR(this) = ::SysAllocString(s ? s : L"");
  }
  COleVariant(const CString& s) : COleVariant(static_cast<LPCWSTR>(s)) {}
  ~COleVariant() { ::VariantClear(this); }
  COleVariant& operator=(const VARIANT& v) {
    if (&v != this) ::VariantCopy(this, const_cast<VARIANT*>(&v));
    return *this;
  }
  COleVariant& operator=(const COleVariant& v) { return *this = static_cast<const VARIANT&>(v); }
  void Clear() { ::VariantClear(this); }
  operator LPVARIANT() { return this; }
  operator const VARIANT*() const { return this; }
};

class CMFCPropertyGridCtrl;

class CMFCPropertyGridProperty : public CObject {
  DECLARE_DYNAMIC(CMFCPropertyGridProperty)
  friend class CMFCPropertyGridCtrl;

 public:
  // A group row (its value_list form keeps the sub-rows' values joined; not used here).
  explicit CMFCPropertyGridProperty(const CString& group_name, DWORD_PTR data = 0, BOOL value_list = FALSE);
  // A value row.
  CMFCPropertyGridProperty(const CString& name, const COleVariant& value, LPCWSTR descr = nullptr, DWORD_PTR data = 0);
  ~CMFCPropertyGridProperty() override;

  // ---- structure ----
  BOOL AddSubItem(CMFCPropertyGridProperty* prop);
  // Takes the row out of this one's sub-rows (deleting it unless told otherwise); prop becomes null.
  BOOL RemoveSubItem(CMFCPropertyGridProperty*& prop, BOOL destroy = TRUE);
  int GetSubItemsCount() const { return static_cast<int>(m_lstSubItems.size()); }
  CMFCPropertyGridProperty* GetSubItem(int i) const;
  CMFCPropertyGridProperty* GetParent() const { return m_pParent; }
  BOOL IsGroup() const { return m_bGroup; }
  void Expand(BOOL expand = TRUE);
  BOOL IsExpanded() const { return m_bExpanded; }
  CMFCPropertyGridCtrl* GetPropertyGrid() const { return m_pWndList; }

  // ---- value and look ----
  const CString& GetName() const { return m_strName; }
  void SetName(LPCWSTR name, BOOL redraw = TRUE);
  const COleVariant& GetValue() const { return m_varValue; }
  virtual void SetValue(const COleVariant& value);
  const COleVariant& GetOriginalValue() const { return m_varValueOrig; }
  DWORD_PTR GetData() const { return m_dwData; }
  void SetData(DWORD_PTR data) { m_dwData = data; }
  void Enable(BOOL enable = TRUE) { m_bEnabled = enable; }
  BOOL IsEnabled() const { return m_bEnabled; }
  void AllowEdit(BOOL allow = TRUE) { m_bAllowEdit = allow; }
  BOOL IsAllowEdit() const { return m_bAllowEdit; }
  // The spin buttons of a number row and the range their arrows keep to.
  void EnableSpinControl(BOOL enable = TRUE, int min = 0, int max = 0);
  BOOL HasSpin() const { return m_bSpin; }
  int GetMinValue() const { return m_nMinValue; }
  int GetMaxValue() const { return m_nMaxValue; }
  // The choices of a list row; a text equal to an earlier one is skipped when unique is asked for.
  BOOL AddOption(LPCWSTR option, BOOL insert_unique = TRUE);
  void RemoveAllOptions() { m_lstOptions.clear(); }
  int GetOptionCount() const { return static_cast<int>(m_lstOptions.size()); }
  LPCWSTR GetOption(int i) const;
  CRect GetRect() const { return m_Rect; }
  void Redraw();
  BOOL IsInPlaceEditing() const { return m_bInPlaceEdit; }
  CWnd* GetInPlaceWnd() const { return m_pWndInPlace; }
  CComboBox* GetComboWnd() const { return m_pWndCombo; }

  // ---- what a derived row replaces (in this order) ----
  virtual void OnDrawName(CDC* dc, CRect rect);
  virtual void OnDrawValue(CDC* dc, CRect rect);
  virtual void OnDrawButton(CDC* dc, CRect rect);
  virtual BOOL HasButton() const { return FALSE; }
  virtual void OnClickButton(CPoint point);
  // The text shown for the value and the value read back from typed text (false: not a value).
  virtual CString FormatProperty();
  virtual BOOL TextToVar(const CString& text);
  // The editors: an edit for typed values, a drop-down list for rows with options.
  virtual CWnd* CreateInPlaceEdit(CRect rect, BOOL& default_format);
  virtual CComboBox* CreateCombo(CWnd* parent, CRect rect);
  virtual BOOL OnEdit(LPPOINT point);
  // The editor's content becomes the value; false when it was refused.
  virtual BOOL OnUpdateValue();
  virtual BOOL OnEndEdit();

 protected:
  void SetOwnerList(CMFCPropertyGridCtrl* grid);
  void DestroyEditors();

  CString m_strName, m_strDescr;
  COleVariant m_varValue, m_varValueOrig;
  DWORD_PTR m_dwData = 0;
  BOOL m_bGroup = FALSE, m_bExpanded = TRUE, m_bEnabled = TRUE, m_bAllowEdit = TRUE;
  BOOL m_bSpin = FALSE;
  int m_nMinValue = 0, m_nMaxValue = 0;
  std::vector<CString> m_lstOptions;
  std::vector<CMFCPropertyGridProperty*> m_lstSubItems;
  CMFCPropertyGridProperty* m_pParent = nullptr;
  CMFCPropertyGridCtrl* m_pWndList = nullptr;
  CRect m_Rect;   // the row in the grid's client area (empty while not shown)
  BOOL m_bButtonIsDown = FALSE;
  BOOL m_bInPlaceEdit = FALSE;
  CWnd* m_pWndInPlace = nullptr;
  CComboBox* m_pWndCombo = nullptr;
  CSpinButtonCtrl* m_pWndSpin = nullptr;
};

// A colour row: a swatch and the colour's text; its button opens the colour popup with an automatic
// and an "other colours" button. GetColor answers (COLORREF)-1 while the automatic colour is chosen.
class CMFCPropertyGridColorProperty : public CMFCPropertyGridProperty {
  DECLARE_DYNAMIC(CMFCPropertyGridColorProperty)
 public:
  CMFCPropertyGridColorProperty(const CString& name, const COLORREF& color, CPalette* palette = nullptr,
                                LPCWSTR descr = nullptr, DWORD_PTR data = 0);
  ~CMFCPropertyGridColorProperty() override;

  COLORREF GetColor() const { return m_Color; }
  void SetColor(COLORREF color);
  void SetColumnsNumber(int columns) { m_nColumnsNumber = columns; }
  void EnableAutomaticButton(LPCWSTR label, COLORREF automatic, BOOL enable = TRUE);
  void EnableOtherButton(LPCWSTR label, BOOL alt_color_dlg = TRUE, BOOL enable = TRUE);
  // The popup chose a colour (chosen) or went away (not chosen).
  virtual void OnColorChosen(COLORREF color, BOOL chosen);
  CMFCColorPopupMenu* GetPopup() const { return m_pPopup; }

  void OnDrawValue(CDC* dc, CRect rect) override;
  BOOL HasButton() const override { return TRUE; }
  void OnClickButton(CPoint point) override;
  CString FormatProperty() override;
  BOOL TextToVar(const CString& text) override;
  BOOL OnEdit(LPPOINT) override { return FALSE; }
  void OnPopupClosed() { m_pPopup = nullptr; }

 protected:
  COLORREF m_Color, m_ColorOrig, m_ColorAutomatic = 0;
  std::vector<COLORREF> m_Colors;
  int m_nColumnsNumber = 5;
  CString m_strAutoColor, m_strOtherColor;
  BOOL m_bStdColorDlg = FALSE;
  CMFCColorPopupMenu* m_pPopup = nullptr;
};

// A font row: the face and size as text; its button opens the font dialog.
class CMFCPropertyGridFontProperty : public CMFCPropertyGridProperty {
  DECLARE_DYNAMIC(CMFCPropertyGridFontProperty)
 public:
  CMFCPropertyGridFontProperty(const CString& name, LOGFONTW& lf, DWORD font_dialog_flags = CF_EFFECTS | CF_SCREENFONTS,
                               LPCWSTR descr = nullptr, DWORD_PTR data = 0, COLORREF color = (COLORREF)-1);
  LPLOGFONTW GetLogFont() { return &m_lf; }
  void SetLogFont(const LOGFONTW& lf);
  COLORREF GetColor() const { return m_Color; }

  BOOL HasButton() const override { return TRUE; }
  void OnClickButton(CPoint point) override;
  CString FormatProperty() override;
  BOOL OnEdit(LPPOINT) override { return FALSE; }
  // The dialog run; a test replaces it. True when a font was chosen.
  virtual BOOL RunFontDialog(LOGFONTW& lf);

 protected:
  LOGFONTW m_lf, m_lfOrig;
  DWORD m_dwSelFontFlags;
  COLORREF m_Color;
};

class CMFCPropertyGridCtrl : public CWnd {
  DECLARE_DYNAMIC(CMFCPropertyGridCtrl)
 public:
  CMFCPropertyGridCtrl();
  ~CMFCPropertyGridCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // ---- rows ----
  int AddProperty(CMFCPropertyGridProperty* prop, BOOL redraw = TRUE, BOOL adjust_layout = TRUE);
  BOOL DeleteProperty(CMFCPropertyGridProperty*& prop, BOOL redraw = TRUE, BOOL adjust_layout = TRUE);
  void RemoveAll();
  int GetPropertyCount() const { return static_cast<int>(m_lstProps.size()); }
  CMFCPropertyGridProperty* GetProperty(int i) const;
  CMFCPropertyGridProperty* FindItemByData(DWORD_PTR data, BOOL search_sub = TRUE) const;
  // The row at a client point (null for none).
  CMFCPropertyGridProperty* HitTest(CPoint point) const;

  // ---- selection and editing ----
  void SetCurSel(CMFCPropertyGridProperty* prop, BOOL redraw = TRUE);
  CMFCPropertyGridProperty* GetCurSel() const { return m_pSel; }
  // Starts editing the selected row (point: where it was clicked, or null).
  BOOL EditItem(CMFCPropertyGridProperty* prop, LPPOINT point = nullptr);
  // Ends the editing of the selected row; update takes the editor's content as the value.
  BOOL EndEditItem(BOOL update = TRUE);
  // A row's value changed by the user: the owner hears AFX_WM_PROPERTYCHANGED.
  virtual void OnPropertyChanged(CMFCPropertyGridProperty* prop) const;

  // ---- look ----
  void EnableHeaderCtrl(BOOL enable = TRUE, LPCWSTR left = L"Property", LPCWSTR right = L"Value");
  BOOL IsHeaderCtrl() const { return m_bHeaderCtrl; }
  void EnableDescriptionArea(BOOL enable = TRUE) { m_bDescriptionArea = enable; }
  void SetVSDotNetLook(BOOL set = TRUE) { m_bVSDotNetLook = set; }
  BOOL IsVSDotNetLook() const { return m_bVSDotNetLook; }
  void SetAlphabeticMode(BOOL set = TRUE) { m_bAlphabeticMode = set; }
  BOOL IsAlphabeticMode() const { return m_bAlphabeticMode; }
  void SetBoolLabels(LPCWSTR true_text, LPCWSTR false_text);
  const CString& GetBoolLabel(BOOL value) const { return value ? m_strTrue : m_strFalse; }
  // (COLORREF)-1 in any place keeps the look's colour there.
  void SetCustomColors(COLORREF background, COLORREF text, COLORREF group_background, COLORREF group_text,
                       COLORREF description_background, COLORREF description_text, COLORREF line);
  void GetCustomColors(COLORREF& background, COLORREF& text, COLORREF& group_background, COLORREF& group_text,
                       COLORREF& description_background, COLORREF& description_text, COLORREF& line) const;
  // The colours in use (custom or the look's).
  COLORREF GetBkColor() const;
  COLORREF GetTextColor() const;
  COLORREF GetGroupColor();
  COLORREF GetGroupTextColor();
  COLORREF GetLineColor();
  BOOL HasCustomColors() const { return m_clrBackground != (COLORREF)-1 || m_clrText != (COLORREF)-1; }
  int GetLeftColumnWidth() const { return m_nLeftColumnWidth; }
  void SetLeftColumnWidth(int width);
  int GetRowHeight() const { return m_nRowHeight; }
  CFont* GetFont() { return &afxGlobalData.fontRegular; }
  // Where a shown row's value and button are (empty when it has none or is not shown).
  CRect ValueRect(const CMFCPropertyGridProperty* prop) const;
  CRect ButtonRect(const CMFCPropertyGridProperty* prop) const;
  // Lays out the rows again (after adding or removing rows without layout).
  void AdjustLayout();

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  friend class CMFCPropertyGridProperty;
  // The rows as shown from top to bottom (expanded groups open).
  void CollectVisible(std::vector<CMFCPropertyGridProperty*>& out) const;
  void OnPaint();
  void DrawRow(CDC* dc, CMFCPropertyGridProperty* prop);
  void OnClick(CPoint point, BOOL dbl);
  void UpdateScroll();
  void ForgetProperty(CMFCPropertyGridProperty* prop);

  std::vector<CMFCPropertyGridProperty*> m_lstProps;
  CMFCPropertyGridProperty* m_pSel = nullptr;
  BOOL m_bHeaderCtrl = TRUE, m_bDescriptionArea = TRUE, m_bVSDotNetLook = FALSE, m_bAlphabeticMode = FALSE;
  CString m_strHeaderLeft = L"Property", m_strHeaderRight = L"Value";
  CString m_strTrue = L"True", m_strFalse = L"False";
  COLORREF m_clrBackground = (COLORREF)-1, m_clrText = (COLORREF)-1, m_clrGroupBackground = (COLORREF)-1,
           m_clrGroupText = (COLORREF)-1, m_clrDescriptionBackground = (COLORREF)-1,
           m_clrDescriptionText = (COLORREF)-1, m_clrLine = (COLORREF)-1;
  int m_nLeftColumnWidth = -1;   // -1: half of the width
  int m_nRowHeight = 18;
  int m_nVertScrollOffset = 0;   // rows scrolled off the top
  int m_nHeaderHeight = 0;
  BOOL m_bEnding = FALSE;
};
