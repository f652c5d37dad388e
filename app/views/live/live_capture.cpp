// Still capture of the live frames: F8 by the network, still-pin or preview road, the capture
// information of a grab, the resolution ratios behind the pixel size, and raw frames written as FITS
// (astronomy mode) or DNG (see live_video.h).
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/common/scope_messages.h"
#include "app/common/sdk/camera_sdk.h"
#include "app/image/files/fits.h"
#include "app/image/picture/picture_file.h"
#include "app/image/save/pictio_open.h"
#include "app/layers/core/layer_block.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/live/live_video.h"
#include "app/views/magn/magn_file.h"
#include "app/views/naming/capture_naming.h"
#include "app/views/naming/rules/capture_rules.h"
#include "app/views/view/view_services.h"
#include "platform/afx/afxdlgs.h"
#include "platform/strmbase/vidcap_interfaces.h"
#include "platform/vidlink/client/vidlink_client.h"
#include "platform/zoltnam/instance_record.h"

const CaptureVidlinkApi& CaptureVidlink() {
  // The entries are looked up once, at the first call. Test an entry before calling it, as
  // OnCaptureImage does with the still one.
  static const CaptureVidlinkApi api = [] {
    CaptureVidlinkApi a;
    a.vidlink_grabber_stillimage = VidlinkEntry<decltype(&::vidlink_grabber_stillimage)>("vidlink_grabber_stillimage");
    a.vidlink_start_capture_astro =
        VidlinkEntry<decltype(&::vidlink_start_capture_astro)>("vidlink_start_capture_astro");
    a.vidlink_get_capture_error = VidlinkEntry<decltype(&::vidlink_get_capture_error)>("vidlink_get_capture_error");
    a.vidlink_get_capture_file = VidlinkEntry<decltype(&::vidlink_get_capture_file)>("vidlink_get_capture_file");
    return a;
  }();
  return api;
}

int CVideoFrame::CaptureMode() const {
  // Mode 1 makes the capture handlers write a raw file; in other modes they open the picture in a
  // window. Without the service the mode is 0.
  return m_LiveServices.captureMode ? m_LiveServices.captureMode() : 0;
}

bool CVideoFrame::WantsStill() const {
  // Only device kind 0 can take the still road; a missing paneDeviceKind service counts as kind 0,
  // a missing wantsStillCapture as no.
  return (m_LiveServices.paneDeviceKind ? m_LiveServices.paneDeviceKind() : 0) == 0 &&
         m_LiveServices.wantsStillCapture && m_LiveServices.wantsStillCapture();
}

namespace {

// IID_ICameraControl and IID_IAMCameraControl, kept here so that this module needs no GUID library.
constexpr IID kIidCameraControl = {0x2ba1785d, 0x4d1b, 0x44ef, {0x85, 0xe8, 0xc7, 0xf1, 0xd3, 0xf2, 0x01, 0x84}};
constexpr IID kIidAmCameraControl = {0xc6e13370, 0x30ac, 0x11d0, {0xa1, 0x8c, 0x00, 0xa0, 0xc9, 0x11, 0x89, 0x56}};

const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

void CopyName(char out[32], const char16_t* name) {
  out[0] = 0;
  if (name == nullptr) return;
  // When the converted name does not fit, WideCharToMultiByte leaves it without a terminator, so
  // the last byte is set by hand.
  WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(name), -1, out, 31, nullptr, nullptr);
  out[31] = 0;
}

// The exposure exponent of a DirectShow device, from ICameraControl (preferred) or IAMCameraControl.
bool DeviceExposureExponent(CScopeFrame* f, LONG* exponent) {
  const VidlinkApi& api = Vidlink();
  if (!api.vidlink_get_interface) return false;
  LONG flags = 0;
  bool ok = false;
  // The returned interface carries a reference, which is released here whether or not the read
  // succeeds.
  if (auto* cc = static_cast<ICameraControl*>(api.vidlink_get_interface(f->m_Graph, &kIidCameraControl))) {
    ok = SUCCEEDED(cc->get_Exposure(exponent, &flags));
    cc->Release();
  }
  // Reached both when the first interface is missing and when it could not give the exposure.
  if (!ok)
    if (auto* am = static_cast<IAMCameraControl*>(api.vidlink_get_interface(f->m_Graph, &kIidAmCameraControl))) {
      ok = SUCCEEDED(am->Get(4 /* CameraControl_Exposure */, exponent, &flags));
      am->Release();
    }
  return ok;
}

// Returns FALSE in every case, so a saver can return its result directly. An automatic save fails
// without a message box, which would hold up an unattended run.
BOOL ReportSaveFailure(BOOL automatic) {
  if (!automatic)
    AfxMessageBox(W(zv::views::ImageDialogText("ids_zoltview_savefilefail3", u"The file could not be saved.")),
                  MB_ICONERROR);
  return FALSE;
}

// The raw file's path: an automatic name in the folder, or the user's choice.
bool RawFilePath(CScopeFrame* f, const WCHAR* folder, BOOL automatic, bool fits, WCHAR path[MAX_PATH]) {
  path[0] = 0;
  zv::views::ViewServices& svc = zv::views::Services();
  if (automatic) {
    if (svc.pictio == nullptr) return false;
    // A copy, so that forcing the astronomy flag to match the file type does not alter the shared
    // settings.
    zv::AutoNameSettings names = svc.auto_names;
    names.astronomy = fits;
    return zv::BuildAutoFileName(path, folder, static_cast<long long>(std::time(nullptr)), false, true, 0, nullptr,
                                 names, svc.counter, *svc.pictio);
  }
  CFileDialog dlg(FALSE, fits ? L".fit" : L".dng", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  fits ? L"FITS (*.fit)|*.fit|All Files (*.*)|*.*||" : L"DNG Files (*.dng)|*.dng|All Files (*.*)|*.*||",
                  f);
  // Cancelling gives false, and the savers then return FALSE without an error message.
  if (dlg.DoModal() != IDOK) return false;
  lstrcpynW(path, dlg.GetPathName(), MAX_PATH);
  return path[0] != 0;
}

// The record of a network picture, posted from the SDK's thread to the main frame.
struct NetCaptureRecord {
  // The record owns both blocks, and it and they come from the malloc family. Either pointer is
  // null when the SDK sent nothing or memory ran out.
  void* picture;
  size_t length;
  BITMAPINFOHEADER* header;
};

// The main frame that receives network pictures, taken on the user-interface thread when one is asked for.
volatile HWND g_NetCaptureTarget = nullptr;

void FreeNetCaptureRecord(NetCaptureRecord* r) {
  if (r == nullptr) return;
  std::free(r->picture);
  std::free(r->header);
  std::free(r);
}

}   // namespace

// Writes just what the source can tell and leaves the other fields alone, so the caller must pass
// a cleared info. Kind 3 is read through DirectShow, kind 1 through the camera object and kind 2
// through the network instance record.
void FillCaptureSource(CScopeFrame* f, CaptureInfo* info) {
  if (f->m_SourceKind == 3) {
    LONG exponent = 0;
    if (DeviceExposureExponent(f, &exponent)) {
      const zv::live::Exposure e = zv::live::ExposureFromExponent(exponent);
      info->exposure_numerator = e.numerator;
      info->exposure_denominator = e.denominator;
    }
  } else if (f->m_SourceKind == 1 && f->m_Camera != nullptr) {
    auto* camera = static_cast<IZoltcam*>(f->m_Camera);
    IZoltcamInternalInternal* internal = nullptr;
    const ModelDescriptor* model = nullptr;
    if (SUCCEEDED(camera->QueryInterface(IID_IZoltcamInternalInternal, reinterpret_cast<void**>(&internal))) &&
        internal) {
      if (SUCCEEDED(internal->get_ModelInfo(&model)) && model) CopyName(info->model, model->productName);
      internal->Release();
    }
    // A filter that does not hand out the camera's internal interface still names its camera.
    IZoltcamSerialNumber* serial = nullptr;
    // An empty model means that the internal interface gave no name; this is one reason why info
    // has to arrive cleared.
    if (info->model[0] == 0 &&
        SUCCEEDED(camera->QueryInterface(IID_IZoltcamSerialNumber, reinterpret_cast<void**>(&serial))) && serial) {
      char name[64] = {};
      if (SUCCEEDED(serial->get_Name(name))) lstrcpynA(info->model, name, sizeof info->model);
      serial->Release();
    }
    unsigned us = 0;
    // The SDK's exported function is preferred; the object's own method serves when the export was
    // not found.
    const HRESULT hr = zv::g_CameraSdk.Zoltcam_get_ExpoTime ? zv::g_CameraSdk.Zoltcam_get_ExpoTime(camera, &us)
                                                            : camera->get_ExpoTime(&us);
    if (SUCCEEDED(hr)) {
      const zv::live::Exposure e = zv::live::ExposureFromMicroseconds(us);
      info->exposure_numerator = e.numerator;
      info->exposure_denominator = e.denominator;
    }
  } else if (f->m_SourceKind == 2 && f->m_Camera != nullptr && zv::g_CameraSdk.Zoltnam_get_Inst) {
    uint8_t record[kZoltnamInstSize] = {};
    if (const void* inst = zv::g_CameraSdk.Zoltnam_get_Inst(record, f->m_Camera)) {
      const std::u16string name = zoltnam::ParseInstance(static_cast<const uint8_t*>(inst), kZoltnamInstSize).name;
      CopyName(info->model, name.c_str());
    }
  }
}

bool NetCameraTakesStills(void* camera) {
  // Any step that fails answers false, so a camera that cannot be asked is treated as one without
  // stills.
  if (camera == nullptr || !zv::g_CameraSdk.Zoltnam_get_Inst) return false;
  uint8_t record[kZoltnamInstSize] = {};
  const auto* inst = static_cast<const uint8_t*>(zv::g_CameraSdk.Zoltnam_get_Inst(record, camera));
  if (inst == nullptr) return false;
  return (zoltnam::ParseInstance(inst, kZoltnamInstSize).flags & 8) != 0;   // a camera that takes stills
}

void CVideoFrame::GetResolutionRatio(int32_t ratio[2]) {
  // The widths are stored first, so each early return leaves a usable pair: a full width of 4000
  // captured at 2000 gives 4000 to 2000. The camera's own ratio replaces them only when it is read
  // and its numbers are usable.
  ratio[0] = m_Live.MaxVideoWidth;
  ratio[1] = m_Live.CaptureWidth;
  if (m_SourceKind != 1 || m_Graph == nullptr || m_Camera == nullptr) return;
  auto* camera = static_cast<IZoltcam*>(m_Camera);
  unsigned index = 0;
  int num = 0, den = 0;
  if (SUCCEEDED(camera->get_eSize(&index)) && SUCCEEDED(camera->get_ResolutionRatio(index, &num, &den)) && num > 0 &&
      den != 0) {
    ratio[0] = num;
    ratio[1] = den;
  }
}

void CVideoFrame::GetStillResolutionRatio(int32_t ratio[2]) {
  // As in GetResolutionRatio, the widths are the fallback, here those of the still picture.
  ratio[0] = m_Live.MaxStillWidth;
  ratio[1] = m_Live.StillWidth;
  if (m_SourceKind != 1 || m_Graph == nullptr || m_Camera == nullptr) return;
  auto* camera = static_cast<IZoltcam*>(m_Camera);
  IZoltcamStillImage* still = nullptr;
  if (FAILED(camera->QueryInterface(IID_IZoltcamStillImage, reinterpret_cast<void**>(&still))) || still == nullptr)
    return;
  int index = -1;
  const unsigned n = still->get_StillResolutionNumber();
  // The camera is asked by index, so the still's size is looked up in its list; width and height
  // must both match, and the first match ends the search.
  for (unsigned i = 0; i < n && index < 0; ++i) {
    int w = 0, h = 0;
    if (SUCCEEDED(still->get_StillResolution(i, &w, &h)) && w == m_Live.StillWidth && h == m_Live.StillHeight)
      index = static_cast<int>(i);
  }
  still->Release();
  int num = 0, den = 0;
  if (SUCCEEDED(camera->get_ResolutionRatio(static_cast<unsigned>(index), &num, &den)) && num > 0 && den != 0) {
    ratio[0] = num;
    ratio[1] = den;
  }
}

void CVideoFrame::SetPaneCaptureState(BOOL set, UINT bits) {
  if (m_LiveServices.setCaptureState) m_LiveServices.setCaptureState(set, bits);
}

// Every accepted or refused request has to end here. While m_StillPending stays set,
// OnCaptureImage and GrabCalibratedFrame refuse to work, and the pane keeps its capture state.
void CVideoFrame::EndPendingCapture() {
  g_NetCaptureTarget = nullptr;   // the next request names its own
  m_StillPending = 0;
  SetPaneCaptureState(FALSE, 4);
}

void CVideoFrame::OpenCapturedPicture(PackedDib* picture, const CaptureInfo* info, uint8_t* layers, size_t layer_bytes,
                                      double pixels_per_metre) {
  // From here on picture and layers are no longer the caller's: they are freed below when no
  // window can be made, and otherwise handed to the new view.
  if (picture == nullptr) return;
  // Pictures with a colour table and no count in the header get the full table's count.
  if (picture->biBitCount <= 8 && picture->biClrUsed == 0) picture->biClrUsed = 1u << picture->biBitCount;
  CScopeFrame* frame = CreateImageChildFrame(RUNTIME_CLASS(CScopeFrame));
  if (frame == nullptr || frame->View() == nullptr) {
    dib_free(picture);
    std::free(layers);
    return;
  }
  frame->View()->SetNewImage(picture, layers, layer_bytes, 0, 0, info, 0, pixels_per_metre);
}

void CVideoFrame::OnCaptureImage() {
  // One capture at a time: a pending picture, a batch, a time-lapse or full screen makes the
  // command do nothing.
  if (m_StillPending || m_BatchActive || m_LapseRunning || m_Live.FullScreen) return;
  // Network road: the picture follows from the SDK's thread.
  if (m_NetCanCapture && zv::g_CameraSdk.Zoltnam_Capture) {
    // The target, the pane's state and the pending flag are set before the request, because the
    // callback runs on the SDK's thread and may come before Zoltnam_Capture returns.
    if (CWnd* main = AfxGetMainWnd()) g_NetCaptureTarget = main->m_hWnd;
    SetPaneCaptureState(TRUE, 4);
    m_StillPending = 1;
    // A result of 0 or more means the request was accepted; the pending state then lasts until
    // TakeNetCapture. A refusal is undone at once and does not fall through to the other roads.
    if (zv::g_CameraSdk.Zoltnam_Capture(m_Camera, NetCaptureCallback, nullptr) >= 0) return;
    EndPendingCapture();
    return;
  }
  // Still road: the still pin's picture arrives as WM_SCOPE_STILLREADY.
  if (WantsStill() && CaptureVidlink().vidlink_grabber_stillimage) {
    // Same order as on the network road; OnStillImage ignores a picture that arrives while nothing
    // is pending.
    SetPaneCaptureState(TRUE, 4);
    m_StillPending = 1;
    if (CaptureVidlink().vidlink_grabber_stillimage(m_Graph)) return;
    EndPendingCapture();
    return;
  }
  const int mode = CaptureMode();
  CaptureInfo info{};
  RECT crop{};
  // Preview road: the frame is taken within this call, so nothing becomes pending. crop receives
  // the part that was kept and is needed below to move the shapes.
  PackedDib* picture = GrabFrame(FALSE, mode, &info, &crop, TRUE);
  if (picture == nullptr) return;
  // In raw mode the picture goes to a file and is freed here, whether or not the save succeeded;
  // no window opens.
  if (mode == 1) {
    if (zv::views::Services().astronomy)
      SaveFrameFits(picture, &info, nullptr, FALSE);
    else
      SaveFrameDng(picture, &info, nullptr, FALSE);
    dib_free(picture);
    return;
  }
  // The live view's shapes go with the picture, moved so that they land on the cropped part.
  uint8_t* layers = nullptr;
  size_t layer_bytes = 0;
  if (zv::views::SettingInt("Settings", "CaptureWithMeasurement", 0) != 0 && m_View->HasMeasurements()) {
    std::vector<uint8_t> block;
    if (zv::layers::WriteLayerBlock(m_View->m_Layers, block, crop.left, crop.top) && !block.empty()) {
      // Allocated with malloc because OpenCapturedPicture may release it with free. If memory runs
      // out, the picture opens without its shapes.
      layers = static_cast<uint8_t*>(std::malloc(block.size()));
      if (layers != nullptr) {
        std::memcpy(layers, block.data(), block.size());
        layer_bytes = block.size();
      }
    }
  }
  int32_t ratio[2];
  GetResolutionRatio(ratio);
  OpenCapturedPicture(picture, &info, layers, layer_bytes, MagnGetPixelSize(ratio[0], ratio[1]));
}

void CVideoFrame::OnUpdateCaptureImage(CCmdUI* ui) {
  ui->Enable(CanGrabFrame());
}

LRESULT CVideoFrame::OnStillImage(WPARAM, LPARAM) {
  // A message that comes when nothing is pending takes no picture, but the state is still reset
  // below.
  if (m_StillPending) {
    const int mode = CaptureMode();
    CaptureInfo info{};
    if (PackedDib* picture = GrabFrame(TRUE, mode, &info, nullptr, TRUE)) {
      if (mode == 1) {
        if (zv::views::Services().astronomy)
          SaveFrameFits(picture, &info, nullptr, FALSE);
        else
          SaveFrameDng(picture, &info, nullptr, FALSE);
        dib_free(picture);
      } else {
        int32_t ratio[2];
        // The still has its own size, so the pixel size comes from the still ratio and not from
        // that of the live stream.
        GetStillResolutionRatio(ratio);
        OpenCapturedPicture(picture, &info, nullptr, 0, MagnGetPixelSize(ratio[0], ratio[1]));
      }
    }
  }
  EndPendingCapture();
  return 0;
}

void CALLBACK NetCaptureCallback(void*, const void* bytes, int length, const BITMAPINFOHEADER* header) {
  // The SDK's thread: copies only, then posts them to the main frame.
  auto* record = static_cast<NetCaptureRecord*>(std::calloc(1, sizeof(NetCaptureRecord)));
  if (record == nullptr) return;
  // A missing or uncopied picture still leads to a posted record: TakeNetCapture sees the null
  // pointer and ends the pending capture.
  if (bytes != nullptr && length > 0) {
    record->picture = std::malloc(static_cast<size_t>(length));
    if (record->picture) {
      std::memcpy(record->picture, bytes, static_cast<size_t>(length));
      record->length = static_cast<size_t>(length);
    }
  }
  if (header != nullptr) {
    record->header = static_cast<BITMAPINFOHEADER*>(std::malloc(sizeof(BITMAPINFOHEADER)));
    if (record->header) std::memcpy(record->header, header, sizeof(BITMAPINFOHEADER));
  }
  // Read once into a local, since the user-interface thread can clear the target meanwhile.
  HWND target = g_NetCaptureTarget;
  if (target == nullptr)
    if (CWnd* main = AfxGetMainWnd()) target = main->m_hWnd;
  // A successful post passes the record to the receiver of the message. If there is no target or
  // the post fails, nobody else will free it.
  if (target == nullptr || !::PostMessageW(target, WM_SCOPE_NETCAPTURE, reinterpret_cast<WPARAM>(record), 0))
    FreeNetCaptureRecord(record);
}

void zv::live::HandleNetCaptureMessage(LiveWindow* current, WPARAM wParam) {
  // The message owns its record, so it has to be freed even when no live window is there to take
  // it.
  if (current != nullptr)
    current->TakeNetCapture(wParam);
  else
    FreeNetCaptureRecord(reinterpret_cast<NetCaptureRecord*>(wParam));
}

void CVideoFrame::TakeNetCapture(WPARAM wParam) {
  auto* record = reinterpret_cast<NetCaptureRecord*>(wParam);
  // Both paths end the pending capture: OnNetCapture does so itself at its end.
  if (record != nullptr && record->picture != nullptr && record->header != nullptr)
    OnNetCapture(record->picture, record->length, record->header);
  else
    EndPendingCapture();
  // OnNetCapture builds a picture of its own, so the record can go in either case.
  FreeNetCaptureRecord(record);
}

void CVideoFrame::OnNetCapture(const void* picture, size_t length, const BITMAPINFOHEADER* header) {
  PackedDib* dib = nullptr;
  if (picture != nullptr && header != nullptr && header->biCompression == 0) {
    // An uncompressed picture from the peer: used only when it holds every row its header names.
    if (zv::live::NetPictureComplete(header->biWidth, header->biHeight, header->biBitCount, length)) {
      const int colours = zv::live::NetPictureColours(header->biBitCount, header->biClrUsed);
      // Rows are padded to four bytes: 101 pixels of 24 bits are 2424 bits, and (2424 + 31) / 32 *
      // 4 gives 304 bytes. The height is taken without its sign because a negative one marks a
      // top-down picture. The sum is done in 64 bits.
      const size_t rows = static_cast<size_t>((static_cast<uint64_t>(header->biWidth) * header->biBitCount + 31) / 32 *
                                              4 * static_cast<uint64_t>(std::abs(header->biHeight)));
      dib = static_cast<PackedDib*>(dib_calloc(sizeof(BITMAPINFOHEADER) + colours * 4u + rows));
      if (dib != nullptr) {
        std::memcpy(dib, header, sizeof(BITMAPINFOHEADER));
        dib->biSize = sizeof(BITMAPINFOHEADER);
        // The copied header may name another count; it must agree with the table written below, or
        // readers would look for the pixels in the wrong place.
        dib->biClrUsed = static_cast<uint32_t>(colours);
        dib->biSizeImage = static_cast<uint32_t>(rows);
        // The record carries no colour table: pictures of 8 bits or fewer are shown in grey.
        auto* table = reinterpret_cast<uint8_t*>(dib) + sizeof(BITMAPINFOHEADER);
        for (int i = 0; i < colours; ++i) {
          // Spreads the entries evenly from black to white: of 16 colours, entry 1 becomes 17 and
          // entry 15 becomes 255. A single entry is black, which also avoids dividing by zero.
          const auto v = static_cast<uint8_t>(colours > 1 ? i * 255 / (colours - 1) : 0);
          table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = v;
        }
        // The pixels follow the table directly. The completeness check above ensures that rows
        // bytes are there to read; bytes beyond them are ignored.
        std::memcpy(table + colours * 4, picture, rows);
      }
    }
  } else if (picture != nullptr && header != nullptr && header->biCompression == 0x4745504A) {   // "JPEG"
    const zv::PictioEntries* lib = zv::views::Services().pictio;
    if (lib != nullptr) {
      ImageFileInfo info{};
      info.format_id = 2;
      dib = zv::OpenMemoryWithPictIO(*lib, picture, length, &info);
    }
  }
  // A picture that is incomplete, cannot be decoded or has another compression opens no window,
  // but the pending state ends all the same.
  if (dib != nullptr) {
    int32_t ratio[2];
    GetResolutionRatio(ratio);
    const CaptureInfo none{};
    OpenCapturedPicture(dib, &none, nullptr, 0, MagnGetPixelSize(ratio[0], ratio[1]));
  }
  EndPendingCapture();
}

BOOL CVideoFrame::SaveFrameFits(PackedDib* picture, const CaptureInfo* info, const WCHAR* folder, BOOL automatic) {
  WCHAR path[MAX_PATH];
  // The picture stays the caller's throughout, as in SaveFrameDng; a cancelled file dialog returns
  // FALSE without a message.
  if (picture == nullptr || !RawFilePath(this, folder, automatic, true, path)) return FALSE;
  const std::string unix_path = zv::UnixPath(path);
  // Without valid capture information the exposure is passed as 0 seconds.
  const double seconds =
      info && info->valid ? zv::live::ExposureSeconds(info->exposure_numerator, info->exposure_denominator) : 0.0;
  if (unix_path.empty() || save_fits_raw_frame(unix_path, picture, seconds, info ? info->model : nullptr) != 0)
    return ReportSaveFailure(automatic);
  return TRUE;
}

BOOL CVideoFrame::SaveFrameDng(PackedDib* picture, const CaptureInfo* info, const WCHAR* folder, BOOL automatic) {
  WCHAR path[MAX_PATH];
  if (picture == nullptr || !RawFilePath(this, folder, automatic, false, path)) return FALSE;
  const zv::PictioEntries* lib = zv::views::Services().pictio;
  ImageFileInfo file{};
  // Details that are not marked valid are left out, and the file's capture fields stay zero.
  if (info != nullptr && info->valid) file.capture = *info;
  if (lib == nullptr || lib->save == nullptr || !lib->save(path, picture, &file)) return ReportSaveFailure(automatic);
  return TRUE;
}

PackedDib* CVideoFrame::GrabCalibratedFrame() {
  // Refuses with null while another capture is going on; otherwise the caller owns the returned
  // picture and must free it.
  if (m_StillPending || m_LapseRunning || m_BatchActive) return nullptr;
  PackedDib* picture = GrabFrame(FALSE, 0, nullptr, nullptr, FALSE);
  if (picture == nullptr) return nullptr;
  int32_t ratio[2];
  GetResolutionRatio(ratio);
  const double ppm = MagnGetPixelSize(ratio[0], ratio[1]);
  // The header field is a 32-bit whole number: 2500000.7 is stored as 2500000. A value below 1 or
  // above the range becomes 0, which in a bitmap header means that no resolution is given.
  const int32_t v = ppm < 1.0 || ppm > 2147483647.0 ? 0 : static_cast<int32_t>(ppm);
  picture->biXPelsPerMeter = picture->biYPelsPerMeter = v;
  return picture;
}
