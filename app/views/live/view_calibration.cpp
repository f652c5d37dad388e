// "&Calibrate..." on a still picture: the view's calibration object is the calibration dialog's host. The dialog works
// on the view's calibration line (drawn and dragged by the view, moved with the arrow keys), is told every change of
// it, and adds the magnification the user names. The live view has its own form.
#include <cstdio>
#include <string>

#include "app/views/dialogs/image_dialogs.h"
#include "app/views/live/calibrate_dlg.h"
#include "app/views/live/calibrate_dlg_res.h"
#include "app/views/view/calibration/image_calibration.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"

namespace {

// The first "%...f" of a translated text filled with value; "%%" becomes "%".
std::u16string FormatWithDouble(const std::u16string& format, double value) {
  // Format text is copied through unchanged except for "%%" and the first usable conversion:
  // "%.1f%%" with 50 gives "50.0%".
  std::u16string out;
  bool done = false;
  for (size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (c != u'%') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // Digits and dots between "%" and "f" are gathered into a narrow conversion string for
    // snprintf, so the translation chooses the precision.
    size_t j = i + 1;
    std::string conversion = "%";
    while (j < format.size() && (format[j] == u'.' || (format[j] >= u'0' && format[j] <= u'9')))
      conversion += static_cast<char>(format[j++]);
    // Other conversions, and a second "%f", stay as text. Only the "%" is copied here and i is
    // left where it is, so the characters behind it follow in the next rounds.
    if (done || j >= format.size() || format[j] != u'f') {
      out += c;
      continue;
    }
    conversion += 'f';
    char text[64];
    std::snprintf(text, sizeof text, conversion.c_str(), value);
    for (const char* p = text; *p; ++p) out += static_cast<char16_t>(*p);
    done = true;
    i = j;
  }
  return out;
}

}   // namespace

// Proposes a horizontal line in image pixels through the middle of the visible part of the
// picture, from 10% to 90% of its width. Without an image, a zoom or a window the line is all
// zeros.
zv::edit::CalibrationLine CImageCalibration::InitLine() const {
  zv::edit::CalibrationLine line{};
  if (m_View->m_Doc.m_Image == nullptr || m_View->m_Zoom.Current().num == 0 || m_View->m_hWnd == nullptr) return line;
  CRect image;
  m_View->m_Zoom.ImageRect(&image);
  // The scroll position is taken off so that the image rectangle can be intersected with the
  // client area.
  image.OffsetRect(-m_View->GetScrollPosition());
  RECT client{};
  ::GetClientRect(m_View->m_hWnd, &client);
  CRect visible;
  // A picture lying wholly outside the client area has no intersection; the line is then laid over
  // the whole image.
  if (!visible.IntersectRect(image, CRect(client))) visible = image;
  const zv::zoom::Ratio z = m_View->m_Zoom.Current();
  // Turns screen pixels into image pixels. At zoom 1/2, k is 2: with image.left at -100 and
  // visible running from 0 to 400, left is 200 and right is 1000, so the line goes from x 280 to x
  // 920.
  const double k = static_cast<double>(z.den) / z.num;
  const double left = (visible.left - image.left) * k, right = (visible.right - image.left) * k;
  const double middle = ((visible.top + visible.bottom) / 2.0 - image.top) * k;
  line.x1 = left + (right - left) * 0.1;
  line.x2 = left + (right - left) * 0.9;
  line.y1 = line.y2 = middle;
  return line;
}

void CImageCalibration::OnCalibrate() {
  if (m_Dialog != nullptr || m_View->m_Doc.m_Image == nullptr) return;
  const zv::zoom::Ratio z = m_View->m_Zoom.Current();
  // Below 100% one screen pixel covers more than one image pixel, so the user must agree first; No
  // is the default button.
  if (z.num < z.den) {
    const std::u16string format = zv::views::ImageDialogText(
        "ids_zoltview_video_zoomfloat",
        u"The image is shown at %.1f%%. Calibrating below 100%% is less accurate. Continue?");
    const std::u16string text = FormatWithDouble(format, 100.0 * z.num / z.den);
    if (zv::views::ShowMessage(text, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) return;
  }
  LoadEndPointSetting();
  auto* dlg = new CCalibrateDlg(this);
  // m_Dialog is set only after Create succeeds, so a failure leaves the command enabled and no
  // line on the picture.
  if (!dlg->Create(IDD_CALIBRATE, AfxGetMainWnd())) {
    delete dlg;
    return;
  }
  // Set before Show, because the callback given to Show forwards the line only while m_Dialog is
  // not null.
  m_Dialog = dlg;
  Show(InitLine(), [this](const zv::edit::CalibrationLine& l) {
    const double points[4] = {l.x1, l.y1, l.x2, l.y2};
    if (m_Dialog != nullptr) m_Dialog->SetLine(points);
  });
  dlg->ShowWindow(SW_SHOW);
  // The starting line is handed over once from m_Points, so the dialog has it without waiting for
  // a first change.
  const double points[4] = {m_Points.x1, m_Points.y1, m_Points.x2, m_Points.y2};
  dlg->SetLine(points);
}

void CImageCalibration::OnUpdateCalibrate(CCmdUI* ui) {
  ui->Enable(m_Dialog == nullptr && m_View->m_Doc.HasImage());
}

void CImageCalibration::CalibrationRepaint() {
  if (m_View->m_hWnd != nullptr) m_View->Invalidate(FALSE);
}

void CImageCalibration::CalibrationClosed() {
  // Cleared before Hide, so that from here on neither the line callback nor Draw reaches the
  // closing dialog.
  m_Dialog = nullptr;
  m_MessageBox = 0;
  Hide();
}

void CImageCalibration::SetCalibrationMessageFlag(int on) {
  m_MessageBox = on;
}

void CImageCalibration::CloseDialog() {
  // m_Dialog is not cleared here; CalibrationClosed does that.
  if (m_Dialog != nullptr) m_Dialog->DestroyWindow();
}

void CImageCalibration::Draw(HDC dc) {
  if (!m_Shown || m_View->m_Doc.m_Image == nullptr) return;
  // The end points are kept in image pixels and converted at each drawing, so the line stays on
  // the same picture detail when the view scrolls or zooms.
  const CPoint a = m_View->ImageToClient(static_cast<float>(m_Points.x1), static_cast<float>(m_Points.y1));
  const CPoint b = m_View->ImageToClient(static_cast<float>(m_Points.x2), static_cast<float>(m_Points.y2));
  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
  HGDIOBJ old = ::SelectObject(dc, pen);
  ::MoveToEx(dc, a.x, a.y, nullptr);
  ::LineTo(dc, b.x, b.y);
  // A cross marks each end. LineTo leaves out its last pixel, hence +5 against -4: each arm covers
  // nine pixels, centred on the point.
  for (const CPoint& p : {a, b}) {
    ::MoveToEx(dc, p.x - 4, p.y, nullptr);
    ::LineTo(dc, p.x + 5, p.y);
    ::MoveToEx(dc, p.x, p.y - 4, nullptr);
    ::LineTo(dc, p.x, p.y + 5);
  }
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
  // The dialog's length text, centred above the middle of the line.
  if (m_Dialog != nullptr) {
    const std::u16string label = m_Dialog->FormatLineLabel();
    if (!label.empty()) {
      const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY) > 0 ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
      const int mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
      // The box ends at the line's middle, and DT_BOTTOM sets the text on that edge. Its size
      // follows the device resolution: at 144 dpi it reaches 600 pixels to each side and 120 up.
      RECT box{mx - ::MulDiv(400, dpi, 96), my - ::MulDiv(80, dpi, 96), mx + ::MulDiv(400, dpi, 96), my};
      const int old_mode = ::SetBkMode(dc, TRANSPARENT);
      const COLORREF old_colour = ::SetTextColor(dc, RGB(255, 0, 0));
      ::DrawTextW(dc, reinterpret_cast<LPCWSTR>(label.c_str()), static_cast<int>(label.size()), &box,
                  DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
      ::SetTextColor(dc, old_colour);
      ::SetBkMode(dc, old_mode);
    }
  }
}
