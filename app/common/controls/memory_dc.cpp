/*
 * Redirects drawing into a bitmap from construction to destruction, or borrows the target's
 * handles when it is printing.
 */
#include "app/common/controls/memory_dc.h"

CMemoryDC::CMemoryDC(CDC* target) : m_pDC(target), m_bMemDC(!target->IsPrinting()) {
  if (!m_bMemDC) {
    m_bPrinting = TRUE;
    m_hDC = target->m_hDC;
    m_hAttribDC = target->m_hAttribDC;
    return;
  }
  target->GetClipBox(&m_rect);
  CreateCompatibleDC(target);
  m_bitmap.CreateCompatibleBitmap(target, m_rect.Width(), m_rect.Height());
  m_oldBitmap = ::SelectObject(m_hDC, m_bitmap.m_hObject);
  // Callers keep drawing in the target's coordinates: with a clip box at 30,40 that point lands on
  // bitmap pixel 0,0.
  SetWindowOrg(m_rect.left, m_rect.top);
}

CMemoryDC::~CMemoryDC() {
  if (m_bMemDC) {
    m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
    // first.
    if (m_oldBitmap != nullptr) ::SelectObject(m_hDC, m_oldBitmap);
  } else {
    // the target's handles stay the target's
    m_hDC = nullptr;
    m_hAttribDC = nullptr;
  }
  m_bitmap.DeleteObject();
}
