// The row kinds of the measurement property grid (also used by the default appearance page): rows
// with an axis code, option lists chosen by index, line-style and arrow samples, rows whose button
// opens a dialog, colour rows with the translated colour popup.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxpropertygridctrl.h"

namespace zv::layers {

// Registered at start-up by name; posted by the button of an edit-dialog row to its grid.
extern const UINT MSG_PROPERTY_EDITDLG;
extern const UINT MSG_PROPERTY_EDITNAME;

class CMFCPropertyGridProperty2 : public CMFCPropertyGridProperty {
 public:
  CMFCPropertyGridProperty2(const CString& name, const COleVariant& value, DWORD_PTR data = 0, int axis = 0)
      : CMFCPropertyGridProperty(name, value, nullptr, data), axis_(axis) {}
  explicit CMFCPropertyGridProperty2(const CString& group) : CMFCPropertyGridProperty(group) {}
  // 'X', 'Y', 'N' on coordinate rows, else 0.
  int axis_ = 0;
  // A value of another type than the row's is ignored (unless the row has none yet); an open editor
  // is closed before and opened again after; the row is not repainted (the grid is, after a batch).
  void SetValue(const COleVariant& value) override;
};

class CMFCPropertyGridPropertyCombo : public CMFCPropertyGridProperty2 {
 public:
  CMFCPropertyGridPropertyCombo(const CString& name, DWORD_PTR data = 0)
      : CMFCPropertyGridProperty2(name, COleVariant(L""), data) {
    AllowEdit(FALSE);
  }
  // A 32-bit integer selects the option at that index; the row shows its text.
  void SetValue(const COleVariant& value) override;
  // The selection of the open drop-down list, -1 when none is open.
  int GetSelectedOption() const;
};

// An integer row with the options "0".."count-1" drawn as samples.
class CMFCPropertyGridPropertySample : public CMFCPropertyGridProperty2 {
 public:
  CMFCPropertyGridPropertySample(const CString& name, int value, DWORD_PTR data, int count, bool arrow);
  void OnDrawValue(CDC* dc, CRect rect) override;
  CWnd* CreateInPlaceEdit(CRect rect, BOOL& default_format) override;
  CComboBox* CreateCombo(CWnd* parent, CRect rect) override;

 private:
  bool arrow_;
};
class CMFCPropertyGridPropertyLineStyle : public CMFCPropertyGridPropertySample {
 public:
  CMFCPropertyGridPropertyLineStyle(const CString& name, int value, DWORD_PTR data = 0)
      : CMFCPropertyGridPropertySample(name, value, data, 5, false) {}
};
class CMFCPropertyGridPropertyLineArrow : public CMFCPropertyGridPropertySample {
 public:
  CMFCPropertyGridPropertyLineArrow(const CString& name, int value, DWORD_PTR data = 0)
      : CMFCPropertyGridPropertySample(name, value, data, 6, true) {}
};

// A read-only text row whose button posts its message to the grid (WPARAM the row).
class CMFCPropertyGridPropertyEditDlg : public CMFCPropertyGridProperty2 {
 public:
  CMFCPropertyGridPropertyEditDlg(const CString& name, const CString& text, DWORD_PTR data, UINT message)
      : CMFCPropertyGridProperty2(name, COleVariant(text), data), message_(message) {
    AllowEdit(FALSE);
  }
  void OnClickButton(CPoint point) override;
  BOOL HasButton() const override { return TRUE; }
  BOOL OnEdit(LPPOINT) override { return FALSE; }
  UINT message_;
};

class CMFCPropertyGridColorProperty2 : public CMFCPropertyGridColorProperty {
 public:
  CMFCPropertyGridColorProperty2(const CString& name, COLORREF color, DWORD_PTR data = 0)
      : CMFCPropertyGridColorProperty(name, color, nullptr, nullptr, data) {}
};

// The owner-drawn drop-down lists of the sample rows: each entry is the sample of its index.
class CComboBoxSample : public CComboBox {
 public:
  CComboBoxSample(CMFCPropertyGridCtrl* grid, bool arrow) : grid_(grid), arrow_(arrow) {}
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void PostNcDestroy() override {}

 private:
  CMFCPropertyGridCtrl* grid_;
  bool arrow_;
};
class CComboBoxLineStyle : public CComboBoxSample {
 public:
  explicit CComboBoxLineStyle(CMFCPropertyGridCtrl* grid) : CComboBoxSample(grid, false) {}
};
class CComboBoxLineArrow : public CComboBoxSample {
 public:
  explicit CComboBoxLineArrow(CMFCPropertyGridCtrl* grid) : CComboBoxSample(grid, true) {}
};

// The text of a variant row as UTF-16 (empty for other types).
std::u16string RowText(const CMFCPropertyGridProperty* row);
inline CString ToCString(const std::u16string& s) {
  return CString(reinterpret_cast<LPCWSTR>(s.c_str()));
}

}   // namespace zv::layers
