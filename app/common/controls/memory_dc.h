// A drawing context for one paint without flicker: drawing lands in a bitmap of the target's clip
// box, copied to the target in one block when the object goes; printer targets are drawn directly.
#pragma once

#include "platform/afx/afxwin.h"

class CMemoryDC : public CDC {
 public:
  explicit CMemoryDC(CDC* target);
  ~CMemoryDC() override;
  CMemoryDC(const CMemoryDC&) = delete;
  CMemoryDC& operator=(const CMemoryDC&) = delete;

  CMemoryDC* operator->() { return this; }
  operator CMemoryDC*() { return this; }
  BOOL IsInMemory() const { return m_bMemDC; }
  const CRect& DrawnRect() const { return m_rect; }

 private:
  CDC* m_pDC;   // the target, not owned
  CBitmap m_bitmap;
  HGDIOBJ m_oldBitmap = nullptr;
  CRect m_rect;
  BOOL m_bMemDC;
};
