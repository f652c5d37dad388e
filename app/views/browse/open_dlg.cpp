// The open dialog with its preview (see open_dlg.h).
#include "app/views/browse/open_dlg.h"

#include "app/views/browse/browse_module.h"
#include "app/views/browse/open_dlg_res.h"

// Adds a picture panel to the system's file dialog. Each change of the selected name ends in
// OnFileNameChange, which has the preview load that path and then copies the path and size into
// the panel's text fields; a folder, an unreadable file or a switched-off preview clears picture
// and texts together. The preview owns the single picture it holds and scales it only while
// painting, so its stored size has to change together with the picture.
BEGIN_MESSAGE_MAP(CBitmapPreview, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CBitmapPreview::~CBitmapPreview() {
  Free();
}

// Does not repaint: after a failed Load the old image stays on screen until the caller
// invalidates, as ClearPreview does.
void CBitmapPreview::Free() {
  if (m_Picture != nullptr) dib_free(m_Picture);
  m_Picture = nullptr;
  m_Width = m_Height = 0;
}

BOOL CBitmapPreview::Load(LPCWSTR path) {
  Free();
  if (path == nullptr || zv::browse::Services().hooks.read_picture == nullptr) return FALSE;
  m_Picture = zv::browse::Services().hooks.read_picture->Read(path);
  DibLayout l{};
  // Sizes of zero or less are refused here because OnPaint divides by m_Width and m_Height.
  if (m_Picture == nullptr || !dib_layout(m_Picture, &l) || l.width <= 0 || l.height <= 0) {
    Free();
    return FALSE;
  }
  m_Width = l.width;
  m_Height = l.height;
  if (m_hWnd) Invalidate(TRUE);
  return TRUE;
}

// The picture fitted into the area with its aspect kept; without one a blue cross.
void CBitmapPreview::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CRect inner = client;
  inner.DeflateRect(1, 1);
  ::FillRect(dc.m_hDC, &inner, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::FrameRect(dc.m_hDC, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  DibLayout l{};
  if (m_Picture != nullptr && dib_layout(m_Picture, &l)) {
    const int cw = client.Width(), ch = client.Height();
    int x, y, w, h;
    // The side with the larger ratio fills the area and the other is derived from it. A 640 x 480
    // picture in a 200 x 200 area gives 3.2 against 2.4, so w = 198, h = 200 * 480 / 640 = 150 and
    // y = 25.
    if (static_cast<float>(m_Width) / cw > static_cast<float>(m_Height) / ch) {
      w = cw - 2;
      h = static_cast<int>(static_cast<int64_t>(cw) * m_Height / m_Width);
      x = 1;
      y = (ch - h) / 2;
    } else {
      w = static_cast<int>(static_cast<int64_t>(ch) * m_Width / m_Height);
      h = ch - 2;
      x = (cw - w) / 2;
      y = 1;
    }
    ::SetStretchBltMode(dc.m_hDC, HALFTONE);
    ::StretchDIBits(dc.m_hDC, x, y, w, h, 0, 0, m_Width, m_Height, l.pixels,
                    reinterpret_cast<const BITMAPINFO*>(m_Picture), DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  HPEN pen = ::CreatePen(PS_SOLID, 2, RGB(0, 0, 255));
  HGDIOBJ old = ::SelectObject(dc.m_hDC, pen);
  ::MoveToEx(dc.m_hDC, client.left, client.top, nullptr);
  ::LineTo(dc.m_hDC, client.right, client.bottom);
  ::MoveToEx(dc.m_hDC, client.right, client.top, nullptr);
  ::LineTo(dc.m_hDC, client.left, client.bottom);
  ::SelectObject(dc.m_hDC, old);
  ::DeleteObject(pen);
}

COpenDlg::COpenDlg()
    : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, nullptr, nullptr, 0, FALSE) {
  // The template flag makes the system create the panel from lpTemplateName in hInstance, as a
  // child of its Explorer-style dialog.
  m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST;
  m_ofn.hInstance = AfxGetResourceHandle();
  m_ofn.lpTemplateName = MAKEINTRESOURCEW(IDD_OPENDLG);
  if (CWinApp* app = AfxGetApp()) m_bPreview = app->GetProfileInt(L"Settings", L"Preview", 1) != 0 ? 1 : 0;
}

COpenDlg::~COpenDlg() = default;

void COpenDlg::OnInitDone() {
  if (zv::browse::Services().hooks.translate_dialog)
    zv::browse::Services().hooks.translate_dialog(m_hWnd, "IDD_OPENDLG");
  CFileDialog::OnInitDone();
  if (HWND area = ::GetDlgItem(m_hWnd, IDC_OPEN_PREVIEW)) {
    // Without subclassing, WM_PAINT would go to the plain static control and never reach OnPaint.
    m_Preview.SubclassWindow(area);
    // Painted by the preview itself.
    ::SetWindowLongW(area, GWL_STYLE, (::GetWindowLongW(area, GWL_STYLE) & ~SS_TYPEMASK) | SS_SIMPLE);
  }
  ::CheckDlgButton(m_hWnd, IDC_OPEN_PREVIEW_ON, m_bPreview ? BST_CHECKED : BST_UNCHECKED);
  ShowTexts();
}

void COpenDlg::ShowTexts() {
  ::SetDlgItemTextW(m_hWnd, IDC_OPEN_FILE, m_strFile);
  ::SetDlgItemTextW(m_hWnd, IDC_OPEN_WIDTH, m_strWidth);
  ::SetDlgItemTextW(m_hWnd, IDC_OPEN_HEIGHT, m_strHeight);
}

void COpenDlg::ClearPreview() {
  m_Preview.Free();
  if (m_Preview.m_hWnd) m_Preview.Invalidate(TRUE);
  m_strFile.Empty();
  m_strWidth.Empty();
  m_strHeight.Empty();
  ShowTexts();
}

void COpenDlg::OnFolderChange() {
  ClearPreview();
}

// Also called by OnCommand when the preview is switched on, to load the file already selected. The
// attribute test comes before Load, so the reader is not given a folder or a missing path.
void COpenDlg::OnFileNameChange() {
  const CString path = GetPathName();
  const DWORD attributes = path.IsEmpty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path);
  if (m_bPreview && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      m_Preview.Load(path)) {
    m_strWidth.Format(L"%d", m_Preview.Width());
    m_strHeight.Format(L"%d", m_Preview.Height());
    m_strFile = path;
    ShowTexts();
    // Load has only invalidated the area; this paints it now instead of when the message queue
    // runs empty.
    if (m_Preview.m_hWnd) m_Preview.UpdateWindow();
    return;
  }
  ClearPreview();
}

BOOL COpenDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_OPEN_PREVIEW_ON && HIWORD(wParam) == BN_CLICKED) {
    m_bPreview = !m_bPreview;
    // Saved at each click; the constructor of the next dialog reads it back.
    if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(L"Settings", L"Preview", m_bPreview);
    if (m_bPreview)
      OnFileNameChange();
    else
      ClearPreview();
    return TRUE;
  }
  return CFileDialog::OnCommand(wParam, lParam);
}
