// The Image and Process commands of an image window as the menu reaches them: each command's
// enabled state asked through the main frame's command routing, the command chosen as a posted
// WM_COMMAND (its dialog answered by the dialog player), its one undo step in the undo pane, the
// modified mark in the caption, and Edit > Undo / Redo giving the pictures back byte for byte.
#include <windows.h>
// clang-format off
#include <commctrl.h>   // after windows.h
// clang-format on

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/adjust/ui/adjust_res.h"
#include "app/adjust/ui/pixel_commands.h"
#include "app/adjust/ui/profile_dlg.h"
#include "app/image/core/dib.h"
#include "app/layers/core/shapes.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/edit/ui/undo_pane.h"
#include "app/views/frame/image_windows.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/frame/ser_frame.h"
#include "app/views/image_views.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "platform/afx/ext/frameex.h"
#include "resources/frame/menu_ids.h"
#include "tests/support/dialog_player.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

namespace {

class TestApp : public CWinAppEx {
 public:
  int DoMessageBox(LPCWSTR prompt, UINT flags, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    message_flags.push_back(flags);
    return IDOK;
  }
  std::vector<std::u16string> messages;
  std::vector<UINT> message_flags;
};
TestApp g_app;

class CHostFrame : public CMDIFrameWndEx {};

// What a menu item learns from the update handlers.
class ProbeUI : public CCmdUI {
 public:
  BOOL enabled = TRUE;
  int checked = 0;
  void Enable(BOOL on) override {
    enabled = on;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int check) override { checked = check; }
  void SetRadio(BOOL) override {}
  void SetText(LPCWSTR) override {}
};

// ASCII of a step text for failure messages.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

std::vector<uint8_t> Bytes(const PackedDib* d) {
  const auto* p = reinterpret_cast<const uint8_t*>(d);
  return std::vector<uint8_t>(p, p + dib_total_size(d));
}

// 8-bit with the identity grey table, or 24-bit; the rows differ so turns and mirrors show.
PackedDib* Picture(int bits, int w = 48, int h = 32) {
  PackedDib* d = dib_create(w, h, static_cast<uint16_t>(bits), true);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib_row(d, y);
    for (int x = 0; x < w; ++x) {
      if (bits == 8) {
        row[x] = static_cast<uint8_t>(x * 5 + y * 3);
      } else {
        row[x * 3] = static_cast<uint8_t>(x * 5);
        row[x * 3 + 1] = static_cast<uint8_t>(y * 7);
        row[x * 3 + 2] = static_cast<uint8_t>(x * 2 + y * 4);
      }
    }
  }
  return d;
}

using zv::test::ClickItem;
using zv::test::DialogStep;
using zv::test::PressKey;
using zv::test::TypeInto;

DialogStep Click(int id) {
  return [id](HWND d) { ClickItem(d, id); };
}
DialogStep Page(int slider) {
  return [slider](HWND d) { PressKey(GetDlgItem(d, slider), VK_NEXT); };
}

// One row of the command table as a user meets it.
struct Row {
  UINT id;
  bool grey8, rgb24;                  // enabled on an 8-bit grey and on a 24-bit picture
  const WCHAR* caption;               // its dialog, or null
  std::vector<DialogStep> on_grey8;   // the answers on each picture (OK at the end)
  std::vector<DialogStep> on_rgb24;
  const char16_t* step;   // the undo step's text, a prefix of it, or null: no step
};

std::vector<Row> Rows() {
  const std::vector<DialogStep> ok{Click(IDOK)};
  return {
      {IDM_IMAGE_QUANTIZE,
       true,
       true,
       L"Color Bits",
       {Click(IDC_QUANT_24), Click(IDOK)},
       {Click(IDC_QUANT_8), Click(IDOK)},
       u"Color Quantize"},
      {IDM_IMAGE_GRAY, false, true, nullptr, {}, {}, u"Gray Scale"},
      {IDM_IMAGE_DECOLOR, false, true, nullptr, {}, {}, u"Contrast Preserving Decolorization"},
      {IDM_ADJUST_BC,
       true,
       true,
       L"Adjust Brightness/Contrast",
       {Page(IDC_BC_BRIGHTNESS), Click(IDOK)},
       {Page(IDC_BC_BRIGHTNESS), Click(IDOK)},
       u"Brightness"},
      {IDM_ADJUST_COLOR,
       true,
       true,
       L"Adjust Color",
       {Page(IDC_COLOR_SLIDER1), Click(IDOK)},
       {Page(IDC_COLOR_SLIDER1), Click(IDOK)},
       u"Color Balance"},
      {IDM_ADJUST_HMS,
       true,
       true,
       L"Hightlight/Midtone/Shadow",
       {Page(IDC_HMS_HIGHLIGHT), Click(IDOK)},
       {Page(IDC_HMS_HIGHLIGHT), Click(IDOK)},
       u"Highlight/Midtone/Shadow"},
      {IDM_ADJUST_CURVE, true, true, L"Curves", {Click(IDC_CURVE_OK)}, {Click(IDC_CURVE_OK)}, u"Curve"},
      {IDM_ADJUST_FILTERCOLOR,
       true,
       true,
       L"Select Color",
       {Click(IDC_CHANNEL_GREEN), Click(IDOK)},
       {Click(IDC_CHANNEL_GREEN), Click(IDOK)},
       u"Filter Color"},
      {IDM_ADJUST_EXTRACTCOLOR,
       true,
       true,
       L"Select Color",
       {Click(IDC_CHANNEL_GREEN), Click(IDOK)},
       {Click(IDC_CHANNEL_GREEN), Click(IDOK)},
       u"Filter"},
      {IDM_IMAGE_INVERT, true, true, nullptr, {}, {}, u"Invert"},
      {IDM_FILTER_SMOOTH, false, true, L"Edge Preserving Smooth", {}, ok, u"Edge Preserving Smooth"},
      {IDM_FILTER_DETAIL, false, true, L"Detail Enhance", {}, ok, u"Detail Enhance"},
      {IDM_ADJUST_AUTOLEVEL, true, true, nullptr, {}, {}, u"Auto Level"},
      {IDM_ADJUST_AUTOCONTRAST, true, true, nullptr, {}, {}, u"Auto Contrast"},
      {IDM_IMAGE_ROTATE90, true, true, nullptr, {}, {}, u"Rotate 90"},
      {IDM_IMAGE_ROTATE180, true, true, nullptr, {}, {}, u"Rotate 180"},
      {IDM_IMAGE_ROTATE270, true, true, nullptr, {}, {}, u"Rotate 270"},
      {IDM_IMAGE_ROTATE_ANY,
       true,
       true,
       L"Image Rotate",
       {[](HWND d) { TypeInto(d, IDC_ROTATE_ANGLE, L"30"); }, Click(IDOK)},
       {[](HWND d) { TypeInto(d, IDC_ROTATE_ANGLE, L"30"); }, Click(IDOK)},
       u"Rotate"},
      {IDM_IMAGE_FLIP_H, true, true, nullptr, {}, {}, u"Flip Horizontal"},
      {IDM_IMAGE_FLIP_V, true, true, nullptr, {}, {}, u"Flip Vertical"},
      {IDM_IMAGE_CROP, true, true, nullptr, {}, {}, u"Crop"},   // with a selection (see below)
      {ID_IMAGE_SCALE,
       true,
       true,
       L"Scale Image",
       {[](HWND d) { TypeInto(d, IDC_SCALE_WIDTH, L"24"); }, Click(IDOK)},
       {[](HWND d) { TypeInto(d, IDC_SCALE_WIDTH, L"24"); }, Click(IDOK)},
       u"Scale Image"},
      {IDM_FILTER_SHEET, true, true, L"Filters", ok, ok, u"Enhancement Filter"},
      {IDM_ADJUST_RANGE, true, true, L"Range", ok, ok, u"Range"},
      {IDM_ADJUST_BINARY, true, true, L"Binary", ok, ok, u"Binarize"},
      {IDM_IMAGE_PSEUDOCOLOR, true, false, L"Pseudo Color", ok, {}, u"Pseudo Color"},
      {IDM_ADJUST_GAMMA,
       true,
       true,
       L"Gamma Adjustment",
       {Page(IDC_GAMMA_SLIDER), Click(IDOK)},
       {Page(IDC_GAMMA_SLIDER), Click(IDOK)},
       u"Gamma"},
      {IDM_FILTER_DEINTERLACE, true, true, nullptr, {}, {}, u"Deinterlace"},
      {IDM_FILTER_AMSR, true, true, nullptr, {}, {}, u"AMSR"},
      {IDM_FILTER_WIENER, true, true, nullptr, {}, {}, u"Denoise"},
      {IDM_FILTER_LAPLACIAN, true, true, nullptr, {}, {}, u"Sharpen"},
      {IDM_FILTER_BILATERAL, true, true, L"Bilateral Filter", ok, ok, u"Denoise"},
      {IDM_FILTER_NLM, true, true, L"Non Local Means", ok, ok, u"Denoise"},
      {IDM_FILTER_UNSHARP, true, true, L"Unsharp Mask", ok, ok, u"Sharpen"},
      {IDM_FILTER_CLAHE, true, true, L"Histogram Equalization", ok, ok, u"Histogram Equalization"},
      {IDM_FILTER_LLC, true, true, L"Local Color Correction", ok, ok, u"Local Color Correction"},
      {ID_IMAGE_RESOLUTION, true, true, nullptr, {}, {}, nullptr},
      {IDM_IMAGE_HISTOGRAM, true, true, L"Histogram", ok, ok, nullptr},
      {IDM_IMAGE_PROFILE, true, true, nullptr, {}, {}, nullptr},
      {IDM_IMAGE_SURFACE, true, true, L"3-D Setup", ok, ok, nullptr},
      {IDM_IMAGE_COMPOSITE, true, true, nullptr, {}, {}, nullptr},
  };
}

// The rows a SER window or a count state leaves enabled.
bool ReadOnlyRow(UINT id) {
  return id == ID_IMAGE_RESOLUTION || id == IDM_IMAGE_HISTOGRAM || id == IDM_IMAGE_PROFILE || id == IDM_IMAGE_SURFACE ||
         id == IDM_IMAGE_COMPOSITE;
}

class ImageCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    UrInit();
    host_ = new CHostFrame;
    ASSERT_TRUE(host_->LoadFrame(128));
    host_->SetWindowPos(nullptr, 0, 0, 1000, 760, SWP_NOZORDER);
    host_->ShowWindow(SW_SHOW);
    g_app.m_pMainWnd = host_;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    host_->EnableDocking(CBRS_ALIGN_ANY);
    pane_ = new CUrImplPane;
    ASSERT_TRUE(
        pane_->Create(L"Undo/Redo", host_, CRect(0, 0, 260, 400), TRUE, 23,
                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_LEFT | CBRS_FLOAT_MULTI));
    pane_->EnableDocking(CBRS_ALIGN_ANY);
    host_->DockPane(pane_);
    host_->RecalcLayout();
    g_app.messages.clear();
    g_app.message_flags.clear();
    zv::test::PumpPosted();
  }
  void TearDown() override {
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    pane_->DestroyWindow();
    delete pane_;
    if (host_->m_hWnd) host_->DestroyWindow();
    g_app.m_pMainWnd = nullptr;
    zv::test::PumpPosted();
    UrShutdown();
  }
  CScopeView* NewView(PackedDib* picture) {
    CScopeView* v = zv::views::NewImageFromDib(picture, nullptr, 0, nullptr, 0, 0.0);
    zv::test::PumpPosted();
    return v;
  }
  // The menu's question: the update handlers through the main frame's routing.
  ProbeUI Ask(UINT id) {
    ProbeUI ui;
    ui.m_nID = id;
    ui.DoUpdate(host_, TRUE);
    return ui;
  }
  bool Enabled(UINT id) { return Ask(id).enabled != FALSE; }
  // A menu choice: WM_COMMAND posted to the main frame, a dialog answered on the way.
  void Choose(UINT id, const WCHAR* caption = nullptr, std::vector<DialogStep> steps = {}) {
    auto post = [&] {
      PostMessageW(host_->m_hWnd, WM_COMMAND, id, 0);
      zv::test::PumpPosted();
      return 0;
    };
    if (caption != nullptr)
      zv::test::PlayDialog(caption, std::move(steps), post);
    else
      post();
  }
  std::vector<std::u16string> PaneRows() {
    std::vector<std::u16string> rows;
    CListCtrl& list = pane_->List();
    for (int i = 0; i < list.GetItemCount(); ++i) {
      WCHAR name[80] = {};
      ListView_GetItemText(list.m_hWnd, i, 2, name, 80);
      rows.push_back(zv::test::U16(name));
    }
    return rows;
  }
  static std::u16string Title(CScopeView* v) {
    WCHAR t[300] = {};
    GetWindowTextW(v->m_Frame->m_hWnd, t, 300);
    return zv::test::U16(t);
  }

  CHostFrame* host_ = nullptr;
  CUrImplPane* pane_ = nullptr;
};

// Every row on both pictures: enabled as its guard says; chosen, it adds one step with its text, marks
// the caption, and Undo / Redo give back the pictures before and after byte for byte.
TEST_F(ImageCommands, EveryRowFollowsItsGuardAndAddsOneStepThatUndoAndRedoWalk) {
  for (int bits : {8, 24}) {
    CScopeView* v = NewView(Picture(bits));
    ASSERT_NE(v, nullptr);
    const std::vector<uint8_t> opened = Bytes(v->m_Doc.m_Image);
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    EXPECT_FALSE(Enabled(ID_EDIT_REDO));
    for (const Row& r : Rows()) {
      SCOPED_TRACE(testing::Message() << bits << "-bit, command " << r.id);
      const bool want = bits == 8 ? r.grey8 : r.rgb24;
      if (r.id == IDM_IMAGE_CROP) {
        EXPECT_FALSE(Enabled(r.id)) << "no selection";
        v->m_Select.m_Rect = {4.f, 3.f, 30.f, 20.f};
        v->m_Flags |= VF_SELECTION;
      }
      ASSERT_EQ(Enabled(r.id), want);
      if (!want || r.step == nullptr) {
        // A disabled command does nothing when chosen; a reading one opens its dialog and changes nothing.
        if (!want)
          Choose(r.id);
        else if (r.caption != nullptr)
          Choose(r.id, r.caption, bits == 8 ? r.on_grey8 : r.on_rgb24);
        EXPECT_EQ(Bytes(v->m_Doc.m_Image), opened);
        continue;
      }
      v->m_Flags &= ~(VF_IMAGEMODIFIED | VF_LAYERSMODIFIED);
      v->UpdateFrameTitle();
      ASSERT_NE(Title(v).back(), u'*');
      // The step goes after the current one, cutting the row the last Undo left behind.
      const size_t current = UrFindEntry(v)->current;
      const std::vector<uint8_t> before = Bytes(v->m_Doc.m_Image);
      Choose(r.id, r.caption, bits == 8 ? r.on_grey8 : r.on_rgb24);
      const std::vector<std::u16string> now = PaneRows();
      ASSERT_EQ(now.size(), current + 2);
      EXPECT_EQ(now.back().rfind(r.step, 0), 0u) << Narrow(now.back());
      EXPECT_EQ(Title(v).back(), u'*');
      const std::vector<uint8_t> after = Bytes(v->m_Doc.m_Image);
      EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
      EXPECT_FALSE(Enabled(ID_EDIT_REDO));
      Choose(ID_EDIT_UNDO);
      EXPECT_EQ(Bytes(v->m_Doc.m_Image), before);
      EXPECT_TRUE(Enabled(ID_EDIT_REDO));
      Choose(ID_EDIT_REDO);
      EXPECT_EQ(Bytes(v->m_Doc.m_Image), after);
      EXPECT_FALSE(Enabled(ID_EDIT_REDO));
      // Back to the opened picture for the next row (whose step then cuts this one).
      Choose(ID_EDIT_UNDO);
      ASSERT_EQ(Bytes(v->m_Doc.m_Image), opened);
    }
    v->m_Flags = 0;
    v->m_Frame->SendMessage(WM_CLOSE);
    zv::test::PumpPosted();
  }
  // Without an image window nothing of the table, nor Undo and Redo, is enabled.
  ASSERT_TRUE(g_ImageViews.empty());
  for (const Row& r : Rows()) EXPECT_FALSE(Enabled(r.id)) << r.id;
  EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
  EXPECT_FALSE(Enabled(ID_EDIT_REDO));
}

// A SER window and a count state leave only the rows that read the picture.
TEST_F(ImageCommands, SerWindowsAndCountStatesKeepOnlyTheReadingCommands) {
  CScopeView* still = NewView(Picture(24));
  ASSERT_NE(still, nullptr);
  CWnd marker;
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c == 0 ? "SER window" : "count result dialog");
    // The SER window (active while it is open) shows the same picture as a frame of its sequence.
    CScopeFrame* ser = c == 0 ? CreateImageChildFrame(RUNTIME_CLASS(CSerFrame)) : nullptr;
    if (c == 0) {
      ASSERT_NE(ser, nullptr);
      ser->View()->SetNewImage(Picture(24), nullptr, 0, 1, 1, nullptr, 0, 0.0);
      zv::test::PumpPosted();
    }
    CScopeView* v = c == 0 ? ser->View() : still;
    v->m_Select.m_Rect = {4.f, 3.f, 30.f, 20.f};
    v->m_Flags |= VF_SELECTION;
    if (c == 1) v->m_Count.m_ResultDlg = &marker;
    for (const Row& r : Rows()) {
      if (!r.rgb24) continue;
      EXPECT_EQ(Enabled(r.id), ReadOnlyRow(r.id) && !(c == 1 && r.id == ID_IMAGE_RESOLUTION)) << r.id;
    }
    // A chosen command changes nothing.
    const std::vector<uint8_t> before = Bytes(v->m_Doc.m_Image);
    Choose(IDM_IMAGE_INVERT);
    Choose(IDM_IMAGE_CROP);
    EXPECT_EQ(Bytes(v->m_Doc.m_Image), before);
    v->m_Count.m_ResultDlg = nullptr;
    if (ser != nullptr) {
      ser->SendMessage(WM_CLOSE);
      zv::test::PumpPosted();
    }
  }
  EXPECT_EQ(PaneRows().size(), 1u);
}

// An 8-bit picture with a colour table: the OpenCV filters stay in the menu but refuse it with the
// format message and change nothing.
// Line Profile shows the profile window with the colours along the selected line of the current layer,
// from its start to before its end.
TEST_F(ImageCommands, LineProfileChartsTheSelectedLineOfTheCurrentLayer) {
  CScopeView* v = NewView(Picture(24));
  ASSERT_NE(v, nullptr);
  v->m_Layers.AddLayer(u"Layer A");
  auto* line = new zv::layers::Rect(zv::layers::LayerState(), zv::layers::kSubLine, {10, 5, 20, 5});
  v->m_Layers.current_->AddShape(line);
  v->m_Layers.Select(line, false, false);
  ASSERT_TRUE(Enabled(IDM_IMAGE_PROFILE));
  Choose(IDM_IMAGE_PROFILE);
  CProfileDlg* w = PdProfileWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(PdIsProfileWindowVisible());
  EXPECT_TRUE(Ask(IDM_IMAGE_PROFILE).checked);
  const CHMXChart& chart = w->m_chart;
  ASSERT_EQ(chart.Labels().size(), 10u);
  EXPECT_EQ(zv::test::U16(chart.Labels().back()), u"9");
  const uint8_t* row = dib_row(v->m_Doc.m_Image, 5);   // rows counted from the top
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(chart.Data(0).values[i], row[(10 + i) * 3 + 2]) << i;
    EXPECT_EQ(chart.Data(2).values[i], row[(10 + i) * 3]) << i;
  }
  // While visible the window follows the active view; a closed view is forgotten, and the next view
  // activated shows its own line.
  CScopeView* other = NewView(Picture(24));
  ASSERT_NE(other, nullptr);
  other->m_Layers.AddLayer(u"Layer B");
  auto* short_line = new zv::layers::Rect(zv::layers::LayerState(), zv::layers::kSubLine, {0, 2, 5, 2});
  other->m_Layers.current_->AddShape(short_line);
  other->m_Layers.Select(short_line, false, false);
  v->m_Frame->MDIActivate();
  zv::test::PumpPosted();
  EXPECT_EQ(chart.Labels().size(), 10u);
  other->m_Frame->MDIActivate();
  zv::test::PumpPosted();
  EXPECT_EQ(chart.Labels().size(), 5u) << "the window did not follow the active view";
  other->m_Flags = 0;
  other->m_Frame->SendMessage(WM_CLOSE);   // the first window becomes the active one again
  zv::test::PumpPosted();
  PdRefreshProfileWindow();   // the closed view is never read again
  EXPECT_EQ(chart.Labels().size(), 10u);
  w->ShowWindow(SW_HIDE);
}

TEST_F(ImageCommands, AnEightBitColourTableIsRefusedByTheFiltersWithTheFormatMessage) {
  PackedDib* d = Picture(8);
  DibRgbQuad* t = dib_colors(d);
  for (int i = 0; i < 256; ++i) t[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 0, 0};
  CScopeView* v = NewView(d);
  ASSERT_NE(v, nullptr);
  const std::vector<uint8_t> before = Bytes(v->m_Doc.m_Image);
  const uint32_t flags = v->m_Flags;
  for (UINT id : {IDM_FILTER_DEINTERLACE, IDM_FILTER_AMSR, IDM_FILTER_WIENER, IDM_FILTER_LAPLACIAN,
                  IDM_FILTER_BILATERAL, IDM_FILTER_NLM, IDM_FILTER_UNSHARP, IDM_FILTER_CLAHE, IDM_FILTER_LLC}) {
    SCOPED_TRACE(id);
    g_app.messages.clear();
    g_app.message_flags.clear();
    EXPECT_TRUE(Enabled(id));
    Choose(id);
    ASSERT_EQ(g_app.messages.size(), 1u);
    EXPECT_EQ(g_app.messages[0], u"The image format is not supported by this operation.");
    EXPECT_TRUE(g_app.message_flags[0] & MB_ICONINFORMATION);
    EXPECT_EQ(Bytes(v->m_Doc.m_Image), before);
  }
  EXPECT_EQ(PaneRows().size(), 1u);
  EXPECT_EQ(v->m_Flags, flags);
}

// Crop: a band one pixel wide does nothing; Shift+C crops like the menu; the shapes move with it.
TEST_F(ImageCommands, CropNeedsMoreThanOnePixelEachWayAndShiftCCropsAsTheMenuDoes) {
  CScopeView* v = NewView(Picture(24, 60, 40));
  ASSERT_NE(v, nullptr);
  v->m_Select.m_Rect = {10.f, 5.f, 11.f, 30.f};
  v->m_Flags |= VF_SELECTION;
  Choose(IDM_IMAGE_CROP);
  EXPECT_EQ(dib_width(v->m_Doc.m_Image), 60);
  EXPECT_EQ(PaneRows().size(), 1u);
  zv::layers::CLayer* layer = v->m_Layers.AddLayer(u"Layer 1");
  auto* point = new zv::layers::Point(zv::layers::LayerState(), zv::layers::Pt{30, 20});
  layer->AddShape(point);
  const zv::layers::Rc at = point->rect_;
  v->m_Select.m_Rect = {10.f, 5.f, 40.f, 25.f};
  v->m_Flags |= VF_SELECTION;
  BYTE state[256] = {}, saved[256];
  GetKeyboardState(state);
  std::memcpy(saved, state, sizeof state);
  state[VK_SHIFT] = 0x80;
  SetKeyboardState(state);
  SendMessageW(v->m_hWnd, WM_KEYDOWN, 'C', 1);
  SetKeyboardState(saved);
  zv::test::PumpPosted();
  EXPECT_EQ(dib_width(v->m_Doc.m_Image), 30);   // the inclusive rectangle 10..39 by 5..24
  EXPECT_EQ(std::abs(dib_height(v->m_Doc.m_Image)), 20);
  EXPECT_EQ(PaneRows(), (std::vector<std::u16string>{u"Open", u"Crop"}));
  EXPECT_EQ(point->rect_.left, at.left - 10);
  EXPECT_TRUE(v->m_Doc.IsLayerModified());
  EXPECT_FALSE(Enabled(IDM_IMAGE_CROP)) << "the selection went with the crop";
  // A quarter turn is a change of geometry: the scroll area takes the turned size.
  Choose(IDM_IMAGE_ROTATE90);
  const zv::zoom::Ratio z = v->m_Zoom.Current();
  EXPECT_EQ(v->GetTotalSize(), CSize(zv::zoom::displayed(20, z), zv::zoom::displayed(30, z)));
}

// The file and export commands: an unsaved picture has no path to copy; export needs shapes and
// opens the picture with them drawn in a new window, leaving the source as it was.
TEST_F(ImageCommands, FileCommandsNeedAPathAndExportToImageOpensThePictureWithItsShapes) {
  CScopeView* v = NewView(Picture(24, 60, 40));
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(Enabled(ID_COPY_FULLPATH));
  EXPECT_FALSE(Enabled(ID_OPEN_FOLDER));
  EXPECT_FALSE(Enabled(ID_FILE_PROPERTIES));
  EXPECT_FALSE(Enabled(ID_BROWSE_FOLDER));
  EXPECT_FALSE(Enabled(IDM_EXPORT_IMAGE));
  EXPECT_FALSE(Enabled(IDM_EXPORT_EXCEL));
  EXPECT_TRUE(Enabled(IDM_VIEW_LAYER_NEW));
  EXPECT_FALSE(Enabled(IDM_VIEW_LAYER_REMOVE));
  // The reticules belong to live camera windows only.
  for (UINT id : {31441u, 31447u, 31450u}) EXPECT_FALSE(Enabled(id)) << id;
  v->m_Doc.m_Path = u"C:\\pictures\\a.bmp";
  v->m_Doc.m_HasFile = 1;
  EXPECT_TRUE(Enabled(ID_COPY_FULLPATH));
  EXPECT_TRUE(Enabled(ID_OPEN_FOLDER));
  EXPECT_TRUE(Enabled(ID_FILE_PROPERTIES));
  Choose(ID_COPY_FULLPATH);
  ASSERT_TRUE(OpenClipboard(host_->m_hWnd));
  HANDLE text = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(zv::test::U16(static_cast<const WCHAR*>(GlobalLock(text))), u"C:\\pictures\\a.bmp");
  GlobalUnlock(text);
  CloseClipboard();
  std::u16string browsed;
  zv::views::Services().browse_folder = [&](const std::u16string& f) { browsed = f; };
  EXPECT_TRUE(Enabled(ID_BROWSE_FOLDER));
  Choose(ID_BROWSE_FOLDER);
  EXPECT_EQ(browsed, u"C:\\pictures");
  zv::views::Services().browse_folder = nullptr;
  // File Properties: where the system shows no properties window (as here), the program shows the
  // file's own, saying why.
  g_app.messages.clear();
  Choose(ID_FILE_PROPERTIES);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"no properties window"), std::u16string::npos);
  EXPECT_NE(g_app.messages[0].find(u"C:\\pictures\\a.bmp"), std::u16string::npos);
  EXPECT_NE(g_app.messages[0].find(u"cannot be read now"), std::u16string::npos);   // no such file here
  EXPECT_NE(g_app.messages[0].find(u"Picture: 60 x 40, 24 bpp"), std::u16string::npos);
  g_app.messages.clear();

  zv::layers::CLayer* layer = v->m_Layers.AddLayer(u"Layer 1");
  layer->AddShape(new zv::layers::Point(zv::layers::LayerState(), zv::layers::Pt{30, 20}));
  // A hidden layer's shapes are in the exported picture too.
  v->m_Layers.AddLayer(u"Layer 2")->AddShape(new zv::layers::Point(zv::layers::LayerState(), zv::layers::Pt{10, 30}));
  v->m_Layers.SetCurrentLayer(0);
  v->m_Layers.SetLayerVisible(1, 0);
  EXPECT_TRUE(Enabled(IDM_VIEW_LAYER_REMOVE));
  EXPECT_TRUE(Enabled(IDM_EXPORT_IMAGE));
  const std::vector<uint8_t> source = Bytes(v->m_Doc.m_Image);
  Choose(IDM_EXPORT_IMAGE);
  ASSERT_EQ(g_ImageViews.size(), 2u);
  CScopeView* e = g_ImageViews.back();
  ASSERT_NE(e->m_Doc.m_Image, nullptr);
  EXPECT_EQ(dib_bit_count(e->m_Doc.m_Image), 24);
  EXPECT_EQ(dib_width(e->m_Doc.m_Image), 60);
  EXPECT_EQ(Bytes(v->m_Doc.m_Image), source);
  // The point's mark changed pixels around (30, 20); far from it the picture is the source's.
  int changed = 0;
  for (int y = 15; y < 26; ++y)
    changed +=
        std::memcmp(dib_row(e->m_Doc.m_Image, 39 - y) + 25 * 3, dib_row(v->m_Doc.m_Image, 39 - y) + 25 * 3, 30) != 0;
  EXPECT_GT(changed, 0);
  int hidden_changed = 0;
  for (int y = 26; y < 35; ++y)
    hidden_changed +=
        std::memcmp(dib_row(e->m_Doc.m_Image, y) + 5 * 3, dib_row(v->m_Doc.m_Image, y) + 5 * 3, 10 * 3) != 0;
  EXPECT_GT(hidden_changed, 0) << "the hidden layer's point";
  EXPECT_EQ(std::memcmp(dib_row(e->m_Doc.m_Image, 0), dib_row(v->m_Doc.m_Image, 0), 60 * 3), 0);
}

}   // namespace
