// The modified mark of a view's picture (see modified_mark.h).
#include "app/views/view/document/modified_mark.h"

#include <cstring>

#include "app/views/view/scope_view.h"

namespace {

// A 64-bit digest of the whole picture block: header, colour table and pixels.
uint64_t PictureDigest(const PackedDib* image) {
  // A null picture digests to 0, but 0 is no sign of "no file": AfterChange tests m_HasFilePixels
  // and the image pointer separately.
  if (image == nullptr) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(image);
  const size_t n = dib_total_size(image);
  // The block's length goes into the seed, so pictures of different sizes start from different
  // states.
  uint64_t h = 0xcbf29ce484222325ull ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    h = (h ^ word) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

}   // namespace

void CModifiedMark::AfterHistoryStep() {
  const bool was = (m_View->m_Flags & VF_IMAGEMODIFIED) != 0;
  m_View->m_Flags |= VF_IMAGEMODIFIED;
  if (!was) m_View->UpdateFrameTitle();
}

void CStillPictureMark::AfterChange() {
  const PackedDib* image = m_View->m_Doc.m_Image;
  const bool was = (m_View->m_Flags & VF_IMAGEMODIFIED) != 0;
  // The tests run left to right, so the pass over the whole block is spared when no file's digest
  // is remembered.
  const bool as_file = m_HasFilePixels && image != nullptr && PictureDigest(image) == m_FilePixels;
  if (as_file)
    m_View->m_Flags &= ~VF_IMAGEMODIFIED;
  else
    m_View->m_Flags |= VF_IMAGEMODIFIED;
  // Equal values mean the flag just flipped: both true, the mark went; both false, it appeared.
  // When they differ the caption already fits.
  if (was == as_file) m_View->UpdateFrameTitle();
}

void CStillPictureMark::AfterCountRendering() {
  m_View->m_Flags |= VF_IMAGEMODIFIED;
}

void CStillPictureMark::AfterCrop() {
  const bool was = (m_View->m_Flags & VF_LAYERSMODIFIED) != 0;
  m_View->m_Flags |= VF_LAYERSMODIFIED;
  if (!was) m_View->UpdateFrameTitle();
}

void CStillPictureMark::RememberFile() {
  const PackedDib* image = m_View->m_Doc.m_Image;
  m_HasFilePixels = image != nullptr;
  m_FilePixels = PictureDigest(image);
}

void CStillPictureMark::AfterImageWritten() {
  m_View->m_Flags &= ~VF_IMAGEMODIFIED;
  // The written picture becomes the new reference, so undoing back to the picture as first opened
  // counts as a change again.
  RememberFile();
}
