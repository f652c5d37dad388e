// The property sheet of the extended layer. Besides the system's tabs it has a list look: the pages'
// captions in a list on the left, the tab strip hidden; choosing a caption shows its page.
#pragma once

#include "platform/afx/afxcmn.h"
#include "platform/afx/afxdlgs.h"
#include "platform/afx/ext/afxvisualmanager.h"

class CMFCPropertyPage : public CPropertyPage {
  DECLARE_DYNAMIC(CMFCPropertyPage)
 public:
  using CPropertyPage::CPropertyPage;
  BOOL OnSetActive() override;
};

class CMFCPropertySheet : public CPropertySheet {
  DECLARE_DYNAMIC(CMFCPropertySheet)
 public:
  enum PropSheetLook { PropSheetLook_Tabs, PropSheetLook_List };
  using CPropertySheet::CPropertySheet;
  ~CMFCPropertySheet() override = default;

  // Before the sheet is created. width: the list's width in pixels (-1: from the captions).
  void SetLook(PropSheetLook look, int width = -1);
  PropSheetLook GetLook() const { return m_look; }
  // The list of the list look (null in the tabs look or before creation).
  CListBox* GetNavigationList() { return m_wndList.m_hWnd ? &m_wndList : nullptr; }

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // A page became active (any way): the list follows.
  virtual void OnActivatePage(CPropertyPage* page);

  enum { IDC_NAVIGATION_LIST = 0x3FF0 };

 protected:
  PropSheetLook m_look = PropSheetLook_Tabs;
  int m_nListWidth = -1;
  CListBox m_wndList;
  BOOL m_bSyncing = FALSE;
  friend class CMFCPropertyPage;
};
