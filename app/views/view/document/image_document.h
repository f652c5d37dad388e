// The document of an image view: the picture with its path, its file information and its modified
// mark (modified_mark.h, the form the view's kind chose), and the file work on them: opening
// (TFT, SER, FITS, the codec's formats), writing by the extension, Save As, Quick Save, the close
// prompt and the batch save. The view owns one; the layers, the flag word and the zoom stay the view's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/image/core/dib.h"
#include "app/views/view/document/modified_mark.h"
#include "platform/afx/afxwin.h"
#include "platform/pictio/picture_block.h"

class CScopeView;
namespace zv {
struct OpenedPicture;
}

class CImageDocument {
 public:
  // mark: the still picture's form, or null for a picture without the mark.
  CImageDocument(CScopeView* view, std::unique_ptr<CModifiedMark> mark)
      : m_Mark(mark != nullptr ? std::move(mark) : std::make_unique<CModifiedMark>(view)), m_View(view) {}
  CImageDocument(const CImageDocument&) = delete;
  CImageDocument& operator=(const CImageDocument&) = delete;

  bool HasImage() const { return m_Image != nullptr; }
  PackedDib* CopyImage() const;
  // The calibrated pixels per metre the file gave, else the picture's own.
  double PixelsPerMetre() const;
  // The picture freed, the path, the flags and the file information cleared.
  void ResetImage();
  bool IsModified() const;
  bool IsLayerModified() const;
  // The caption text: the name after the last backslash, "*" when modified.
  std::u16string FrameTitle() const;
  // The picture's modified mark: what changes the picture tells it (and the caption follows).
  CModifiedMark& Mark() { return *m_Mark; }
  // What a write (WriteImageFile's result) saved is no longer marked modified.
  void ClearModified(int result);

  // ---- files ----
  int OpenImageFile(const WCHAR* path);
  int LoadTft(const WCHAR* path, std::u16string* error);
  int OpenSerFile(const std::u16string& path);
  bool OpenPicture(const WCHAR* path, zv::OpenedPicture* out) const;
  // The picture (the document's own when null) with the view's layers as a TFT file.
  BOOL SaveTft(const WCHAR* path, std::u16string* error, const PackedDib* image = nullptr);
  int WriteImageFile(const WCHAR* path, PackedDib* image, ImageFileInfo* options);
  int DoFileSaveAs();
  int QuickSaveImage(PackedDib* image, double pixels_per_metre);
  // The save dialog for the picture (the document's own when null): 1 with the chosen path and options.
  int RunSaveAsDialog(std::u16string* path, ImageFileInfo* options, bool has_shapes, bool calibrated,
                      const PackedDib* image = nullptr);
  BOOL SaveModified();
  void SaveToFile(const WCHAR* path, const ImageFileInfo* info);
  bool IsTftPath(const std::u16string& path) const;
  // Whether the path's extension (after the last dot of its name) is ext, in any letter case.
  static bool HasFileExtension(const std::u16string& path, const char16_t* ext);

  PackedDib* m_Image = nullptr;
  std::u16string m_Path;   // the file, or "%04u" of a new image; empty without an image
  ImageFileInfo m_FileInfo{};
  int32_t m_TftVariant = 0;
  int32_t m_HasFile = 0;

 private:
  std::unique_ptr<CModifiedMark> m_Mark;
  CScopeView* m_View;
};
