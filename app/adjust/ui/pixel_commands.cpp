/*
 * Runs the image menu commands on the image of an ImageCommandHost and keeps the registry settings
 * they read. A command checks the image, shows its dialog if it has one, calls a pixel operation
 * on the host's image slot and, when that succeeds, hands a step text to Record. Range, Binary and
 * Curve preview while their dialog is open: BeginPreview saves a copy in g_preview, the callbacks
 * start from that copy, and EndPreview frees it and gives the command its return value. Settings
 * go through g_key, which InitPdModule opens and PdModuleClose closes.
 */
#include "app/adjust/ui/pixel_commands.h"

#include <cstring>
#include <string>

#include "app/adjust/core/adjust_rules.h"
#include "app/adjust/core/curve_params.h"
#include "app/adjust/ui/adjust_dialogs.h"
#include "app/adjust/ui/pd_text.h"
#include "app/image/filters/histogram.h"
#include "app/image/filters/quantize.h"
#include "app/image/point/point.h"

using zv::adjust::FormatText;
using zv::adjust::Narrow;
using zv::adjust::Text;
using zv::adjust::W;

namespace {

// Null until InitPdModule has opened the key and again after PdModuleClose. Reading and writing
// settings both test it first, so commands still run without a key, on default values.
HKEY g_key = nullptr;
std::u16string g_company, g_application;

// The preview state of the Range, Binary and Curve commands: the saved image and its size.
struct PreviewState {
  // Owned by this state: BeginPreview allocates it and EndPreview frees it.
  PackedDib* saved = nullptr;
  size_t size = 0;
  ImageCommandHost* host = nullptr;
  // Becomes 1 once a step has been recorded; EndPreview returns it as the command's result.
  int result = 0;
};
// Shared by the callbacks, whose params record does not carry the host or the saved copy. One
// preview can run at a time: a second BeginPreview would overwrite the pointer to the first saved
// copy and leak it.
PreviewState g_preview;

// Call it after the operation. The image is read from the host here, so a block that the operation
// has put into the slot is the one recorded.
void Record(ImageCommandHost& host, const std::u16string& text) {
  host.RecordStep(W(text), host.Image());
}

// An image that the pixel operations cannot take (another depth, a damaged block) gets a clear
// message instead of a silent no-op.
bool CheckDepth(const PackedDib* image) {
  DibLayout lay;
  if (image != nullptr && dib_layout(image, &lay) &&
      (lay.bits == 1 || lay.bits == 4 || lay.bits == 8 || lay.bits == 24))
    return true;
  zv::adjust::MessageBox16(Text("ids_pddll_unsupported"), MB_OK | MB_ICONWARNING);
  return false;
}

// The simple commands: one operation, one step when it changed something.
template <class Op>
int Simple(ImageCommandHost& host, const char* key, Op op) {
  // The operation gets the address of the host's own pointer, so it can swap in a new block. A
  // result of 0 means nothing changed, and then no step is recorded.
  if (host.Image() == nullptr) return 0;
  if (op(&host.Image()) == 0) return 0;
  Record(host, Text(key));
  return 1;
}

// The settings count in ten-thousandths: the default 50 is used by the callers as 50 / 10000 =
// 0.005 at the low end and 1 - 0.005 = 0.995 at the high end. The return value of PdReadSetting
// can be ignored because it stores the default before anything can fail.
DWORD Clipping(const wchar_t* name) {
  DWORD v = 50;
  PdReadSetting(L"Adjust", name, &v, 50);
  return v;
}

// Returns false with an empty state, so the caller can leave at once without EndPreview. After
// true, each way out of the command has to go through EndPreview, or the saved copy leaks.
bool BeginPreview(ImageCommandHost& host) {
  g_preview = PreviewState{};
  const size_t size = dib_block_size(host.Image());
  if (size == 0) return false;
  PackedDib* saved = static_cast<PackedDib*>(dib_alloc(size));
  if (saved == nullptr) return false;
  std::memcpy(saved, host.Image(), size);
  g_preview = {saved, size, &host, 0};
  return true;
}

// The result is taken out before the state is reset, since the reset clears it too.
int EndPreview() {
  dib_free(g_preview.saved);
  const int result = g_preview.result;
  g_preview = PreviewState{};
  return result;
}

// Copies the saved image back into the existing block (the Range and Curve previews keep the block).
void CopyBack() {
  // The size test keeps memcpy inside the host's block. If the block has become smaller than the
  // saved image, nothing is copied.
  PackedDib* image = g_preview.host->Image();
  if (image != nullptr && dib_block_size(image) >= g_preview.size) std::memcpy(image, g_preview.saved, g_preview.size);
}
void RefreshPreview() {
  g_preview.host->Refresh();
}
// Returns a reference to the host's pointer, which is what lets RestoreNewBlock assign a new block
// to the slot.
PackedDib*& PreviewImage() {
  return g_preview.host->Image();
}

// A new block from the saved image in the slot; the image stays as it is without memory.
bool RestoreNewBlock() {
  // Allocated before the old block is freed, so a failure leaves the host with a valid image.
  // Binary needs a new block because pd_binarize takes the slot and may leave a block of another
  // size there, into which the saved bytes might not fit.
  PackedDib* fresh = static_cast<PackedDib*>(dib_alloc(g_preview.size));
  if (fresh == nullptr) return false;
  std::memcpy(fresh, g_preview.saved, g_preview.size);
  dib_free(PreviewImage());
  PreviewImage() = fresh;
  return true;
}

// 1 is red, 2 is green, and any other number gives the blue name.
std::u16string ChannelName(int channel) {
  return Text(channel == 1 ? "ids_pddll_r" : channel == 2 ? "ids_pddll_g" : "ids_pddll_b");
}

// The host is set before DoModal because the dialog works on its image while open. No copy is
// saved here, unlike in Range, Binary and Curve.
template <class Dlg>
int RunPreview(Dlg& dlg, ImageCommandHost& host) {
  dlg.m_host = &host;
  return static_cast<int>(dlg.DoModal());
}

}   // namespace

// ---- module

int InitPdModule(const WCHAR* company, const WCHAR* application) {
  // With the key open, a second call changes nothing, not even the names. After a failed open or
  // PdModuleClose, a call stores the new names and tries again.
  if (g_key != nullptr) return 1;
  g_company = company != nullptr ? reinterpret_cast<const char16_t*>(company) : u"";
  g_application = application != nullptr ? reinterpret_cast<const char16_t*>(application) : u"";
  const std::u16string path =
      u"SOFTWARE\\" + std::u16string(company != nullptr ? reinterpret_cast<const char16_t*>(company) : u"") + u"\\" +
      std::u16string(application != nullptr ? reinterpret_cast<const char16_t*>(application) : u"") + u"\\pddll";
  // Opens the key or creates it on first use; company A and application B give SOFTWARE\A\B\pddll.
  // On failure g_key is set to null and the function still returns 1, so PdModuleInitialised is
  // the way to learn whether settings can be stored.
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, W(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &g_key, nullptr) != ERROR_SUCCESS)
    g_key = nullptr;
  return 1;
}

const std::u16string& PdCompanyName() {
  return g_company;
}
const std::u16string& PdApplicationName() {
  return g_application;
}

bool PdModuleInitialised() {
  return g_key != nullptr;
}

// The names stay readable after closing; only the key is given up.
void PdModuleClose() {
  if (g_key != nullptr) ::RegCloseKey(g_key);
  g_key = nullptr;
}

int PdReadSetting(const WCHAR* section, const WCHAR* name, DWORD* out, DWORD def) {
  // Once past this test, the default is stored before the other checks, so the caller has a usable
  // value on each failure. The return value tells a stored setting (1) from the default (0).
  if (out == nullptr) return 0;
  *out = def;
  if (g_key == nullptr || section == nullptr || name == nullptr) return 0;
  HKEY sub = nullptr;
  if (::RegOpenKeyExW(g_key, section, 0, KEY_QUERY_VALUE, &sub) != ERROR_SUCCESS) return 0;
  DWORD type = 0, value = 0, size = sizeof value;
  const LONG rc = ::RegQueryValueExW(sub, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  ::RegCloseKey(sub);
  // A value of another type, such as a string of up to four bytes, can be read without an error.
  // The type and size tests keep its bytes from being taken for a number.
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != 4) return 0;
  *out = value;
  return 1;
}

int PdWriteSetting(const WCHAR* section, const WCHAR* name, DWORD value) {
  if (g_key == nullptr || section == nullptr || name == nullptr) return 0;
  HKEY sub = nullptr;
  // Creates the section on its first write, whereas PdReadSetting only opens it and so leaves no
  // empty keys behind.
  if (::RegCreateKeyExW(g_key, section, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &sub, nullptr) !=
      ERROR_SUCCESS)
    return 0;
  const LONG rc = ::RegSetValueExW(sub, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  ::RegCloseKey(sub);
  return rc == ERROR_SUCCESS ? 1 : 0;
}

int PdIsGrayImage(const PackedDib* image) {
  return image != nullptr && !dib_is_color(image) ? 1 : 0;
}
int PdIsFilterDepth(const PackedDib* image) {
  return image != nullptr && (image->biBitCount == 8 || image->biBitCount == 24) ? 1 : 0;
}
int PdIsColorImage(const PackedDib* image) {
  return image != nullptr && dib_is_color(image) ? 1 : 0;
}

// Copies the packed image into movable global memory, the kind SetClipboardData requires. The
// caller owns the block and has to free it unless the clipboard accepts it. Null, an image without
// a valid size or a failed allocation gives null.
HGLOBAL PdDibToGlobal(const PackedDib* image) {
  const size_t size = image != nullptr ? dib_block_size(image) : 0;
  if (size == 0) return nullptr;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return nullptr;
  void* p = ::GlobalLock(block);
  if (p == nullptr) {
    ::GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, image, size);
  ::GlobalUnlock(block);
  return block;
}

// ---- commands without a dialog

int PdCmdGrayScale(ImageCommandHost& host) {
  return Simple(host, "ids_pddll_gray", [](PackedDib** slot) { return pd_gray(slot); });
}
int PdCmdInvert(ImageCommandHost& host) {
  return Simple(host, "ids_pddll_invert", [](PackedDib** slot) { return pd_invert(*slot); });
}
int PdCmdFlipHorizontal(ImageCommandHost& host) {
  return Simple(host, "ids_pddll_fliphorz", [](PackedDib** slot) { return pd_flip_horizontal(*slot); });
}
int PdCmdFlipVertical(ImageCommandHost& host) {
  return Simple(host, "ids_pddll_flipvert", [](PackedDib** slot) { return pd_flip_vertical(*slot); });
}
int PdCmdCrop(ImageCommandHost& host, const PdRect& rect) {
  return Simple(host, "ids_pddll_crop", [&](PackedDib** slot) { return pd_crop(slot, rect); });
}
int PdCmdAutoLevel(ImageCommandHost& host) {
  return Simple(host, "ids_pddll_autolevel", [](PackedDib** slot) {
    // With both settings at 50 the call gets 0.005 and 0.995. They are read on each run, so a
    // changed setting counts from the next command on.
    return pd_auto_level(*slot, Clipping(L"low_level") / 10000.0, 1.0 - Clipping(L"high_level") / 10000.0);
  });
}
int PdCmdAutoContrast(ImageCommandHost& host) {
  return Simple(host, "ids_pddll_autocontrast", [](PackedDib** slot) {
    return pd_auto_contrast(*slot, Clipping(L"low_contrast") / 10000.0, 1.0 - Clipping(L"high_contrast") / 10000.0);
  });
}

int PdCmdRotate(ImageCommandHost& host, int angle) {
  if (host.Image() == nullptr) return 0;
  PackedDib** slot = &host.Image();
  // The three right angles run without a dialog. Any other value, 0 included, opens the dialog and
  // is not itself used as an angle.
  if (angle == 90 || angle == 180 || angle == 270) {
    const char* key = angle == 90 ? "ids_pddll_90" : angle == 180 ? "ids_pddll_180" : "ids_pddll_270";
    return Simple(host, key, [&](PackedDib** image) { return pd_rotate(image, static_cast<float>(angle), 3); });
  }
  CRotateDlg dlg;
  if (dlg.DoModal() != IDOK) return 0;
  if (dlg.m_quality != 0 && dlg.m_quality != 1) return 0;
  // The direction gives the angle its sign: 30 degrees with direction -1 is passed as -30. The
  // step text shows the unsigned angle and names the direction by its key instead.
  if (pd_rotate(slot, static_cast<float>(dlg.m_direction) * dlg.m_angle, dlg.m_quality) == 0) return 0;
  Record(host, FormatText(dlg.m_direction == 1 ? "ids_pddll_rotatecw" : "ids_pddll_rotateccw",
                          static_cast<double>(dlg.m_angle)));
  return 1;
}

// ---- commands with a dialog and a final result

int PdCmdColorQuantize(ImageCommandHost& host) {
  if (host.Image() == nullptr) return 0;
  PackedDib** slot = &host.Image();
  CClrQuantDlg dlg((*slot)->biBitCount);
  if (dlg.DoModal() != IDOK) return 0;
  if (pd_color_quantize(slot, dlg.m_bits) == 0) return 0;
  Record(host, FormatText("ids_pddll_colorquantize", dlg.m_bits));
  return 1;
}

int PdCmdFilterColor(ImageCommandHost& host) {
  if (host.Image() == nullptr) return 0;
  PackedDib** slot = &host.Image();
  CColorDlg dlg;
  if (dlg.DoModal() != IDOK) return 0;
  // Tested after the dialog, so the message about an unsupported image appears once the user has
  // pressed OK.
  if (!CheckDepth(*slot)) return 0;
  if (pd_filter_channel(*slot, dlg.m_channel) == 0) return 0;
  // The temporary string from Narrow lives until the end of the whole expression, so its c_str()
  // stays valid while FormatText reads it.
  Record(host, FormatText("ids_pddll_filtercolor", Narrow(ChannelName(dlg.m_channel)).c_str()));
  return 1;
}

int PdCmdExtractColor(ImageCommandHost& host) {
  if (host.Image() == nullptr) return 0;
  PackedDib** slot = &host.Image();
  CColorDlg dlg;
  if (dlg.DoModal() != IDOK) return 0;
  // A failed extraction is reported and records nothing: the image is as it was.
  if (pd_extract_channel(slot, dlg.m_channel) == 0) {
    zv::adjust::MessageBox16(Text("ids_pddll_extractfail"), MB_OK | MB_ICONWARNING);
    return 0;
  }
  Record(host, FormatText("ids_pddll_filtercolor", Narrow(ChannelName(dlg.m_channel)).c_str()));
  return 1;
}

int PdCmdScale(ImageCommandHost& host) {
  if (host.Image() == nullptr) return 0;
  PackedDib** slot = &host.Image();
  // biHeight is negative in a top-down DIB; the dialog needs the plain number of rows.
  CScaleDlg dlg((*slot)->biWidth, std::abs((*slot)->biHeight));
  if (dlg.DoModal() != IDOK) return 0;
  if (dlg.m_method != 0 && dlg.m_method != 1) return 0;
  // The dialog counts its methods from 0 and pd_scale from 1, so 0 becomes 1 and 1 becomes 2.
  if (pd_scale(slot, dlg.m_newWidth, dlg.m_newHeight, dlg.m_method + 1) == 0) return 0;
  // Read through the slot after scaling, so the step text shows the size the image really has now.
  Record(host,
         FormatText("ids_pddll_imagescale", static_cast<int>((*slot)->biWidth), static_cast<int>((*slot)->biHeight)));
  return 1;
}

// ---- live-preview commands with the dialog's own revert

int PdCmdBrightnessContrast(ImageCommandHost& host) {
  if (host.Image() == nullptr || !CheckDepth(host.Image())) return 0;
  CAdjustBCDlg dlg;
  if (RunPreview(dlg, host) != IDOK) return 0;
  Record(host, Text("ids_pddll_bcadj"));
  return 1;
}

int PdCmdColorBalance(ImageCommandHost& host) {
  if (host.Image() == nullptr || !CheckDepth(host.Image())) return 0;
  CAdjustColorDlg dlg;
  if (RunPreview(dlg, host) != IDOK) return 0;
  Record(host, Text("ids_pddll_coloradj"));
  return 1;
}

int PdCmdHms(ImageCommandHost& host) {
  if (host.Image() == nullptr || !CheckDepth(host.Image())) return 0;
  CAdjustHmsDlg dlg;
  if (RunPreview(dlg, host) != IDOK) return 0;
  Record(host, Text("ids_pddll_hmsadj"));
  return 1;
}

int PdCmdGamma(ImageCommandHost& host) {
  if (host.Image() == nullptr || !CheckDepth(host.Image())) return 0;
  CAdjustGammaDlg dlg;
  if (RunPreview(dlg, host) != IDOK) return 0;
  // The value travels through C variable arguments, so the type of m_gamma has to fit the
  // conversion in the built-in format; the compiler does not convert it.
  Record(host, FormatText("ids_pddll_gammaadj", dlg.m_gamma));
  return 1;
}

// ---- pseudo colour

int PdCmdPseudoColor(ImageCommandHost& host) {
  if (host.Image() == nullptr) return 0;
  CPseudoColorDlg dlg;
  dlg.m_host = &host;
  dlg.m_size = dib_block_size(host.Image());
  if (dlg.DoModal() != IDOK) return 0;
  host.Refresh();
  Record(host, Text("ids_pddll_pseudocolor"));
  return 1;
}

// ---- live-preview commands with a saved copy

namespace {

// Each change starts from the saved image, so moving the low limit from 50 to 60 gives the range
// from 60 of the original and not a second stretch of the first preview. pd_range gets copies of
// the limits, so whatever it writes there does not reach the params.
void RangeChange(RangeParams* p) {
  CopyBack();
  unsigned low = static_cast<unsigned>(p->low), high = static_cast<unsigned>(p->high);
  pd_range(PreviewImage(), &low, &high);
  p->image = PreviewImage();
  RefreshPreview();
}
void RangeBestFit(RangeParams* p) {
  CopyBack();
  // The limits are passed by address, so the ones found land in the params, where the OK branch of
  // PdCmdRange picks them up.
  pd_auto_range(PreviewImage(), &p->low, &p->high);
  RefreshPreview();
}
void RangeInvert(RangeParams*) {
  CopyBack();
  pd_invert(PreviewImage());
  RefreshPreview();
}

// Without memory for a new block it returns early, and the last preview stays on screen.
void BinaryChange(ThresholdParams* p) {
  if (!RestoreNewBlock()) return;
  pd_binarize(p->slot, p->threshold);
  RefreshPreview();
}
void BinaryBestFit(ThresholdParams* p) {
  if (!RestoreNewBlock()) return;
  // Has to run on the restored image: the histogram of an image already made two-level would say
  // nothing about the original.
  p->threshold = pd_auto_threshold(*p->slot);
  pd_binarize(p->slot, p->threshold);
  RefreshPreview();
}

void CurveChange(CurveParams* p) {
  CopyBack();
  pd_apply_curve(PreviewImage(), CurveCurrentTables(p));
  p->image = PreviewImage();
  RefreshPreview();
}
// Computes the curve from the saved image once more, then records it. The result stays 1 from here
// on, so a command that applied a curve and was then cancelled still reports a change.
void CurveApply(CurveParams* p) {
  CurveChange(p);
  Record(*g_preview.host, Text("ids_pddll_curve"));
  g_preview.result = 1;
}

}   // namespace

int PdCmdRange(ImageCommandHost& host) {
  if (host.Image() == nullptr || !CheckDepth(host.Image())) return 0;
  PackedDib** slot = &host.Image();
  if (!BeginPreview(host)) return 0;
  RangeParams params;
  RangeParamsInit(&params);
  params.image = *slot;
  // Taken before the dialog opens, while the image is still the original; the previews do not
  // alter these histograms.
  FillHistograms(*slot, params.histogram, &params.grey);
  params.onChange = RangeChange;
  params.onBestFit = RangeBestFit;
  params.onInvert = RangeInvert;
  if (RunRangeDialog(&params) == IDOK) {
    // OK computes the final image from the saved copy and the two limits alone, so it does not
    // depend on which callback drew the last preview.
    CopyBack();
    unsigned low = static_cast<unsigned>(params.low), high = static_cast<unsigned>(params.high);
    pd_range(*slot, &low, &high);
    RefreshPreview();
    Record(host, FormatText("ids_pddll_range", params.low, params.high));
    g_preview.result = 1;
  } else {
    CopyBack();
    RefreshPreview();
  }
  return EndPreview();
}

int PdCmdBinary(ImageCommandHost& host) {
  if (host.Image() == nullptr || !CheckDepth(host.Image())) return 0;
  PackedDib** slot = &host.Image();
  if (!BeginPreview(host)) return 0;
  ThresholdParams params;
  ThresholdParamsInit(&params);
  // The slot is passed and not the image, because each preview frees the block and puts another in
  // its place; a stored image pointer would soon dangle.
  params.slot = slot;
  FillHistograms(*slot, params.histogram, &params.grey);
  params.onChange = BinaryChange;
  params.onBestFit = BinaryBestFit;
  if (RunThresholdDialog(&params) == IDOK) {
    // Nothing is computed again on OK: the block in the slot is kept as the last preview left it.
    Record(host, FormatText("ids_pddll_binary", params.threshold));
    g_preview.result = 1;
  } else {
    // Back to the image the command started from: the history's step, or the saved copy when the
    // host has no history for the view.
    if (host.RevertImage() == 0) RestoreNewBlock();
    RefreshPreview();
  }
  return EndPreview();
}

int PdCmdCurve(ImageCommandHost& host) {
  if (host.Image() == nullptr || !CheckDepth(host.Image())) return 0;
  PackedDib** slot = &host.Image();
  if (!BeginPreview(host)) return 0;
  CurveParams params;
  // Leaves through EndPreview to free the saved copy; the result is still 0.
  if (!CurveParamsInit(&params)) return EndPreview();
  params.image = *slot;
  if (!dib_is_color(*slot)) params.lockChannel = 1;
  params.grid = 1;
  params.onChange = CurveChange;
  params.onApply = CurveApply;
  if (RunCurveDialog(&params) == IDOK) {
    CurveApply(&params);
  } else {
    if (host.RevertImage() == 0) CopyBack();
    RefreshPreview();
  }
  CurveParamsFreePoints(&params);   // the dialog frees them; a record it never took is freed here
  return EndPreview();
}

// ---- commands without an image change

int PdCmdHistogram(ImageCommandHost& host) {
  if (host.Image() == nullptr) return 0;
  // The dialog only gets the image to show. No step is recorded, and the return value 1 says the
  // command ran, not that the image changed.
  CHisDlg dlg(host.Image());
  dlg.DoModal();
  return 1;
}

int PdCmdAutoCorrectionSetup() {
  CAutoClippingDlg dlg;
  return dlg.DoModal() == IDOK ? 1 : 0;
}

int PdCmdCopyToClipboard(const PackedDib* image, HWND owner, int x, int y, int width, int height) {
  if (image == nullptr) return 0;
  PackedDib* part = dib_copy_rect(image, x, y, width, height);
  if (part == nullptr) return 0;
  // The block is made before the clipboard is opened, so a failed copy leaves the old clipboard
  // contents in place. After a successful SetClipboardData the system owns the block, and freeing
  // it here would break the clipboard.
  HGLOBAL block = PdDibToGlobal(part);
  dib_free(part);
  if (block == nullptr || !::OpenClipboard(owner)) {
    if (block != nullptr) ::GlobalFree(block);
    return 0;
  }
  ::EmptyClipboard();
  if (::SetClipboardData(CF_DIB, block) == nullptr) ::GlobalFree(block);
  ::CloseClipboard();
  return 1;
}
