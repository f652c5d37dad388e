// The image view's document (see image_document.h).
#include "app/views/view/document/image_document.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "app/image/files/fits.h"
#include "app/image/files/tft.h"
#include "app/image/gdi/dib_gdi.h"
#include "app/image/picture/picture_file.h"
#include "app/image/save/tft_file_win.h"
#include "app/image/save/tft_jpeg_pictio.h"
#include "app/layers/core/layer_block.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/dialogs/save_dlg.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/ser/ser_view.h"
#include "app/views/view/view_services.h"
#include "platform/pictio/pictio.h"

using zv::views::ImageDialogText;
using zv::views::Services;
using zv::views::ShowMessage;
using ViewServicesRef = const zv::views::ViewServices&;

namespace {

// The pointer belongs to s and lasts only as long as it does. A temporary may be passed only where
// the call ends within the same expression, as in HasExtension.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

bool HasExtension(const std::u16string& path, const char16_t* ext) {
  const size_t dot = path.find_last_of(u'.');
  const size_t slash = path.find_last_of(u'\\');
  // A dot before the last backslash belongs to a folder: "C:\a.b\file" has no extension. ext is
  // given without its dot, and the comparison ignores case.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return false;
  return ::lstrcmpiW(W(path.substr(dot + 1)), reinterpret_cast<const WCHAR*>(ext)) == 0;
}

// "%s" of a translated format text replaced by the values in order.
std::u16string Format(std::u16string text, const std::u16string& a, const std::u16string& b = {}) {
  size_t at = text.find(u"%s");
  if (at != std::u16string::npos) {
    text.replace(at, 2, a);
    // The second search starts behind the inserted value, so a "%s" inside a file name is not
    // taken for the next placeholder. A text with fewer placeholders than values simply drops the
    // rest.
    at = text.find(u"%s", at + a.size());
    if (at != std::u16string::npos) text.replace(at, 2, b);
  }
  return text;
}

}   // namespace

using zv::views::PostFramePos;

void CImageDocument::ResetImage() {
  m_Path.clear();
  // All flags go at once, the from-file and modified marks included; whoever loads the next
  // picture sets what applies to it.
  m_View->m_Flags = 0;
  m_Mark->Forget();
  m_FileInfo = ImageFileInfo{};
  dib_free(m_Image);
  m_Image = nullptr;
  // The display copy was made from the image just freed and must not outlive it.
  m_View->FreeDisplayDib();
}

// The copy belongs to the caller, who frees it with dib_free. Null comes back when there is no
// image.
PackedDib* CImageDocument::CopyImage() const {
  return m_Image != nullptr ? dib_duplicate(m_Image) : nullptr;
}

// Gives the calibration first, then the horizontal value in the picture's header, and 0.0 when no
// image is loaded.
double CImageDocument::PixelsPerMetre() const {
  if (m_FileInfo.pixels_per_metre > 0) return m_FileInfo.pixels_per_metre;
  return m_Image != nullptr ? m_Image->biXPelsPerMeter : 0.0;
}

bool CImageDocument::IsLayerModified() const {
  // In the astronomy mode measurements are neither read nor written by LoadTft and SaveTft, so
  // they cannot count as unsaved.
  if (zv::views::Services().astronomy) return false;
  // For a picture marked VF_FROMFILE, layers that were added and then all removed again leave
  // nothing to save. The TFT branch of OpenImageFile does not set that flag, so removing the last
  // layer of a TFT still counts as a change.
  return (m_View->m_Flags & VF_LAYERSMODIFIED) &&
         (!(m_View->m_Flags & VF_FROMFILE) || !m_View->m_Layers.layers_.empty());
}

bool CImageDocument::IsModified() const {
  return (m_View->m_Flags & VF_IMAGEMODIFIED) || IsLayerModified();
}

std::u16string CImageDocument::FrameTitle() const {
  const size_t slash = m_Path.find_last_of(u'\\');
  std::u16string t = slash == std::u16string::npos ? m_Path : m_Path.substr(slash + 1);
  // The asterisk is part of the returned text; SaveModified takes it off again before it names the
  // picture in its question.
  if (IsModified()) t += u"*";
  return t;
}

bool CImageDocument::HasFileExtension(const std::u16string& path, const char16_t* ext) {
  return HasExtension(path, ext);
}

bool CImageDocument::IsTftPath(const std::u16string& path) const {
  return HasExtension(path, u"tft");
}

// The file's picture through the one reader chooser, with the application's codec and demosaic.
bool CImageDocument::OpenPicture(const WCHAR* path, zv::OpenedPicture* out) const {
  // OpenImageFile, OpenSerFile and LoadTft all read through this one call, so codec and demosaic
  // settings need to be set here only.
  ViewServicesRef svc = Services();
  zv::PictureFileOptions options;
  options.astronomy = svc.astronomy;
  options.pictio = svc.pictio;
  options.ser_demosaic = svc.ser_demosaic;
  return zv::OpenPictureFile(path, options, out);
}

int CImageDocument::OpenImageFile(const WCHAR* path) {
  const std::u16string p(reinterpret_cast<const char16_t*>(path));
  // The old picture goes before the new file is tried. A failed opening therefore leaves an empty
  // document, which is why each failure closes the frame.
  ResetImage();
  m_HasFile = 1;
  m_Path = p;
  m_View->UpdateFrameTitle();
  // The close is posted and not done directly, so the frame and this document are still there
  // until the opening call has returned.
  auto close_frame = [this] {
    if (m_View->m_Frame != nullptr && m_View->m_Frame->m_hWnd != nullptr)
      ::PostMessageW(m_View->m_Frame->m_hWnd, WM_CLOSE, 0, 0);
  };
  const ViewServicesRef svc = Services();
  switch (zv::ChoosePictureReader(path, svc.astronomy)) {
    case zv::PictureReader::kTft: {
      std::u16string error;
      if (!LoadTft(path, &error)) {
        // An empty error text means there is nothing to show, and the frame closes without a
        // message.
        if (!error.empty()) ShowMessage(error, MB_ICONWARNING);
        close_frame();
        return 0;
      }
      m_Path = p;
      m_HasFile = 1;
      break;
    }
    case zv::PictureReader::kSer:
      // OpenSerFile shows its own message on failure, so this branch only closes the frame.
      if (!OpenSerFile(p)) {
        close_frame();
        return 0;
      }
      break;
    default: {
      m_FileInfo = ImageFileInfo{};
      zv::OpenedPicture picture;
      if (!OpenPicture(path, &picture)) {
        if (!picture.error.empty()) ShowMessage(picture.error, MB_ICONWARNING);
        close_frame();
        return 0;
      }
      // A picture that opens incomplete says so (the codec filled in what the file lacks).
      if (!picture.note.empty()) ShowMessage(picture.note, MB_ICONINFORMATION);
      m_FileInfo = picture.info;
      m_Path = p;
      m_HasFile = 1;
      // The zoom is fitted while picture still holds the bitmap; the exchange below empties that
      // pointer and makes the document the owner.
      m_View->m_Zoom.SetBestFit(picture.dib);
      m_Image = std::exchange(picture.dib, nullptr);   // decoded into a block of ours, kept as it is
      m_View->FreeDisplayDib();
      m_View->OnImageChanged(kSizeAndResolutionChanged);
      m_Mark->RememberFile();
      m_View->m_Flags |= VF_FROMFILE;
      break;
    }
  }
  m_View->UpdateFrameTitle();
  // The recent list gets the path only here, after a successful load, so files that failed to open
  // do not enter it.
  if (svc.add_recent) svc.add_recent(path);
  return 1;
}

// The sequence is read from a read-only handle, so a file the user may not write (or one on a
// read-only medium) opens all the same; deleting a frame then refuses with a message.
int CImageDocument::OpenSerFile(const std::u16string& path) {
  // The previous sequence is closed before the new file is read, but its object is deleted only
  // once the new one has opened. After a failure m_Ser therefore still points to the old object.
  if (m_View->m_Ser != nullptr) ser_close(m_View->m_Ser);
  zv::OpenedPicture picture;
  if (!OpenPicture(W(path), &picture)) {
    // The reader's failure kind picks the text: damaged and unsupported have their own, and any
    // other reason is reported as a file that cannot be opened.
    const std::u16string text =
        picture.failure == zv::PictureFailure::kDamaged
            ? ImageDialogText("ids_layerdll_errorfile", u"The file is damaged or is not a SER file.")
        : picture.failure == zv::PictureFailure::kUnsupported
            ? ImageDialogText("ids_unsupport_format", u"The image format is not supported.")
            : ImageDialogText("ids_layerdll_openfail", u"The file cannot be opened.");
    ShowMessage(text, MB_ICONWARNING);
    return 0;
  }
  delete m_View->m_Ser;
  // release() hands the sequence to the view, which from now on has to close and delete it.
  m_View->m_Ser = picture.ser.release();
  m_Path = path;
  m_HasFile = 1;
  m_View->m_Zoom.SetBestFit(picture.dib);
  m_Image = std::exchange(picture.dib, nullptr);
  m_View->FreeDisplayDib();
  m_View->OnImageChanged(kSizeAndResolutionChanged);
  m_View->m_Flags |= VF_FROMFILE;
  // The slider needs the frame count of the new sequence, so it is shown after m_Ser has been
  // replaced.
  if (m_View->m_Frame != nullptr)
    m_View->m_Frame->ShowSeekSlider(static_cast<int>(ser_field(*m_View->m_Ser, kSerFrameCount)));
  PostFramePos(m_View->m_Ser);
  return 1;
}

int CImageDocument::LoadTft(const WCHAR* path, std::u16string* error) {
  zv::OpenedPicture picture;
  if (!OpenPicture(path, &picture)) {
    if (error != nullptr) *error = picture.error;
    return 0;
  }
  // The variant read from the file is kept because SaveTft writes the file back in the same one.
  m_TftVariant = picture.tft_variant;
  m_View->m_Zoom.SetBestFit(picture.dib);
  m_Image = std::exchange(picture.dib, nullptr);
  m_View->FreeDisplayDib();
  // Layers are parsed only when the file has a non-empty block and the astronomy mode is off.
  if (!Services().astronomy && picture.has_layers && !picture.layers.empty())
    zv::layers::ParseLayerBlock(m_View->m_Layers, picture.layers.data(), picture.layers.size());
  // The modified flags are cleared after the layers were read in, so a freshly opened file does
  // not count as changed.
  m_View->m_Flags &= ~(VF_IMAGEMODIFIED | VF_LAYERSMODIFIED);
  m_View->OnImageChanged(kSizeAndResolutionChanged);
  m_Mark->RememberFile();
  return 1;
}

// Writes the image together with the view's layers. A null image stands for the document's own,
// and error receives a text only when the call returns FALSE.
BOOL CImageDocument::SaveTft(const WCHAR* path, std::u16string* error, const PackedDib* image) {
  const ViewServicesRef svc = Services();
  std::unique_ptr<zv::PictioTftJpegCodec> codec;
  // Without the picture library codec stays null and the options pass that on; it must live until
  // SaveTftFile has returned, since the options hold only its plain pointer.
  if (svc.pictio != nullptr) codec = std::make_unique<zv::PictioTftJpegCodec>(*svc.pictio);
  std::vector<uint8_t> layers;
  if (!svc.astronomy) zv::layers::WriteLayerBlock(m_View->m_Layers, layers, 0, 0);
  TftWriteOptions options;
  // Both settings are forced into their ranges before use: a stored quality of 120 is written as
  // 100, a variant of -1 as 0.
  options.variant = static_cast<TftVariant>(std::clamp(m_TftVariant, 0, 2));
  options.jpeg_quality = std::clamp(zv::views::TftQualitySetting(svc.profile), 0, 100);
  options.layers = &layers;
  options.codec = codec.get();
  DWORD os_error = 0;
  const TftResult r = zv::SaveTftFile(path, image != nullptr ? image : m_Image, options, &os_error);
  if (r == kTftOk) return TRUE;
  if (error != nullptr) {
    const std::string text = tft_error_text(r, 0);
    *error = zv::SystemErrorText(os_error);
    // The system's own error text is preferred. Only when it is empty does the TFT result text
    // stand in, widened character by character, which holds for plain ASCII.
    if (error->empty()) *error = std::u16string(text.begin(), text.end());
  }
  return FALSE;
}

// The result is a set of bits for what was written, 0 for a failure, or one of the codes
// kWriteCancelled and kWriteReselect. Failures are reported to the user here, so callers only look
// at the result.
int CImageDocument::WriteImageFile(const WCHAR* path, PackedDib* image, ImageFileInfo* options) {
  if (image == nullptr) return 0;
  const ViewServicesRef svc = Services();
  const std::u16string p(reinterpret_cast<const char16_t*>(path));
  // The file the picture came from holds more than the window (deeper samples, transparency): writing
  // over it, or in a format that could have kept that, loses it, so the user is asked first.
  if (m_FileInfo.held_beyond != 0 && m_HasFile &&
      (lstrcmpiW(path, W(m_Path)) == 0 || HasExtension(p, u"tif") || HasExtension(p, u"tiff") ||
       HasExtension(p, u"png")) &&
      ShowMessage(Format(ImageDialogText("ids_zoltview_savelosesdetail",
                                         u"%s holds more than this window shows (samples of more than 8 bits or "
                                         u"transparency); the picture is saved as the window shows it and the "
                                         u"rest is lost.\nSave it anyway?"),
                         m_Path),
                  MB_ICONWARNING | MB_YESNO) != IDYES)
    return kWriteCancelled;
  dib_fix_clr_used(image);
  const std::u16string fail2 = ImageDialogText("ids_zoltview_savefilefail2", u"Failed to save the file %s.");
  // In the astronomy mode this branch is skipped, and a .tft name goes on to the general writer
  // below.
  if (!svc.astronomy && IsTftPath(p)) {
    std::u16string why;
    // A TFT holds picture and measurements in one file, so both bits are returned and both kinds
    // of change count as saved.
    if (SaveTft(path, &why, image)) return kWroteLayers | kWroteImage;
    ShowMessage(Format(fail2, p) + (why.empty() ? u"" : u"\n" + why), MB_ICONWARNING);
    return 0;
  }
  // The short extension "fit" is taken as FITS only in the astronomy mode; "fits" is taken in
  // either.
  if (HasExtension(p, u"fits") || (svc.astronomy && HasExtension(p, u"fit"))) {
    const std::string unix_path = zv::UnixPath(W(p));
    // The writer takes the table depths, 24 and 48 bits; any other picture is written in 24 bits.
    PackedDib* converted = nullptr;
    if (image->biBitCount == 16 || image->biBitCount == 32) converted = dib_to_24bit(image, dib_block_size(image));
    // A path that cannot be turned into a Unix path counts as a failed write. The conversion works
    // on a copy that is freed right after, so the caller's picture keeps its depth.
    const int status = unix_path.empty() ? -1 : save_fits_dib(unix_path, converted != nullptr ? converted : image);
    dib_free(converted);
    if (status == 0) return kWroteImage;
    ShowMessage(Format(fail2, p), MB_ICONWARNING);
    return 0;
  }
  // TFT and FITS have returned by now, so the reminder concerns formats written through the
  // picture library. Answer 3 sends the user back to choose another file, 2 stops the save, and
  // anything else goes on.
  if (m_View->HasMeasurements() && zv::views::SettingInt("Settings", "RemindSaveNotSft", 1) != 0) {
    zv::views::CSftDlg dlg(svc.profile_writer, AfxGetMainWnd());
    dlg.DoModal();
    if (dlg.m_result == 3) return kWriteReselect;
    if (dlg.m_result == 2) return kWriteCancelled;
  }
  const int32_t xp = image->biXPelsPerMeter, yp = image->biYPelsPerMeter;
  // Without calibration the header's resolution is set to zero just for the write. The two values
  // saved above are put back whether or not the write worked, because image is usually the live
  // picture and its scale is still needed.
  if (options->save_with_calibration == 0) image->biXPelsPerMeter = image->biYPelsPerMeter = 0;
  const bool ok = svc.pictio != nullptr && zv::SaveDibWithPictIO(*svc.pictio, path, image, options);
  image->biXPelsPerMeter = xp;
  image->biYPelsPerMeter = yp;
  if (ok) return kWroteImage;
  // The library's own reason is shown when it left one; otherwise the general message names only
  // the file.
  const std::u16string lib_error(options->error_text);
  if (!lib_error.empty())
    ShowMessage(Format(ImageDialogText("ids_zoltview_savefilefail1", u"Failed to save the file %s: %s"), p, lib_error),
                MB_ICONWARNING);
  else
    ShowMessage(Format(fail2, p), MB_ICONWARNING);
  return 0;
}

void CImageDocument::ClearModified(int result) {
  // The flags are remembered so that the title is redrawn only when its asterisk may have changed.
  const uint32_t before = m_View->m_Flags;
  if (result & kWroteImage) m_FileInfo.held_beyond = 0;   // the file written holds what the window does
  if (result & kWroteImage) m_Mark->AfterImageWritten();
  // Writing only the image leaves this flag set: measurements saved with a JPEG are not in that
  // file, so the document goes on counting as changed.
  if (result & kWroteLayers) m_View->m_Flags &= ~VF_LAYERSMODIFIED;
  if (before != m_View->m_Flags) m_View->UpdateFrameTitle();
}

int CImageDocument::RunSaveAsDialog(std::u16string* path, ImageFileInfo* options, bool has_shapes, bool calibrated,
                                    const PackedDib* image) {
  const ViewServicesRef svc = Services();
  std::memset(options, 0, 608);
  std::u16string name = *path;
  if (name.find(u'\\') != std::u16string::npos) {
    const size_t dot = name.find_last_of(u'.');
    const size_t slash = name.find_last_of(u'\\');
    // With measurements the proposal switches to TFT, the format that keeps them: "C:\a\cell.jpg"
    // becomes "C:\a\cell.tft". Otherwise only a dng extension is cut off, so "C:\a\img.dng" is
    // proposed as "C:\a\img".
    if (has_shapes) {
      name = (dot != std::u16string::npos && dot > slash ? name.substr(0, dot) : name) + u".tft";
    } else if (HasExtension(name, u"dng") && dot != std::u16string::npos) {
      name = name.substr(0, dot);
    }
  }
  // The dialog keeps a bare pointer into this string, so it has to live until DoModal has
  // returned.
  const std::u16string filters = zv::views::SaveFilterList(image != nullptr ? image : m_Image);
  zv::views::CSaveDlg dlg(calibrated ? TRUE : FALSE, W(name), svc.pictio, svc.profile, svc.profile_writer);
  dlg.m_ofn.lpstrFilter = W(filters);
  dlg.m_ofn.nFilterIndex = 1;
  // The dialog keeps the types' patterns, as many as the list has entries, to match the name to the
  // type shown and the type chosen (without them the name kept its extension whatever the type).
  size_t entries = 0;
  for (size_t i = 0; i < filters.size(); ++i)
    if (filters[i] == u'\0') ++entries;
  // Each type takes two strings, its name and its pattern, each ended by a zero: six zeros mean
  // three types.
  dlg.m_ofn.nMaxCustFilter = static_cast<DWORD>(entries / 2);
  if (has_shapes) dlg.m_ofn.lpstrDefExt = L"tft";
  dlg.BuildExtensionList();
  dlg.InitFileName(nullptr);
  // On cancel path keeps the caller's value; it is overwritten only after the dialog was accepted.
  if (dlg.DoModal() != IDOK) return 0;
  options->format_id = dlg.m_formatId;
  // The library's option record is copied as raw bytes to offset 4 of the block. The assertion
  // stops the build if the record ever outgrows the 24 bytes allowed for it.
  static_assert(sizeof(pictio::IoptRecord) <= 24);
  std::memcpy(reinterpret_cast<uint8_t*>(options) + 4, &dlg.m_options, sizeof dlg.m_options);
  options->tft_variant = dlg.m_tftVariant;
  options->tft_jpeg_quality = dlg.m_tftQuality;
  options->save_with_calibration = dlg.m_saveWithCalibration;
  *path = reinterpret_cast<const char16_t*>(static_cast<LPCWSTR>(dlg.GetPathName()));
  // The chosen extension is remembered for later saves, except for TFT.
  if (!HasExtension(*path, u"tft") && svc.profile_writer != nullptr) {
    const size_t dot = path->find_last_of(u'.');
    if (dot != std::u16string::npos) svc.profile_writer->WriteString("titleext", "save", path->substr(dot + 1));
  }
  return 1;
}

int CImageDocument::DoFileSaveAs() {
  if (m_Image == nullptr) return 0;
  const ViewServicesRef svc = Services();
  // The dialog offers calibration only when both header values are at least 1; a calibrated view
  // whose header lacks one of them does not count.
  const bool calibrated = m_View->m_Calibrated && m_Image->biXPelsPerMeter >= 1 && m_Image->biYPelsPerMeter >= 1;
  std::u16string path;
  int result = 0;
  // The loop runs again only for kWriteReselect, when the user wants another file after the
  // reminder. Options and path are set up anew each time, so nothing from the rejected choice
  // stays.
  for (;;) {
    ImageFileInfo options{};
    // No old name is proposed for a picture marked as never saved, nor for a FITS file in the
    // astronomy mode.
    const bool propose = m_FileInfo.format_id != kFormatNeverSaved &&
                         !(svc.astronomy && (HasExtension(m_Path, u"fit") || HasExtension(m_Path, u"fits")));
    path = propose ? m_Path : std::u16string();
    if (!RunSaveAsDialog(&path, &options, m_View->HasMeasurements(), calibrated)) return 0;
    // RunSaveAsDialog clears the whole block, so the capture data can be put in only after it has
    // returned.
    if (m_FileInfo.capture.valid) options.capture = m_FileInfo.capture;
    // The new picture's block takes the TFT variant the dialog chose.
    if (IsTftPath(path)) m_TftVariant = std::clamp(options.tft_variant, 0, 2);
    result = WriteImageFile(W(path), m_Image, &options);
    // The two special codes are dealt with before the result is tested as bits further down.
    if (result == kWriteCancelled) return 0;
    if (result != kWriteReselect) break;
  }
  if (!(result & (kWroteImage | kWroteLayers))) return 0;
  ClearModified(result);
  // The view follows the file it was saved as, so the next Save writes that file and not the old one.
  m_Path = path;
  m_HasFile = 1;
  m_View->UpdateFrameTitle();
  if (svc.add_recent) svc.add_recent(W(path));
  return 1;
}

int CImageDocument::QuickSaveImage(PackedDib* image, double pixels_per_metre) {
  if (image == nullptr) return 0;
  zv::views::ViewServices& svc = Services();
  dib_fix_clr_used(image);
  ImageFileInfo options{};
  options.pixels_per_metre = pixels_per_metre;
  options.save_with_calibration = 1;
  const std::u16string folder = svc.quick_save_folder ? svc.quick_save_folder() : std::u16string();
  // Quick Save never asks for a folder: without one it tells the user and gives up before a name
  // is made.
  if (folder.empty()) {
    ShowMessage(ImageDialogText("ids_zoltview_savefilefail3", u"No folder is set for Quick Save."), MB_ICONWARNING);
    return 0;
  }
  if (svc.pictio == nullptr) return 0;
  WCHAR name[MAX_PATH];
  // The same options block goes to the name builder and then to the writer, so the file is written
  // with the options its name was built with.
  if (!zv::BuildAutoFileName(name, W(folder), static_cast<long long>(m_View->m_Created), m_View->HasMeasurements(),
                             false, m_View->m_Number, &options, svc.auto_names, svc.counter, *svc.pictio))
    return 0;
  std::u16string path(reinterpret_cast<const char16_t*>(name));
  if (zv::views::SettingInt("QuickSave", "ShowRenameDlg", 0) != 0) {
    zv::views::CQuicksaveRenameDlg dlg(path, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK) return 0;
    path = dlg.JoinedPath(folder);
  }
  const int result = WriteImageFile(W(path), image, &options);
  if (!(result & (kWroteImage | kWroteLayers))) return 0;
  // Another picture passed in, such as a copy, leaves the document's modified state alone. A
  // document that already has a file also keeps its path, unlike after Save As, where the view
  // follows the new file.
  if (image == m_Image) {
    ClearModified(result);
    if (!m_HasFile) {
      m_HasFile = 1;
      m_Path = path;
      m_View->UpdateFrameTitle();
    }
  }
  if (svc.add_recent) svc.add_recent(W(path));
  return 1;
}

// TRUE lets the caller go on, FALSE stops it. Answer 0 asks the user, 1 and 4 save without asking,
// and any other value goes on without saving.
BOOL CImageDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  switch (zv::views::g_SavePromptAnswer) {
    case 0: {
      const bool image = (m_View->m_Flags & VF_IMAGEMODIFIED) != 0;
      const char* key = !image              ? "ids_zoltview_savelayer"
                        : IsLayerModified() ? "ids_zoltview_saveboth"
                                            : "ids_zoltview_saveimage";
      const char16_t* fallback = !image              ? u"Save the changed measurements of %s?"
                                 : IsLayerModified() ? u"Save the changed image and measurements of %s?"
                                                     : u"Save the changed image %s?";
      // The picture's window is brought to the front before the question, so the user sees which
      // one is meant.
      if (m_View->m_Frame != nullptr && m_View->m_Frame->m_hWnd != nullptr) m_View->m_Frame->MDIActivate();
      // The question names the picture without the title's modified mark.
      std::u16string name = FrameTitle();
      if (!name.empty() && name.back() == u'*') name.pop_back();
      const int answer = ShowMessage(Format(ImageDialogText(key, fallback), name), MB_ICONQUESTION | MB_YESNOCANCEL);
      // Cancel stops the caller, while No lets it go on and gives up the changes; only Yes reaches
      // the save below.
      if (answer == IDCANCEL) return FALSE;
      if (answer == IDNO) return TRUE;
      break;
    }
    case 1:
    case 4: break;
    default: return TRUE;
  }
  // A save that fails or is broken off also returns FALSE, so the changes are not lost by closing.
  return m_View->DoFileSave() ? TRUE : FALSE;
}

void CImageDocument::SaveToFile(const WCHAR* path, const ImageFileInfo* info) {
  // The block is a copy, so the quality, error text and variant set below do not reach the
  // caller's options or m_FileInfo.
  ImageFileInfo block = info != nullptr ? *info : m_FileInfo;
  block.jpeg_quality = 75;
  // WriteImageFile shows this text when a save fails, so one left from an earlier attempt must not
  // be there.
  std::memset(block.error_text, 0, sizeof block.error_text);
  block.tft_variant = m_TftVariant;
  std::u16string target = path != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(path)) : m_Path;
  // Saving measurements under the document's own name goes to a TFT beside it: "C:\a\cell.jpg"
  // leads to "C:\a\cell.tft". As the user did not choose that name, an existing file is replaced
  // only after a question; a path given by the caller is used as it is.
  if (path == nullptr && m_View->HasMeasurements()) {
    const size_t dot = target.find_last_of(u'.');
    const size_t slash = target.find_last_of(u'\\');
    target = (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) ? target.substr(0, dot)
                                                                                            : target) +
             u".tft";
    if (::GetFileAttributesW(W(target)) != INVALID_FILE_ATTRIBUTES &&
        ShowMessage(Format(ImageDialogText("ids_zoltview_savedlg_replace", u"%s already exists.\nReplace it?"), target),
                    MB_ICONWARNING | MB_YESNO) != IDYES)
      return;
  }
  const int result = WriteImageFile(W(target), m_Image, &block);
  // The cancel and failure results end here, before any modified mark is cleared.
  if (!(result & (kWroteImage | kWroteLayers))) return;
  ClearModified(result);
  if (path != nullptr) {
    m_HasFile = 1;
    m_Path = target;
  }
  m_View->UpdateFrameTitle();
}
