// The header, list and spin controls of the extended layer: the Win32 controls with their behaviour,
// painted through the visual manager. The list sorts on a header click and shows the sort arrow in
// the sorted column's header.
#pragma once

#include <set>

#include "platform/afx/afxcmn.h"
#include "platform/afx/ext/afxvisualmanager.h"

class CMFCHeaderCtrl : public CHeaderCtrl {
  DECLARE_DYNCREATE(CMFCHeaderCtrl)
 public:
  // The column shown sorted (ascending or not); add keeps the others (a sort over several columns).
  void SetSortColumn(int column, BOOL ascending = TRUE, BOOL add = FALSE);
  void RemoveSortColumn(int column);
  void RemoveAllSortColumns();
  int GetSortColumn() const;   // the first sorted column, -1 for none
  BOOL IsAscending() const { return m_bAscending; }
  BOOL IsMultipleSort() const { return m_bMultipleSort; }
  void EnableMultipleSort(BOOL enable = TRUE) { m_bMultipleSort = enable; }
  int GetColumnState(int column) const;   // 0 unsorted, 1 ascending, -1 descending

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  virtual void OnDrawItem(CDC* dc, int item, CRect rect, BOOL pressed, BOOL highlighted);
  void Paint(CDC* dc);
  std::set<int> m_sorted;
  BOOL m_bAscending = TRUE;
  BOOL m_bMultipleSort = FALSE;
  int m_nHighlighted = -1;
  int m_nPressed = -1;
  BOOL m_bTracking = FALSE;
};

class CMFCListCtrl : public CListCtrl {
  DECLARE_DYNCREATE(CMFCListCtrl)
 public:
  // The header control, painted through the look (subclassed when the list is created or attached).
  CMFCHeaderCtrl& GetHeaderCtrl() { return m_wndHeader; }
  // Sorts the items by column with OnCompareItems and marks the column in the header.
  virtual void Sort(int column, BOOL ascending = TRUE, BOOL add = FALSE);
  // Compares two items' data (their LPARAMs); the default compares the column's texts.
  virtual int OnCompareItems(LPARAM item1, LPARAM item2, int column);
  void EnableMultipleSort(BOOL enable = TRUE) { m_wndHeader.EnableMultipleSort(enable); }
  // The header's subclassing happens here for lists made from a dialog template.
  void InitHeader();

  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  static int CALLBACK CompareProc(LPARAM a, LPARAM b, LPARAM self);
  CMFCHeaderCtrl m_wndHeader;
  int m_iSortedColumn = -1;
  BOOL m_bAscending = TRUE;
};

class CMFCSpinButtonCtrl : public CSpinButtonCtrl {
  DECLARE_DYNCREATE(CMFCSpinButtonCtrl)
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  // Paints the two buttons through the look in their states.
  virtual void OnDraw(CDC* dc);
  BOOL m_bIsButtonPressedUp = FALSE, m_bIsButtonPressedDown = FALSE;
  BOOL m_bIsButtonHighlightedUp = FALSE, m_bIsButtonHighlightedDown = FALSE;
  BOOL m_bTracking = FALSE;
};
