// The program's colour picker: the framework's colour button, popup, bar, dialog and custom page,
// each made by the one before it, with their texts from the translation library.
#pragma once

#include "platform/afx/ext/afxcolorbutton.h"

// Where the picker takes its texts: lookup answers the translation of a key, or null (or an empty
// text) to keep the built-in one; language answers the current language code ("en" when null).
struct ColorPickerTexts {
  const WCHAR* (*lookup)(const char* key) = nullptr;
  const char* (*language)() = nullptr;
};
void SetColorPickerTexts(const ColorPickerTexts& texts);

// A colour button whose automatic button reads "ids_colorbutton_default" and whose button for other
// colours reads "ids_colorbutton_other".
class CColorButton : public CMFCColorButton {
  DECLARE_DYNAMIC(CColorButton)
 public:
  explicit CColorButton(COLORREF automatic = RGB(0, 0, 0), int columns = -1);

 protected:
  CMFCColorPopupMenu* CreateColorPopup() override;
};

class CMFCColorPopupMenuEx : public CMFCColorPopupMenu {
  DECLARE_DYNAMIC(CMFCColorPopupMenuEx)
 public:
  using CMFCColorPopupMenu::CMFCColorPopupMenu;

 protected:
  CMFCColorBar* CreateColorBar() override;
};

class CMFCColorBarEx : public CMFCColorBar {
  DECLARE_DYNAMIC(CMFCColorBarEx)
 public:
  using CMFCColorBar::CMFCColorBar;
  const CString& GetAutomaticText() const { return m_strAuto; }
  const CString& GetOtherText() const { return m_strOther; }

 protected:
  CMFCColorDialog* CreateColorDialog(COLORREF initial) override;
};

class CMFCColorDialogEx : public CMFCColorDialog {
  DECLARE_DYNAMIC(CMFCColorDialogEx)
 public:
  using CMFCColorDialog::CMFCColorDialog;
  BOOL OnInitDialog() override;

 protected:
  CMFCCustomColorsPropertyPage* CreateCustomPage() override;
  // Outside English: the caption, buttons, tabs and the "New" and "Current" labels translated.
  void TranslateColorDialog();
  // Above Windows 7: the dialog and its pages grow by as much as the standard page's cells reach
  // below the page.
  void AdjustColorDialogHeight();
};

// The custom page: its labels translated in every language.
class CMFCCustomColorsPropertyPageEx : public CMFCCustomColorsPropertyPage {
  DECLARE_DYNAMIC(CMFCCustomColorsPropertyPageEx)
 public:
  using CMFCCustomColorsPropertyPage::CMFCCustomColorsPropertyPage;
  BOOL OnInitDialog() override;
};
