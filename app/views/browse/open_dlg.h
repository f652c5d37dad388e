// The open dialog of File > Open: the system's file dialog with a panel that previews the picture
// under the cursor and shows its width and height.
#pragma once

#include "app/image/core/dib.h"
#include "platform/afx/afxdlgs.h"
#include "platform/afx/afxwin.h"

class CBitmapPreview : public CStatic {
 public:
  ~CBitmapPreview() override;
  // Reads the picture through the browser's checked reader; FALSE (and nothing shown) when it cannot
  // be read or has no pixels.
  BOOL Load(LPCWSTR path);
  void Free();
  const PackedDib* Picture() const { return m_Picture; }
  int Width() const { return m_Width; }
  int Height() const { return m_Height; }

 protected:
  PackedDib* m_Picture = nullptr;
  int m_Width = 0;
  int m_Height = 0;
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

class COpenDlg : public CFileDialog {
 public:
  COpenDlg();
  ~COpenDlg() override;

  void OnInitDone() override;
  void OnFileNameChange() override;
  void OnFolderChange() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CBitmapPreview m_Preview;
  int m_bPreview = 1;
  CString m_strFile, m_strWidth, m_strHeight;

 protected:
  void ShowTexts();
  void ClearPreview();
};
