// The image commands run on an image held by a test host that plays the view: it keeps the image,
// records undo steps and reverts to the last one. Each dialog is driven by posted input as a user
// works it, and the tests check the image, the steps and what the dialog shows.
#include "app/adjust/ui/adjust_dialogs.h"

#include <commctrl.h>
#include <wincodec.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/adjust/ui/adjust_res.h"
#include "app/adjust/ui/pixel_commands.h"
#include "app/image/filters/histogram.h"
#include "app/image/point/point.h"
#include "tests/support/dialog_player.h"
#include "tests/support/function_translation.h"
#include "tests/support/win_gtest.h"

namespace {

// Message boxes are recorded and answered OK, not shown.
class TestApp : public CWinApp {
 public:
  // MFC expects one CWinApp object per program, and AfxMessageBox goes through its DoMessageBox,
  // which is how the override below gets hold of the prompts.
  TestApp() : CWinApp(L"AdjustDialogsTest") {}
  // Returning at once keeps a warning from opening a second modal loop in the middle of a played
  // step. The cast relies on WCHAR being 16 bits wide on Windows and lets the tests compare with
  // u"" literals.
  int DoMessageBox(LPCWSTR prompt, UINT, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    return IDOK;
  }
  // Grows until a test or SetUp clears it, so the expected counts inside one test are cumulative
  // unless it clears the list itself.
  std::vector<std::u16string> messages;
};
TestApp g_app;

// The view: an image, its undo steps (the first one is the image before the command) and a count of
// refreshes.
struct Host : ImageCommandHost {
  // Owned by the host. Commands receive a reference to this pointer and RevertImage replaces it,
  // so read it afresh after a command instead of keeping a copy of the pointer.
  PackedDib* image = nullptr;
  // Runs parallel to steps: texts[i] names steps[i], and entry 0 is "open".
  std::vector<std::u16string> texts;
  // Owned copies, separate from image, so later edits of the image cannot alter a recorded step.
  std::vector<PackedDib*> steps;
  int refreshes = 0;
  ~Host() { Clear(); }
  // Frees the image and the step copies and leaves the host as newly built. On an empty host this
  // passes null to dib_free.
  void Clear() {
    dib_free(image);
    image = nullptr;
    for (PackedDib* s : steps) dib_free(s);
    steps.clear();
    texts.clear();
    refreshes = 0;
  }
  // Takes ownership of img. Clear runs first, so img must not be the image the host already holds.
  // The copy pushed as step 0 is what RevertImage returns to while a command has recorded nothing.
  void Take(PackedDib* img) {
    Clear();
    image = img;
    steps.push_back(dib_duplicate(img));
    texts.push_back(u"open");
  }
  // Leaves out the opening step, so it is 0 right after Take. Call it only after Take: with no
  // steps the unsigned subtraction would wrap around.
  size_t Recorded() const { return steps.size() - 1; }

  // A reference to the pointer, not the pointer, so that a command can put another DIB in its
  // place when the size or depth changes, as scaling or binarizing does.
  PackedDib*& Image() override { return image; }
  // Stores a copy because the caller goes on using img. It reports success without looking at the
  // result of the duplication.
  int RecordStep(const WCHAR* text, const PackedDib* img) override {
    steps.push_back(dib_duplicate(img));
    texts.push_back(reinterpret_cast<const char16_t*>(text));
    return 1;
  }
  // Copies the newest step, so after an Apply it returns to the applied image and not to the
  // opening one. The copy is made before the old image is freed; if it fails, the image stays and
  // 0 is returned.
  int RevertImage() override {
    PackedDib* fresh = dib_duplicate(steps.back());
    if (fresh == nullptr) return 0;
    dib_free(image);
    image = fresh;
    return 1;
  }
  void DropLastStep() override {}
  void Refresh() override { ++refreshes; }
  int ProfileSamples(std::vector<uint32_t>*) override { return 0; }
  void OpenNewImage(const PackedDib*) override {}
};
Host g_host;

// Copies the whole packed DIB: header, colour table and pixel rows with their padding. Comparing
// two results therefore also catches a changed size, depth or palette, not just changed pixels.
std::vector<uint8_t> Bytes(const PackedDib* d) {
  const auto* p = reinterpret_cast<const uint8_t*>(d);
  return {p, p + dib_total_size(d)};
}

// A picture with every kind of value: a colour gradient, or random palette indices.
PackedDib* TestImage(int w, int h, int bits) {
  PackedDib* d = dib_create(w, h, static_cast<uint16_t>(bits));
  uint8_t* px = dib_bits(d);
  // The length of a row in bytes with its padding to four bytes; the loop below fills the padding
  // as well, so no byte that Bytes compares is left unset.
  const size_t stride = dib_stride(w, bits);
  // A fixed seed gives the same indices on each call, so a failure can be repeated.
  srand(7);
  // At 24 bits the bytes form a wrapping gradient: byte 60 of row 10 is (300 + 30) & 0xFF = 74. At
  // lower depths a random byte holds one, two or eight palette indices.
  for (int y = 0; y < h; ++y)
    for (size_t i = 0; i < stride; ++i)
      px[y * stride + i] = bits == 24 ? static_cast<uint8_t>((i * 5 + y * 3) & 0xFF) : static_cast<uint8_t>(rand());
  // The three channels move differently (one up, one down, one up at half speed), entry 100 being
  // {100, 155, 50, 0}, so an operation that mixes up channels shows. The 1- and 4-bit images keep
  // the table that dib_create gave them.
  if (bits == 8) {   // a colourful table
    DibRgbQuad* t = dib_colors(d);
    for (int i = 0; i < 256; ++i)
      t[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2), 0};
  }
  return d;
}

// ---- playing the user (tests/support/dialog_player.h)
using namespace zv::test;

// Runs the command while the steps work the dialog with this caption, and returns the command's
// own result. Input posted in one step is handled after that step returns to the message loop,
// which is why the tests act in one step and check in the next.
template <class Run>
int Play(const WCHAR* caption, std::vector<DialogStep> steps, Run run) {
  return PlayDialog(caption, std::move(steps), [&] { return static_cast<int>(run()); });
}
// A thumb dragged to pos and held: the slider reports tracking only.
void DragThumb(HWND dlg, int id, int pos) {
  HWND s = GetDlgItem(dlg, id);
  // TBM_SETPOS moves the thumb without notifying the parent, so the scroll message a mouse drag
  // would cause is sent by hand. Its position is a 16-bit word: -30 travels as 65506 and has to be
  // read back as signed.
  SendMessageW(s, TBM_SETPOS, TRUE, pos);
  SendMessageW(dlg, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, pos), reinterpret_cast<LPARAM>(s));
}
// ... and released.
void ReleaseThumb(HWND dlg, int id) {
  HWND s = GetDlgItem(dlg, id);
  // The position comes from the control, so DragThumb has to run first; this call only ends the
  // drag where the thumb stands.
  const int pos = static_cast<int>(SendMessageW(s, TBM_GETPOS, 0, 0));
  SendMessageW(dlg, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, pos), reinterpret_cast<LPARAM>(s));
  // A trackbar reports the final position and then the end of tracking; both are sent in that
  // order so that the dialog sees a complete drag.
  SendMessageW(dlg, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(s));
}

// With ZV_SCREENSHOT_DIR set (a Windows path) a dialog is saved there as <name>.png.
void Screenshot(HWND dlg, const char* name) {
  // Without the variable the function does nothing, so normal runs write no files.
  const char* dir = getenv("ZV_SCREENSHOT_DIR");
  if (dir == nullptr) return;
  // Paints what is still pending; the copy below reads the screen and would otherwise show stale
  // controls.
  UpdateWindow(dlg);
  RECT r;
  GetWindowRect(dlg, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  BITMAPINFO bi = {};
  // The negative height makes the rows run top-down, the order WritePixels expects. At 32 bits a
  // row is exactly w * 4 bytes, with no padding to allow for.
  bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  // Copies from the screen and not from the dialog's own DC, which includes the title bar and
  // frame but also whatever covers the dialog.
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GDI may still hold the copy in its batch; it must be finished before the bits are read
  // directly through the pointer.
  GdiFlush();
  // WIC is reached through COM, so the thread has to be initialised before the factory is created.
  CoInitialize(nullptr);
  IWICImagingFactory* factory = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory)))) {
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    const CString path(CString(dir) + L"\\" + CString(name) + L".png");
    // Matches the byte order of the 32-bit DIB section, whose fourth byte is unused. It is a
    // variable because SetPixelFormat takes a pointer and may write back the format it chose.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    // The chain stops at the first failure, leaving the later interfaces null; hence the checks
    // before the releases below. The stream has to be open before the encoder can use it, and the
    // size and format set before pixels are written.
    if (SUCCEEDED(factory->CreateStream(&stream)) && SUCCEEDED(stream->InitializeFromFilename(path, GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize(w, h)) && SUCCEEDED(frame->SetPixelFormat(&format)))
      frame->WritePixels(h, w * 4, w * h * 4, static_cast<BYTE*>(bits)), frame->Commit(), encoder->Commit();
    if (frame) frame->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    factory->Release();
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  ReleaseDC(nullptr, screen);
}

// Shared ground for the tests: the controls and the module are set up once, while the recorded
// messages, the stored Adjust settings and the host's image are reset around each test. A test can
// thus rely on default settings and an empty message list, whatever ran before it.
class AdjustCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    // Wipes what an earlier run left before the module is pointed at the same test key. The
    // settings then live under SOFTWARE\ZvTest\PddllTest and do not touch those of a real user.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\ZvTest\\PddllTest");
    InitPdModule(L"ZvTest", L"PddllTest");
  }
  void SetUp() override {
    g_app.messages.clear();
    // Removes the stored values alone, so each test starts from the built-in defaults;
    // AutoLevelWithNothingStoredClipsHalfAPercent depends on it.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\ZvTest\\PddllTest\\pddll\\Adjust");
  }
  // Frees the image and steps even when an ASSERT left the test early.
  void TearDown() override { g_host.Clear(); }
  // Fits commands that take just the host. Those with more arguments, such as PdCmdRotate, are
  // called directly.
  static int Run(int (*cmd)(ImageCommandHost&)) { return cmd(g_host); }
};

TEST_F(AdjustCommands, BrightnessContrastPreviewsOnReleaseAndRecordsOneStepOnOk) {
  g_host.Take(TestImage(64, 48, 24));
  const std::vector<uint8_t> before = Bytes(g_host.image);
  // The expected image is computed from the untouched original with brightness first and then
  // contrast. Equality at the end shows that the dialog applies both values to the original and
  // does not pile one preview on another.
  PackedDib* expected = dib_duplicate(g_host.image);
  pd_brightness(expected, 40);
  pd_contrast(expected, -30);
  // Filled inside the steps and checked after Play, because the image at those moments is gone
  // once the command returns.
  std::vector<uint8_t> while_dragging, after_release;
  const int result = Play(L"Adjust Brightness/Contrast",
                          {[](HWND dlg) { EXPECT_FALSE(ItemEnabled(dlg, IDOK)); },
                           [&](HWND dlg) {
                             DragThumb(dlg, IDC_BC_BRIGHTNESS, 40);
                             // DragThumb uses SendMessage, so the dialog has already handled the
                             // tracking message here and the image can be read in the same step.
                             while_dragging = Bytes(g_host.image);
                           },
                           [&](HWND dlg) {
                             ReleaseThumb(dlg, IDC_BC_BRIGHTNESS);
                             after_release = Bytes(g_host.image);
                             EXPECT_EQ(ItemText(dlg, IDC_BC_BRIGHTNESS_TEXT), u"40");
                             EXPECT_TRUE(ItemEnabled(dlg, IDOK));
                           },
                           [](HWND dlg) {
                             DragThumb(dlg, IDC_BC_CONTRAST, -30);
                             ReleaseThumb(dlg, IDC_BC_CONTRAST);
                             Screenshot(dlg, "adjust-brightness-contrast");
                           },
                           [](HWND dlg) { ClickItem(dlg, IDOK); }},
                          [] { return Run(PdCmdBrightnessContrast); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(while_dragging, before) << "the image changed while the thumb was held";
  EXPECT_NE(after_release, before) << "releasing the thumb did not preview";
  EXPECT_GT(g_host.refreshes, 0);
  // Two previews were shown, yet the history gains a single step; an ASSERT, because the lines
  // below read that step.
  ASSERT_EQ(g_host.Recorded(), 1u);
  EXPECT_EQ(g_host.texts.back(), u"Brightness/Contrast");
  EXPECT_EQ(Bytes(g_host.image), Bytes(expected));
  // The step must hold the final result, not an earlier preview.
  EXPECT_EQ(Bytes(g_host.steps.back()), Bytes(expected));
  dib_free(expected);
}

TEST_F(AdjustCommands, BrightnessContrastCancelLeavesTheImageAsItWas) {
  g_host.Take(TestImage(64, 48, 24));
  const std::vector<uint8_t> before = Bytes(g_host.image);
  // The page keys move the two sliders in opposite directions, so both values leave zero. The
  // third step proves that a preview was really shown; without it the comparison after Cancel
  // would also pass for a dialog that did nothing.
  const int result = Play(L"Adjust Brightness/Contrast",
                          {[](HWND dlg) { PressKey(GetDlgItem(dlg, IDC_BC_BRIGHTNESS), VK_NEXT); },
                           [](HWND dlg) { PressKey(GetDlgItem(dlg, IDC_BC_CONTRAST), VK_PRIOR); },
                           [&](HWND) { EXPECT_NE(Bytes(g_host.image), before) << "the keys did not preview"; },
                           [](HWND dlg) { ClickItem(dlg, IDCANCEL); }},
                          [] { return Run(PdCmdBrightnessContrast); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Bytes(g_host.image), before);
  EXPECT_EQ(g_host.Recorded(), 0u);
}

// Each slider dialog: one page step on each slider previews the operation with all the values, OK
// records the step under its name.
TEST_F(AdjustCommands, EverySliderDialogAppliesItsOperationWithItsValues) {
  struct Case {
    // Finds the window, so it must equal the dialog's title letter for letter; it need not agree
    // with the step name.
    const WCHAR* caption;
    int (*cmd)(ImageCommandHost&);
    // The order matters: apply receives the slider positions in this order.
    std::vector<int> sliders;
    // Performs the same operation directly on a copy, which gives the expected image. Gamma
    // divides by 10 because its slider counts tenths: position 10 is a gamma of 1.0.
    std::function<void(PackedDib*, const std::vector<int>&)> apply;
    // Empty for gamma, whose step text contains the value; its beginning is checked after the loop
    // instead.
    std::u16string step;
  } cases[] = {
      {L"Adjust Color",
       PdCmdColorBalance,
       {IDC_COLOR_SLIDER1, IDC_COLOR_SLIDER2, IDC_COLOR_SLIDER3},
       [](PackedDib* d, const std::vector<int>& v) { pd_adjust_color(d, 0, v[0], v[1], v[2]); },
       u"Color Balance"},
      {L"Hightlight/Midtone/Shadow",
       PdCmdHms,
       {IDC_HMS_HIGHLIGHT, IDC_HMS_MIDTONE, IDC_HMS_SHADOW},
       [](PackedDib* d, const std::vector<int>& v) { pd_adjust_hms(d, v[0], v[1], v[2]); },
       u"Highlight/Midtone/Shadow"},
      {L"Gamma Adjustment",
       PdCmdGamma,
       {IDC_GAMMA_SLIDER},
       [](PackedDib* d, const std::vector<int>& v) { pd_gamma(d, v[0] / 10.0); },
       u""},
  };
  for (const Case& c : cases) {
    g_host.Take(TestImage(40, 30, 24));
    std::vector<int> values;
    std::vector<std::function<void(HWND)>> steps;
    for (size_t i = 0; i < c.sliders.size(); ++i) {
      const int id = c.sliders[i];
      // The second slider goes the other way, so exchanged values would give a different image. id
      // and i are captured by value because the step runs after this loop has ended.
      steps.push_back([id, i](HWND dlg) { PressKey(GetDlgItem(dlg, id), i == 1 ? VK_PRIOR : VK_NEXT); });
    }
    steps.push_back([&](HWND dlg) {
      // Read just before OK, since the sliders are gone once the dialog closes. Taking the
      // positions from the controls also saves the test from knowing their page sizes.
      for (int id : c.sliders) values.push_back(static_cast<int>(SendDlgItemMessageW(dlg, id, TBM_GETPOS, 0, 0)));
      ClickItem(dlg, IDOK);
    });
    // Copied before Play, because the command changes the host's image.
    PackedDib* original = dib_duplicate(g_host.image);
    // The length of the step name tells the cases apart in a failure message: 13 is colour
    // balance, 24 is highlight/midtone/shadow and 0 is gamma.
    EXPECT_EQ(Play(c.caption, steps, [&] { return Run(c.cmd); }), 1) << c.step.size();
    // Stops here if the last step did not run; apply would otherwise index past the end of an
    // empty vector.
    ASSERT_EQ(values.size(), c.sliders.size());
    PackedDib* expected = dib_duplicate(original);
    c.apply(expected, values);
    EXPECT_EQ(Bytes(g_host.image), Bytes(expected)) << static_cast<int>(c.step.size());
    ASSERT_EQ(g_host.Recorded(), 1u);
    if (!c.step.empty()) {
      EXPECT_EQ(g_host.texts.back(), c.step);
    }
    dib_free(expected);
    dib_free(original);
  }
  // The gamma step names the gamma: one page step from 1.0 on a 0..30 slider.
  EXPECT_EQ(g_host.texts.back().substr(0, 6), u"Gamma ");
}

TEST_F(AdjustCommands, ColorModeSwitchKeepsThePreviewUntilTheNextChange) {
  g_host.Take(TestImage(40, 30, 24));
  const std::vector<uint8_t> before = Bytes(g_host.image);
  std::vector<uint8_t> previewed;
  Play(L"Adjust Color",
       {[](HWND dlg) { PressKey(GetDlgItem(dlg, IDC_COLOR_SLIDER1), VK_NEXT); },
        [&](HWND dlg) {
          // The snapshot has to come before the click, as it is what the next step compares the
          // image with after the switch.
          previewed = Bytes(g_host.image);
          ClickItem(dlg, IDC_COLOR_HSI);
        },
        [&](HWND dlg) {
          EXPECT_EQ(Bytes(g_host.image), previewed) << "switching the mode reverted";
          // After the switch the sliders are back at zero, so there is nothing for OK to accept
          // although the picture still shows the old preview.
          EXPECT_FALSE(ItemEnabled(dlg, IDOK));
          EXPECT_EQ(ItemText(dlg, IDC_COLOR_LABEL3), u"I");
          EXPECT_EQ(ItemText(dlg, IDC_COLOR_VALUE1), u"0");
          // The slider's range belongs to the mode, so it has to be set again on the switch along
          // with the label and the value.
          EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_COLOR_SLIDER2, TBM_GETRANGEMAX, 0, 0), 275);
          ClickItem(dlg, IDCANCEL);
        }},
       [] { return Run(PdCmdColorBalance); });
  // Makes sure there was a preview to keep; otherwise the check after the switch would prove
  // nothing.
  EXPECT_NE(previewed, before);
  EXPECT_EQ(Bytes(g_host.image), before);
}

TEST_F(AdjustCommands, EveryDepthEitherWorksOrIsRefusedWithAMessage) {
  for (int bits : {1, 4, 8, 24}) {
    // An odd width forces row padding at these depths: 33 pixels need 5 bytes at 1 bit but take 8,
    // 17 become 20 at 4 bits, and 99 become 100 at 24 bits.
    g_host.Take(TestImage(33, 17, bits));
    PackedDib* expected = dib_duplicate(g_host.image);
    // One press of the right arrow moves contrast to 1 and leaves brightness at 0, so these are
    // the values the dialog ends with.
    pd_brightness(expected, 0);
    pd_contrast(expected, 1);
    const int result = Play(L"Adjust Brightness/Contrast",
                            {[](HWND dlg) { PressKey(GetDlgItem(dlg, IDC_BC_CONTRAST), VK_RIGHT); },
                             [](HWND dlg) { ClickItem(dlg, IDOK); }},
                            [] { return Run(PdCmdBrightnessContrast); });
    EXPECT_EQ(result, 1) << bits;
    EXPECT_EQ(g_host.Recorded(), 1u) << bits;
    EXPECT_EQ(Bytes(g_host.image), Bytes(expected)) << bits;
    dib_free(expected);
  }
  // A 16-bit image: every adjustment says so and changes nothing.
  g_host.Take(dib_create_for_writing(20, 10, 16));
  const std::vector<uint8_t> before = Bytes(g_host.image);
  // No dialog is played here: the refusal has to come before a dialog opens, or the modal loop
  // would wait for input that is not coming.
  for (auto cmd :
       {PdCmdBrightnessContrast, PdCmdGamma, PdCmdHms, PdCmdColorBalance, PdCmdRange, PdCmdBinary, PdCmdCurve}) {
    // Cleared for each command, so that the count of 1 below belongs to this command alone.
    g_app.messages.clear();
    EXPECT_EQ(Run(cmd), 0);
    // An ASSERT, because the next line reads the first message.
    ASSERT_EQ(g_app.messages.size(), 1u);
    EXPECT_NE(g_app.messages[0].find(u"color depth"), std::u16string::npos);
  }
  EXPECT_EQ(Bytes(g_host.image), before);
  EXPECT_EQ(g_host.Recorded(), 0u);
  // No image at all: nothing runs.
  Host none;
  // A host without an image returns null from Image(), and the commands must give up on it before
  // reading a header.
  EXPECT_EQ(PdCmdInvert(none), 0);
  EXPECT_EQ(PdCmdBrightnessContrast(none), 0);
}

TEST_F(AdjustCommands, AutoLevelWithNothingStoredClipsHalfAPercent) {
  g_host.Take(TestImage(64, 48, 24));
  PackedDib* expected = dib_duplicate(g_host.image);
  // The stored unit is a ten-thousandth and the default is 50, so 50 / 10000 = 0.005 is cut at the
  // dark end and the upper limit is 1 - 0.005 = 0.995.
  ASSERT_EQ(pd_auto_level(expected, 0.005, 0.995), 1);
  EXPECT_EQ(Run(PdCmdAutoLevel), 1);
  EXPECT_EQ(Bytes(g_host.image), Bytes(expected));
  EXPECT_EQ(g_host.texts.back(), u"Auto Level");
  dib_free(expected);
}

TEST_F(AdjustCommands, AutoCorrectionStoresWhatPassesAndRefusesTheRest) {
  HWND low = nullptr;
  std::u16string after_bad_typing;
  const int result =
      Play(L"Auto Range",
           {[&](HWND dlg) {
              // The four edits open on the default of 50 ten-thousandths, shown with three
              // decimals.
              for (int id : {IDC_AUTO_LEVEL_LOW, IDC_AUTO_LEVEL_HIGH, IDC_AUTO_CONTRAST_LOW, IDC_AUTO_CONTRAST_HIGH})
                EXPECT_EQ(ItemText(dlg, id), u"0.005") << id;
              EXPECT_FALSE(ItemEnabled(dlg, IDOK));
              low = GetDlgItem(dlg, IDC_AUTO_LEVEL_LOW);
              // The edit checks the text as it is typed: "0" and "0." pass, and the final "1"
              // would make 0.1, which is above the top of the range.
              TypeInto(dlg, IDC_AUTO_LEVEL_LOW, L"0.1");   // the last digit takes it out of range
            },
            [&](HWND dlg) {
              after_bad_typing = ItemText(dlg, IDC_AUTO_LEVEL_LOW);
              TypeInto(dlg, IDC_AUTO_LEVEL_LOW, L"x");   // not a number
            },
            [](HWND dlg) {
              EXPECT_EQ(ItemText(dlg, IDC_AUTO_LEVEL_LOW), u"0.000");
              // A value put in by other means is caught by the range check on OK.
              SetDlgItemTextW(dlg, IDC_AUTO_LEVEL_HIGH, L"0.1");
              // SetDlgItemText replaces the whole text at once and so gets past the check on typed
              // keys; OK has to check the value again.
              ClickItem(dlg, IDOK);
            },
            [](HWND dlg) {
              EXPECT_TRUE(IsWindowVisible(dlg)) << "the dialog closed with a value out of range";
              // One message for the refused OK; the steps below expect one more each time.
              ASSERT_EQ(g_app.messages.size(), 1u);
              SetDlgItemTextW(dlg, IDC_AUTO_LEVEL_HIGH, L"abc");
              ClickItem(dlg, IDOK);
            },
            [](HWND dlg) {
              EXPECT_EQ(g_app.messages.size(), 2u);
              // Comparisons with NaN are false, so a check that merely asks whether the value is
              // below the minimum or above the maximum would let it through.
              SetDlgItemTextW(dlg, IDC_AUTO_LEVEL_HIGH, L"nan");
              ClickItem(dlg, IDOK);
            },
            [](HWND dlg) {
              EXPECT_TRUE(IsWindowVisible(dlg));
              EXPECT_EQ(g_app.messages.size(), 3u);
              // The highest value taken, so the up arrow below has no room to move.
              SetDlgItemTextW(dlg, IDC_AUTO_LEVEL_HIGH, L"0.0999");
              SetDlgItemTextW(dlg, IDC_AUTO_CONTRAST_LOW, L"0.0001");
              // The arrows step by 0.0001 and stop at the end of the range.
              PressKey(GetDlgItem(dlg, IDC_AUTO_LEVEL_HIGH), VK_UP);
              // This edit starts at 0.0001 and has room, so the same key takes it to 0.0002; the
              // pair shows both the step and the stop.
              PressKey(GetDlgItem(dlg, IDC_AUTO_CONTRAST_LOW), VK_UP);
            },
            [](HWND dlg) {
              EXPECT_EQ(ItemText(dlg, IDC_AUTO_LEVEL_HIGH), u"0.0999");
              EXPECT_EQ(ItemText(dlg, IDC_AUTO_CONTRAST_LOW), u"0.0002");
              Screenshot(dlg, "adjust-auto-correction");
              ClickItem(dlg, IDOK);
            }},
           [] { return PdCmdAutoCorrectionSetup(); });
  EXPECT_EQ(result, 1);
  // The value before the refused key comes back, in the decimals the edit has shown.
  EXPECT_EQ(after_bad_typing, u"0.000") << "0.1 was taken";
  DWORD v = 0;
  // The result 1 says that a stored value was found and not the fallback. 0.0999 * 10000 = 999.
  EXPECT_EQ(PdReadSetting(L"Adjust", L"high_level", &v, 50), 1);
  EXPECT_EQ(v, 999u);
  PdReadSetting(L"Adjust", L"low_contrast", &v, 50);
  EXPECT_EQ(v, 2u);
  // The fallback passed is 50, so reading 0 shows that a zero was really stored and is not taken
  // for a missing value.
  PdReadSetting(L"Adjust", L"low_level", &v, 50);
  EXPECT_EQ(v, 0u);
  PdReadSetting(L"Adjust", L"high_contrast", &v, 50);
  EXPECT_EQ(v, 50u);
  // Auto Contrast now reads the stored fractions.
  g_host.Take(TestImage(64, 48, 24));
  PackedDib* expected = dib_duplicate(g_host.image);
  // The low fraction is used as stored, 2 / 10000 = 0.0002, while the high one is measured down
  // from the top: 1 - 0.005 = 0.995.
  pd_auto_contrast(expected, 2 / 10000.0, 1.0 - 50 / 10000.0);
  EXPECT_EQ(Run(PdCmdAutoContrast), 1);
  EXPECT_EQ(Bytes(g_host.image), Bytes(expected));
  dib_free(expected);
}

TEST_F(AdjustCommands, ScaleKeepsProportionsAndRefusesSizesOutOfRange) {
  g_host.Take(TestImage(640, 480, 24));
  const int result = Play(L"Scale Image",
                          {[](HWND dlg) {
                             EXPECT_EQ(ItemText(dlg, IDC_SCALE_WIDTH), u"640");
                             EXPECT_EQ(ItemText(dlg, IDC_SCALE_HEIGHT), u"480");
                             // At 640 x 480 a width of 320 gives a height of 320 * 480 / 640 =
                             // 240.
                             TypeInto(dlg, IDC_SCALE_WIDTH, L"320");
                           },
                           [](HWND dlg) {
                             EXPECT_EQ(ItemText(dlg, IDC_SCALE_HEIGHT), u"240");
                             // The link works in the other direction too: 100 * 640 / 480 = 133.3,
                             // shown as 133.
                             TypeInto(dlg, IDC_SCALE_HEIGHT, L"100");
                           },
                           [](HWND dlg) {
                             EXPECT_EQ(ItemText(dlg, IDC_SCALE_WIDTH), u"133");
                             // One more than the largest size accepted.
                             SetDlgItemTextW(dlg, IDC_SCALE_HEIGHT, L"65535");
                             ClickItem(dlg, IDOK);
                           },
                           [](HWND dlg) {
                             EXPECT_TRUE(IsWindowVisible(dlg));
                             ASSERT_EQ(g_app.messages.size(), 1u);
                             EXPECT_EQ(g_app.messages[0], u"Please enter a width and height between 1 and 65534.");
                             // From here on the two edits are independent, which the final 100 x
                             // 100 needs.
                             ClickItem(dlg, IDC_SCALE_CONSTRAIN);   // proportions off
                           },
                           [](HWND dlg) {
                             // An empty edit has to be refused as well, with a second message and
                             // the dialog still open.
                             SetDlgItemTextW(dlg, IDC_SCALE_HEIGHT, L"");
                             ClickItem(dlg, IDOK);
                           },
                           [](HWND dlg) {
                             EXPECT_EQ(g_app.messages.size(), 2u);
                             TypeInto(dlg, IDC_SCALE_WIDTH, L"100");
                           },
                           [](HWND dlg) { TypeInto(dlg, IDC_SCALE_HEIGHT, L"100"); },
                           [](HWND dlg) {
                             // With proportions on, typing the height would have turned this width
                             // into 133.
                             EXPECT_EQ(ItemText(dlg, IDC_SCALE_WIDTH), u"100");
                             Screenshot(dlg, "adjust-scale");
                             ClickItem(dlg, IDOK);
                           }},
                          [] { return Run(PdCmdScale); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(g_host.image->biWidth, 100);
  EXPECT_EQ(g_host.image->biHeight, 100);
  EXPECT_EQ(g_host.texts.back(), u"Scale Image (100 x 100)");
}

TEST_F(AdjustCommands, HistogramOfAWhiteImageCountsEverythingAt255) {
  PackedDib* white = dib_create(40, 25, 24);
  // A row of 40 pixels takes 120 bytes, already a multiple of four, so the fill covers the pixels
  // exactly. The total is 40 * 25 = 1000 pixels.
  std::memset(dib_bits(white), 255, dib_stride(40, 24) * 25);
  g_host.Take(white);
  const int result = Play(L"Histogram",
                          {[](HWND dlg) {
                             EXPECT_EQ(ItemText(dlg, IDC_HIS_PIXELS), u"1000");
                             HWND graph = GetDlgItem(dlg, IDC_HIS_GRAPH);
                             ASSERT_NE(graph, nullptr);
                             RECT r;
                             GetClientRect(graph, &r);
                             // The last column of the graph stands for level 255. The message is
                             // posted, so the labels are read in the next step.
                             PostMessageW(graph, WM_MOUSEMOVE, 0, MAKELPARAM(r.right - 1, r.bottom / 2));
                           },
                           [](HWND dlg) {
                             EXPECT_EQ(ItemText(dlg, IDC_HIS_LEVEL), u"255");
                             EXPECT_EQ(ItemText(dlg, IDC_HIS_COUNT), u"1000");
                             // The percentile counts the pixels up to and including the level, so
                             // it reaches 100 % at 255 and is still 0 % near the left edge, where
                             // a white image has no pixels.
                             EXPECT_EQ(ItemText(dlg, IDC_HIS_PERCENTILE), u"100.00 %");
                             HWND graph = GetDlgItem(dlg, IDC_HIS_GRAPH);
                             PostMessageW(graph, WM_MOUSEMOVE, 0, MAKELPARAM(3, 5));
                           },
                           [](HWND dlg) {
                             EXPECT_EQ(ItemText(dlg, IDC_HIS_COUNT), u"0");
                             EXPECT_EQ(ItemText(dlg, IDC_HIS_PERCENTILE), u"0.00 %");
                             Screenshot(dlg, "adjust-histogram");
                             ClickItem(dlg, IDOK);
                           }},
                          [] { return PdCmdHistogram(g_host); });
  EXPECT_EQ(result, 1);
  // The histogram just looks at the image, so OK must not add a step.
  EXPECT_EQ(g_host.Recorded(), 0u);
}

TEST_F(AdjustCommands, CurveThroughTheInvertedCornersInverts) {
  g_host.Take(TestImage(64, 48, 24));
  PackedDib* expected = dib_duplicate(g_host.image);
  pd_invert(expected);
  // Posts a whole drag with one move halfway, as a real mouse would deliver it. The queue keeps
  // the order, and the editor handles the messages after the step returns, which is why the two
  // drags are separate steps.
  auto drag = [](HWND editor, POINT from, POINT to) {
    PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
    PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    PostMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  };
  std::vector<uint8_t> previewed;
  const int result = Play(L"Curves",
                          {// (0, 0) to (0, 255), then (255, 255) to (255, 0): mouse = (x + 2, 255 - level).
                           [&](HWND dlg) {
                             // Takes the left end from level 0 up to level 255, passing (2, 127)
                             // on the way.
                             drag(GetDlgItem(dlg, IDC_CURVE_EDITOR), {2, 255}, {2, 0});
                           },
                           [&](HWND dlg) {
                             // Takes the right end from level 255 down to level 0. The curve is
                             // now a straight line sending v to 255 - v, for example 100 to 155,
                             // which is what pd_invert does.
                             drag(GetDlgItem(dlg, IDC_CURVE_EDITOR), {257, 0}, {257, 255});
                           },
                           [&](HWND dlg) {
                             // Copied before OK, so the preview and the accepted image are checked
                             // separately.
                             previewed = Bytes(g_host.image);
                             Screenshot(dlg, "adjust-curve");
                             ClickItem(dlg, IDC_CURVE_OK);
                           }},
                          [] { return Run(PdCmdCurve); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(previewed, Bytes(expected)) << "the preview is not the inverted image";
  EXPECT_EQ(Bytes(g_host.image), Bytes(expected));
  ASSERT_EQ(g_host.Recorded(), 1u);
  EXPECT_EQ(g_host.texts.back(), u"Curves");
  dib_free(expected);
}

TEST_F(AdjustCommands, CurveApplyRecordsAndCancelReturnsToTheLastApply) {
  g_host.Take(TestImage(40, 30, 8));   // grey table: the channel stays locked to "all"
  // Replaces the colourful table of TestImage with a grey one, which is what locks the channel
  // choice.
  for (int i = 0; i < 256; ++i)
    dib_colors(g_host.image)[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  // Take copied the image before the table became grey. The opening step must match the image,
  // since both the revert and the freehand check below use it.
  g_host.steps[0] = dib_duplicate(g_host.image);
  PackedDib* inverted = dib_duplicate(g_host.image);
  pd_invert(inverted);
  const int result = Play(L"Curves",
                          {[](HWND dlg) {
                             // If this click did switch to red, the drags below would bend one
                             // channel and the result would differ from the inverted image.
                             ClickItem(dlg, IDC_CURVE_RED);   // locked: nothing happens
                             HWND editor = GetDlgItem(dlg, IDC_CURVE_EDITOR);
                             PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 255));
                             PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 0));
                             PostMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(2, 0));
                             PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(257, 0));
                             PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(257, 255));
                             PostMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(257, 255));
                           },
                           [](HWND dlg) { ClickItem(dlg, IDC_CURVE_APPLY); },
                           [](HWND dlg) {
                             // Apply records its step while the dialog is still open.
                             EXPECT_EQ(g_host.Recorded(), 1u);
                             ClickItem(dlg, IDC_CURVE_FREEHAND);   // fresh freehand tables: the identity previews
                           },
                           [&](HWND dlg) {
                             // The image is back to the opening one although the inverted one has
                             // been applied: the curve is worked out from the image as it was
                             // opened, not on top of the last Apply.
                             EXPECT_EQ(Bytes(g_host.image), Bytes(g_host.steps[0]))
                                 << "freehand mode shows the point curve";
                             // Cancel drops the freehand preview but not the applied step; the
                             // revert goes to the newest step, which is the inverted image.
                             ClickItem(dlg, IDC_CURVE_CANCEL);
                           }},
                          [] { return Run(PdCmdCurve); });
  EXPECT_EQ(result, 1) << "an Apply happened";
  EXPECT_EQ(g_host.Recorded(), 1u);
  EXPECT_EQ(Bytes(g_host.image), Bytes(inverted));
  dib_free(inverted);
}

TEST_F(AdjustCommands, HistogramDragSumsTheLevelsBetween) {
  PackedDib* ramp = dib_create(256, 4, 8);   // every grey level four times
  // At 256 pixels of one byte the rows need no padding, so y * 256 + x addresses the pixel
  // directly.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 256; ++x) dib_bits(ramp)[y * 256 + x] = static_cast<uint8_t>(x);
  g_host.Take(ramp);
  int w = 0;
  // Rounds level * w / 255 up. With w = 300, level 100 gives 30254 / 255 = 118, and 118 * 255 /
  // 300 = 100 leads back to it. w is captured by reference because it is known only once the graph
  // exists.
  auto at = [&](int level) { return (level * w + 254) / 255; };   // the first x of a level
  Play(L"Histogram",
       {[&](HWND dlg) {
          HWND graph = GetDlgItem(dlg, IDC_HIS_GRAPH);
          RECT r;
          GetClientRect(graph, &r);
          // The plotted width is two pixels less than the client area.
          w = r.right - 2;
          PostMessageW(graph, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at(100), 5));
          PostMessageW(graph, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at(50), 5));
          // The drag starts at 100, goes down to 50 and then up to 150. The label expected next
          // starts at 50, so the range keeps the lowest level reached and does not run from the
          // starting point.
          PostMessageW(graph, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at(150), 5));
        },
        [](HWND dlg) {
          EXPECT_EQ(ItemText(dlg, IDC_HIS_LEVEL), u"50...150");
          // Levels 50 to 150 inclusive are 101 levels of four pixels each: 404.
          EXPECT_EQ(ItemText(dlg, IDC_HIS_COUNT), u"404");
          // Letting go ends the selection, and the labels go blank instead of keeping the sum.
          PostMessageW(GetDlgItem(dlg, IDC_HIS_GRAPH), WM_LBUTTONUP, 0, MAKELPARAM(3, 5));
        },
        [](HWND dlg) {
          EXPECT_EQ(ItemText(dlg, IDC_HIS_COUNT), u"");
          EXPECT_EQ(ItemText(dlg, IDC_HIS_LEVEL), u"");
          ClickItem(dlg, IDOK);
        }},
       [] { return PdCmdHistogram(g_host); });
}

TEST_F(AdjustCommands, RangeCancelRestoresAndOkRecordsTheLevels) {
  g_host.Take(TestImage(64, 48, 24));
  const std::vector<uint8_t> before = Bytes(g_host.image);
  const int cancelled = Play(L"Range",
                             {[](HWND dlg) { TypeInto(dlg, IDC_LEVELS_LOW, L"50"); },
                              [&](HWND dlg) {
                                EXPECT_NE(Bytes(g_host.image), before) << "typing a level did not preview";
                                // Pasted values out of range: the level comes back.
                                SetDlgItemTextW(dlg, IDC_LEVELS_HIGH, L"300");
                              },
                              [](HWND dlg) {
                                // 300 is above the top level and -5 in the next step is below
                                // zero; in both cases the edit returns to the last good value.
                                EXPECT_EQ(ItemText(dlg, IDC_LEVELS_HIGH), u"255");
                                SetDlgItemTextW(dlg, IDC_LEVELS_HIGH, L"-5");
                              },
                              [](HWND dlg) {
                                EXPECT_EQ(ItemText(dlg, IDC_LEVELS_HIGH), u"255");
                                // Gives Cancel one more change to undo besides the typed level.
                                ClickItem(dlg, IDC_LEVELS_BESTFIT);
                              },
                              [](HWND dlg) {
                                Screenshot(dlg, "adjust-range");
                                ClickItem(dlg, IDCANCEL);
                              }},
                             [] { return Run(PdCmdRange); });
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(Bytes(g_host.image), before);
  EXPECT_EQ(g_host.Recorded(), 0u);

  // Taken after the cancelled run, whose image has just been shown to equal the original.
  PackedDib* expected = dib_duplicate(g_host.image);
  unsigned low = 50, high = 200;
  pd_range(expected, &low, &high);
  const int accepted =
      Play(L"Range",
           {[](HWND dlg) { SetDlgItemTextW(dlg, IDC_LEVELS_LOW, L"50"); },
            [](HWND dlg) { SetDlgItemTextW(dlg, IDC_LEVELS_HIGH, L"200"); }, [](HWND dlg) { ClickItem(dlg, IDOK); }},
           [] { return Run(PdCmdRange); });
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(Bytes(g_host.image), Bytes(expected));
  // The step text carries both levels; the translation test further down relies on the same
  // wording.
  EXPECT_EQ(g_host.texts.back(), u"Range (50 - 200)");
  dib_free(expected);
}

TEST_F(AdjustCommands, BinaryOpensOnTheAutomaticThresholdAndCancelRestores) {
  g_host.Take(TestImage(64, 48, 24));
  const std::vector<uint8_t> before = Bytes(g_host.image);
  // Worked out before the dialog opens, because the preview turns the host's image into a 1-bit
  // one.
  const int automatic = pd_auto_threshold(g_host.image);
  const int cancelled = Play(L"Binary",
                             {[&](HWND dlg) {
                                EXPECT_EQ(
                                    ItemText(dlg, IDC_LEVELS_LOW), std::u16string(u"") + [&] {
                                      // Formats the number as the edit shows it; a threshold has
                                      // at most three digits and fits the buffer.
                                      wchar_t t[8];
                                      wsprintfW(t, L"%d", automatic);
                                      return std::u16string(reinterpret_cast<const char16_t*>(t));
                                    }());
                                // The depth has already changed on opening, so Cancel has to bring
                                // back the whole 24-bit image and not just its pixels.
                                EXPECT_EQ(g_host.image->biBitCount, 1) << "no preview on opening";
                                // Leaves a text that is no number in the edit, so that Cancel is
                                // tested with unusable input as well.
                                TypeInto(dlg, IDC_LEVELS_LOW, L"abc");
                              },
                              [](HWND dlg) { ClickItem(dlg, IDCANCEL); }},
                             [] { return Run(PdCmdBinary); });
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(Bytes(g_host.image), before);
  EXPECT_EQ(g_host.Recorded(), 0u);

  PackedDib* expected = dib_duplicate(g_host.image);
  // Takes the address of the pointer because the 1-bit result is a different DIB; expected has to
  // be freed through the updated pointer.
  pd_binarize(&expected, 100);
  const int accepted = Play(L"Binary",
                            {[](HWND dlg) { TypeInto(dlg, IDC_LEVELS_LOW, L"100"); },
                             [](HWND dlg) {
                               Screenshot(dlg, "adjust-binary");
                               ClickItem(dlg, IDOK);
                             }},
                            [] { return Run(PdCmdBinary); });
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(Bytes(g_host.image), Bytes(expected));
  EXPECT_EQ(g_host.texts.back(), u"Binarize (Threshold 100)");
  dib_free(expected);
}

TEST_F(AdjustCommands, RotationRefusesANonNumberAndRecordsTheTurn) {
  g_host.Take(TestImage(30, 20, 24));
  const int result = Play(L"Image Rotate",
                          {[](HWND dlg) {
                             EXPECT_FALSE(ItemEnabled(dlg, IDOK));
                             // Typing letters is possible here, unlike in the Auto Range edits, so
                             // the refusal happens on OK.
                             TypeInto(dlg, IDC_ROTATE_ANGLE, L"abc");
                           },
                           [](HWND dlg) { ClickItem(dlg, IDOK); },
                           [](HWND dlg) {
                             EXPECT_TRUE(IsWindowVisible(dlg));
                             EXPECT_EQ(g_app.messages.size(), 1u);
                             // Goes in as a number for many parsers, yet is no angle; it needs its
                             // own refusal.
                             SetDlgItemTextW(dlg, IDC_ROTATE_ANGLE, L"nan");
                             ClickItem(dlg, IDOK);
                           },
                           [](HWND dlg) {
                             EXPECT_TRUE(IsWindowVisible(dlg));
                             EXPECT_EQ(g_app.messages.size(), 2u);
                             TypeInto(dlg, IDC_ROTATE_ANGLE, L"90");
                             ClickItem(dlg, IDC_ROTATE_CCW);
                           },
                           [](HWND dlg) { ClickItem(dlg, IDOK); }},
                          [] { return PdCmdRotate(g_host, 50); });
  EXPECT_EQ(result, 1);
  // A quarter turn swaps the sides: 30 x 20 becomes 20 x 30.
  EXPECT_EQ(g_host.image->biWidth, 20);
  EXPECT_EQ(g_host.texts.back(), u"Rotate 90.00° Counterclockwise");
  // A turn by 0 records nothing.
  Play(L"Image Rotate",
       {[](HWND dlg) { TypeInto(dlg, IDC_ROTATE_ANGLE, L"0"); }, [](HWND dlg) { ClickItem(dlg, IDOK); }},
       [] { return PdCmdRotate(g_host, 50); });
  // Still the one step of the first turn.
  EXPECT_EQ(g_host.Recorded(), 1u);
}

TEST_F(AdjustCommands, ExtractColorReportsAFailureAndRecordsNothing) {
  // At this depth the dialog does open and the extraction itself fails, so the message, the result
  // 0 and the untouched image are checked after OK.
  g_host.Take(dib_create_for_writing(10, 10, 32));
  const std::vector<uint8_t> before = Bytes(g_host.image);
  const int result = Play(L"Select Color",
                          {[](HWND dlg) { ClickItem(dlg, IDC_CHANNEL_GREEN); }, [](HWND dlg) { ClickItem(dlg, IDOK); }},
                          [] { return Run(PdCmdExtractColor); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(g_host.Recorded(), 0u);
  EXPECT_EQ(Bytes(g_host.image), before);
  // A 24-bit image becomes an 8-bit one and the step names the channel.
  g_host.Take(TestImage(10, 10, 24));
  EXPECT_EQ(Play(L"Select Color",
                 {[](HWND dlg) { ClickItem(dlg, IDC_CHANNEL_GREEN); }, [](HWND dlg) { ClickItem(dlg, IDOK); }},
                 [] { return Run(PdCmdExtractColor); }),
            1);
  // The single channel is kept as 8-bit values.
  EXPECT_EQ(g_host.image->biBitCount, 8);
  EXPECT_EQ(g_host.texts.back(), u"Filter Color (Green)");
}

TEST_F(AdjustCommands, PseudoColorOnAFourBitImageFillsSixteenEntriesAndCancelRestores) {
  g_host.Take(TestImage(16, 8, 4));
  const std::vector<uint8_t> before = Bytes(g_host.image);
  std::vector<uint8_t> mapped;
  const int cancelled = Play(L"Pseudo Color", {[&](HWND dlg) {
                               // The dialog maps the image as soon as it opens, so the first step
                               // already sees the result.
                               mapped = Bytes(g_host.image);
                               Screenshot(dlg, "adjust-pseudo-color");
                               ClickItem(dlg, IDCANCEL);
                             }},
                             [] { return Run(PdCmdPseudoColor); });
  EXPECT_EQ(cancelled, 0);
  EXPECT_NE(mapped, before) << "opening did not map the image";
  EXPECT_EQ(Bytes(g_host.image), before);
  const int accepted =
      Play(L"Pseudo Color", {[](HWND dlg) { ClickItem(dlg, IDOK); }}, [] { return Run(PdCmdPseudoColor); });
  EXPECT_EQ(accepted, 1);
  // Read after OK. The two colours must sit at the ends of the 16 entries: a ramp laid out for 256
  // entries would have reached a green of only about 128 * 15 / 255 = 7 at entry 15.
  const DibRgbQuad* t = dib_colors(g_host.image);
  EXPECT_EQ(t[0].rgbRed, 255);
  EXPECT_EQ(t[0].rgbGreen, 0);
  EXPECT_EQ(t[15].rgbRed, 255);
  // Leaves room for rounding in the interpolation.
  EXPECT_NEAR(t[15].rgbGreen, 128, 2);
  EXPECT_EQ(g_host.texts.back(), u"Pseudo Color");
}

// Translations: dialogs by their template key, step formats only when their conversions are the
// built-in ones (a damaged one must not read arguments that are not there).
std::vector<std::u16string> g_dialog_keys;
// Null means that no translation exists, and the built-in text is used.
const char* g_range_format = nullptr;
void WINAPI RecordDialogKey(HWND, const WCHAR* key) {
  g_dialog_keys.push_back(reinterpret_cast<const char16_t*>(key));
}
const WCHAR* LookupRange(const char* key) {
  // Other keys get null, so nothing but the range step is translated.
  if (std::strcmp(key, "ids_pddll_range") != 0 || g_range_format == nullptr) return nullptr;
  static std::vector<WCHAR> text;
  // Widens character by character, which is enough for ASCII formats, and includes the terminating
  // zero. The text is static because the caller gets a bare pointer; it holds until the next
  // lookup.
  text.assign(g_range_format, g_range_format + std::strlen(g_range_format) + 1);
  return text.data();
}

TEST_F(AdjustCommands, TranslatedStepFormatsAreCheckedAgainstTheirConversions) {
  // Has to outlive its use by the module, which is given its address; the test unsets it at the
  // end before it goes out of scope.
  const zv::test::FunctionTranslation translation{RecordDialogKey, LookupRange};
  PdSetTranslation(&translation);
  struct Case {
    // Two %d match the two levels and are used. %s would take a number for an address, a third %d
    // would read an argument that was not passed, and %n would write to memory; these and the
    // empty text fall back to the built-in format.
    const char* format;
    std::u16string step;
  } cases[] = {{"Bereich %d bis %d", u"Bereich 50 bis 200"},
               {"Bereich %s", u"Range (50 - 200)"},
               {"%d %d %d", u"Range (50 - 200)"},
               {"%n%d", u"Range (50 - 200)"},
               {"", u"Range (50 - 200)"}};
  for (const Case& c : cases) {
    g_range_format = c.format;
    // Emptied for each case, so that one opened dialog means exactly one key.
    g_dialog_keys.clear();
    g_host.Take(TestImage(16, 16, 24));
    Play(L"Range",
         {[](HWND dlg) { SetDlgItemTextW(dlg, IDC_LEVELS_LOW, L"50"); },
          [](HWND dlg) { SetDlgItemTextW(dlg, IDC_LEVELS_HIGH, L"200"); }, [](HWND dlg) { ClickItem(dlg, IDOK); }},
         [] { return Run(PdCmdRange); });
    EXPECT_EQ(g_host.texts.back(), c.step) << c.format;
    ASSERT_EQ(g_dialog_keys.size(), 1u);
    EXPECT_EQ(g_dialog_keys[0], u"IDD_RANGE");
  }
  PdSetTranslation(nullptr);
}

TEST_F(AdjustCommands, QuantizeToTheSameDepthAndCopyOfAnAreaChangeNothingWrongly) {
  g_host.Take(TestImage(24, 12, 24));
  // OK without another choice keeps the 24 bits the image has, which counts as no change: the
  // result is 0 and no step is added.
  EXPECT_EQ(Play(L"Color Bits", {[](HWND dlg) { ClickItem(dlg, IDOK); }}, [] { return Run(PdCmdColorQuantize); }), 0);
  EXPECT_EQ(g_host.Recorded(), 0u);
  EXPECT_EQ(Play(L"Color Bits", {[](HWND dlg) { ClickItem(dlg, IDC_QUANT_8); }, [](HWND dlg) { ClickItem(dlg, IDOK); }},
                 [] { return Run(PdCmdColorQuantize); }),
            1);
  EXPECT_EQ(g_host.image->biBitCount, 8);
  EXPECT_EQ(g_host.texts.back(), u"Color Quantize (8 Bits)");

  // The clipboard gets the area as a packed image of its own.
  EXPECT_EQ(PdCmdCopyToClipboard(nullptr, nullptr, 0, 0, 1, 1), 0);
  // 20 + 10 is beyond the width of 24 and 10 + 10 beyond the height of 12. The area is refused,
  // not cut to fit.
  EXPECT_EQ(PdCmdCopyToClipboard(g_host.image, nullptr, 20, 10, 10, 10), 0) << "an area outside the image";
  // The image has 8 bits by now, and the copy keeps that depth with its own 5 x 4 header.
  ASSERT_EQ(PdCmdCopyToClipboard(g_host.image, nullptr, 2, 3, 5, 4), 1);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_DIB);
  ASSERT_NE(h, nullptr);
  // The clipboard keeps ownership of the handle, so it is unlocked but not freed, and the header
  // is read before CloseClipboard.
  const auto* header = static_cast<const PackedDib*>(GlobalLock(h));
  EXPECT_EQ(header->biWidth, 5);
  EXPECT_EQ(header->biHeight, 4);
  EXPECT_EQ(header->biBitCount, 8);
  GlobalUnlock(h);
  CloseClipboard();
}

TEST_F(AdjustCommands, SettingsReadOnlyFourByteDwords) {
  DWORD v = 7;
  // A missing value returns 0 but still sets the output to the fallback, so callers can use v
  // without checking the result.
  EXPECT_EQ(PdReadSetting(L"Adjust", L"nothing", &v, 50), 0);
  EXPECT_EQ(v, 50u);
  EXPECT_EQ(PdReadSetting(nullptr, L"x", &v, 3), 0);
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(PdReadSetting(L"Adjust", L"x", nullptr, 3), 0);
  // Also creates the key that SetUp removed; RegOpenKeyEx below opens an existing key and would
  // fail without this write.
  EXPECT_EQ(PdWriteSetting(L"Adjust", L"low_level", 120), 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ZvTest\\PddllTest\\pddll\\Adjust", 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  // A string where a DWORD is expected: two digits and the terminator at two bytes each make 6
  // bytes. The reader must go by type and size and return the fallback, not the text's bytes.
  RegSetValueExW(key, L"high_level", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"12"), 6);
  RegCloseKey(key);
  EXPECT_EQ(PdReadSetting(L"Adjust", L"high_level", &v, 50), 0);
  EXPECT_EQ(v, 50u);
  // The damaged neighbour does not affect a value of the right type.
  EXPECT_EQ(PdReadSetting(L"Adjust", L"low_level", &v, 50), 1);
  EXPECT_EQ(v, 120u);
}

}   // namespace
