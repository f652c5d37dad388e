// The image view's mouse and keys with the measurement tools, as a user meets them in an MDI frame
// with the three layer panes: a line drawn with the mouse reads its calibrated length in the view and
// both panes; polygons, clicks outside the picture and arrow keys; shapes that stay on their image
// points through crop, rotate, Backward and Forward; the drag-out of the picture; the resolution
// command; the status-pane readouts.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/common/scope_messages.h"
#include "app/common/translation/dialog_translation.h"
#include "app/image/core/dib.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/panes/layer_entry.h"
#include "app/layers/panes/layer_pane.h"
#include "app/layers/panes/measure_pane.h"
#include "app/layers/panes/panes_res.h"
#include "app/layers/panes/property_items.h"
#include "app/layers/panes/property_pane.h"
#include "app/layers/ui/layer_module.h"
#include "app/layers/ui/layers_res.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/edit/ui/res_dlg_res.h"
#include "app/views/frame/image_windows.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/image_views.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "platform/afx/afxole.h"
#include "platform/afx/ext/frameex.h"
#include "tests/support/dialog_player.h"
#include "tests/support/function_translation.h"
#include "tests/support/screen_picture.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

namespace {

int g_beeps = 0;

}   // namespace

// The tools' warning beep, counted instead of sounded.
extern "C" BOOL WINAPI MessageBeep(UINT) {
  ++g_beeps;
  return TRUE;
}

namespace {

namespace zl = zv::layers;

class TestApp : public CWinAppEx {
 public:
  int DoMessageBox(LPCWSTR prompt, UINT, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    return IDYES;
  }
  std::vector<std::u16string> messages;
};
TestApp g_app;

// A modal dialog disables the frame, which then gets WM_CANCELMODE; like the main frame, the host
// hands it on to every image view.
class CHostFrame : public CMDIFrameWndEx {
 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CANCELMODE) SendMessageToDescendants(WM_SCOPE_LAYERREFRESH, 0, 0, TRUE, TRUE);
    return CMDIFrameWndEx::WindowProc(msg, wParam, lParam);
  }
};

class MemoryProfile : public zv::ProfileReader, public zv::ProfileWriter {
 public:
  int32_t GetInt(const char* section, const char* key, int32_t def) const override {
    const std::string k = std::string(section) + "/" + key;
    if (k == "Settings/ResDlgCombo") return 2;   // mm
    if (k == "imgMouse/vert") return vert;
    if (k == "imgMouse/horz") return horz;
    return def;
  }
  int vert = -1, horz = -1;
  std::u16string GetString(const char*, const char*, const std::u16string& def) const override { return def; }
  void WriteInt(const char*, const char*, int32_t) override {}
  void WriteString(const char*, const char*, const std::u16string&) override {}
};

std::u16string English(const char* key) {
  static const std::pair<const char*, const char16_t*> texts[] = {{"ids_abbr_mm", u"mm"},
                                                                  {"ids_mm", u"millimetre"},
                                                                  {"ids_square", u"\u00b2"},
                                                                  {"ids_angle_sym1", u"\u00b0"},
                                                                  {"ids_layerdll_sheet", u"Measurements"},
                                                                  {"ids_layerdll_layer", u"Layers"},
                                                                  {"ids_layerdll_measurement", u"Properties"},
                                                                  {"ids_layerdll_appearance", u"Appearance"},
                                                                  {"ids_layerdll_calculation", u"Calculation"},
                                                                  {"ids_layerdll_coordinates", u"Coordinates"},
                                                                  {"ids_layerdll_linewidth", u"Line width"},
                                                                  {"ids_layerdll_linecolor", u"Line colour"},
                                                                  {"ids_layerdll_linestyle", u"Line style"},
                                                                  {"ids_layerdll_arrow1", u"Start arrow"},
                                                                  {"ids_layerdll_arrow2", u"End arrow"},
                                                                  {"ids_layerdll_labeltype", u"Label"},
                                                                  {"ids_layerdll_slope", u"Slope"},
                                                                  {"ids_name", u"Name"},
                                                                  {"ids_layerdll_sheet5", u"Length"},
                                                                  {"ids_layerdll_sheet6", u"Angle"},
                                                                  {"ids_layerdll_sheet7", u"End"},
                                                                  {"ids_layerdll_sheet8", u"Start"}};
  for (const auto& t : texts)
    if (std::string(key) == t.first) return t.second;
  return zl::Ascii(key);
}

// A 24-bit picture whose pixel (x, y) holds blue x and green y, so every image point can be told apart.
PackedDib* Picture(int w, int h) {
  PackedDib* d = dib_create(w, h, 24, false);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib_row(d, y);
    for (int x = 0; x < w; ++x) {
      row[x * 3] = static_cast<uint8_t>(x);
      row[x * 3 + 1] = static_cast<uint8_t>(y);
      row[x * 3 + 2] = static_cast<uint8_t>(x + y);
    }
  }
  return d;
}

// Blue and green of the view's current picture at an image point.
std::pair<int, int> PixelAt(CScopeView* v, zl::Pt p) {
  const uint8_t* px = dib_row(v->m_Doc.m_Image, p.y) + p.x * 3;
  return {px[0], px[1]};
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

std::u16string Cell(HWND list, int row, int col) {
  WCHAR text[512] = {};
  LVITEMW item{};
  item.iSubItem = col, item.pszText = text, item.cchTextMax = 512;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return reinterpret_cast<const char16_t*>(text);
}

class ViewTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zl::ResetLayerState();
    zl::LayerState().services.translate = English;
    zl::InitLayerModule(nullptr, 0, u"ZvTests", u"ViewTools");
    zl::LayerState().services.ask = [](const char*) { return true; };
    zl::LayerState().services.message = [](const char*) {};
  }
  void SetUp() override {
    UrInit();
    zl::Units().current = 3;   // mm
    zl::LayerState().settings.decimal = 1;
    g_MouseMode = MM_IMAGESELECT;
    zl::SetDrawMode(-1);
    host_ = new CHostFrame;
    ASSERT_TRUE(host_->LoadFrame(128));
    host_->EnableDocking(CBRS_ALIGN_ANY);
    ASSERT_EQ(zl::CreateLayerPanes(host_, nullptr, 320), 1);
    host_->SetWindowPos(nullptr, 0, 0, 1200, 900, SWP_NOZORDER);
    host_->ShowWindow(SW_SHOW);
    zl::PropertyPane()->ShowPane(TRUE, FALSE, TRUE);
    host_->RecalcLayout();
    g_app.m_pMainWnd = host_;
    g_app.messages.clear();
    g_beeps = 0;
    zv::test::PumpPosted();
  }
  void TearDown() override {
    zl::AbortAllToolShapes();
    zl::SetDrawMode(-1);
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    zv::views::Services().set_pane_text = nullptr;
    zv::views::Services().profile = nullptr;
    if (host_->m_hWnd) host_->DestroyWindow();
    g_app.m_pMainWnd = nullptr;
    zv::test::PumpPosted();
    UrShutdown();
  }
  CScopeView* NewView(int w, int h, double ppm) {
    CScopeView* v = zv::views::NewImageFromDib(Picture(w, h), nullptr, 0, nullptr, ppm > 0, ppm);
    zv::test::PumpPosted();
    return v;
  }
  static LPARAM At(CScopeView* v, int x, int y) {
    const CPoint p = v->ImageToClient(static_cast<float>(x), static_cast<float>(y));
    return MAKELPARAM(p.x, p.y);
  }
  static void Command(CScopeView* v, UINT id) { SendMessageW(v->m_Frame->m_hWnd, WM_COMMAND, id, 0); }
  // Whether a command is enabled, as the menu asks the view's frame.
  static bool Enabled(CScopeView* v, UINT id) {
    struct Probe : CCmdUI {
      void Enable(BOOL on) override { enabled = on != FALSE, m_bEnableChanged = TRUE; }
      bool enabled = true;
    } probe;
    probe.m_nID = id;
    probe.m_pOther = nullptr;
    v->m_Frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
    return probe.enabled;
  }
  static void Click(CScopeView* v, int x, int y, WPARAM keys = 0) {
    PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(v, x, y));
    PostMessageW(v->m_hWnd, WM_LBUTTONUP, keys, At(v, x, y));
    zv::test::PumpPosted();
  }
  static void Move(CScopeView* v, int x, int y, WPARAM keys = 0) {
    PostMessageW(v->m_hWnd, WM_MOUSEMOVE, keys, At(v, x, y));
    zv::test::PumpPosted();
  }
  static void RightClick(CScopeView* v, int x, int y) {
    PostMessageW(v->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, At(v, x, y));
    PostMessageW(v->m_hWnd, WM_RBUTTONUP, 0, At(v, x, y));
    zv::test::PumpPosted();
  }
  // The length column of the measurement table's first row.
  static std::u16string TableLength() { return Cell(zl::MeasurementPane()->list_.m_hWnd, 0, 5); }
  // The property grid's result row that starts with the text, or empty.
  static std::u16string GridResult(const std::u16string& start) {
    CMFCPropertyGridProperty* g = zl::PropertyPane()->list_.Group(1);
    for (int i = 0; g && i < g->GetSubItemsCount(); ++i) {
      const std::u16string t = zl::RowText(g->GetSubItem(i));
      if (t.rfind(start, 0) == 0) return t;
    }
    return u"";
  }
  CHostFrame* host_ = nullptr;
};

TEST_F(ViewTools, ALineDrawnWithTheMouseReadsItsCalibratedLengthInTheViewAndBothPanes) {
  CScopeView* v = NewView(300, 200, 10000);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->m_Zoom.Current(), (zv::zoom::Ratio{1, 1}));
  // "Arbitrary Line": a press, a move, a second press.
  Command(v, 31017);
  EXPECT_EQ(v->m_MouseMode, MM_MEASURE);
  EXPECT_EQ(zl::GetDrawMode(), 4);
  Click(v, 50, 60);
  Move(v, 120, 60);
  Move(v, 150, 60);
  Click(v, 150, 60);
  ASSERT_EQ(v->m_Layers.layers_.size(), 1u);
  ASSERT_EQ(v->m_Layers.current_->shapes_.size(), 1u);
  auto* line = dynamic_cast<zl::Rect*>(v->m_Layers.current_->shapes_[0].get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->rect_, (zl::Rc{50, 60, 150, 60}));
  // The label the view draws.
  std::u16string label;
  ASSERT_TRUE(line->FormatLabel(label));
  EXPECT_NE(label.find(u"10.00"), std::u16string::npos) << Narrow(label);
  EXPECT_NE(label.find(u"mm"), std::u16string::npos);
  // The view shows the line over the picture.
  v->UpdateWindow();
  HDC dc = GetDC(v->m_hWnd);
  const CPoint mid = v->ImageToClient(100, 60), off = v->ImageToClient(100, 90);
  EXPECT_NE(GetPixel(dc, mid.x, mid.y), RGB(160, 60, 100));
  EXPECT_EQ(GetPixel(dc, off.x, off.y), RGB(190, 90, 100));
  ReleaseDC(v->m_hWnd, dc);
  // The measurement table of the active image.
  EXPECT_EQ(TableLength(), u"10.00");
  // "Object Select", a click on the line: the property grid shows its length.
  Command(v, ID_TOOL_SELECT);
  Click(v, 100, 60);
  ASSERT_EQ(v->m_Layers.selection_->selected.size(), 1u);
  zv::test::PumpPosted();
  // The grid's length row: the number in the current unit (the unit is the panes' common one).
  EXPECT_EQ(GridResult(u"10.00"), u"10.00");
  EXPECT_EQ(GridResult(u"100"), u"");   // no pixel count
  host_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  zv::test::PumpPosted();
  zv::test::SaveScreenPicture("view-measure-line");
}

TEST_F(ViewTools, PolygonClicksOutsideThePictureAndArrowKeysOnARealImage) {
  CScopeView* v = NewView(300, 200, 0);
  ASSERT_NE(v, nullptr);
  Command(v, 30857);   // "Polygon"
  // Two clicks and a right click: too few corners, the polygon goes.
  Click(v, 20, 20);
  Click(v, 80, 20);
  RightClick(v, 80, 20);
  ASSERT_EQ(v->m_Layers.layers_.size(), 1u);
  EXPECT_TRUE(v->m_Layers.current_->shapes_.empty());
  // Three clicks keep three corners.
  Click(v, 20, 20);
  Click(v, 80, 20);
  Click(v, 80, 70);
  RightClick(v, 80, 70);
  ASSERT_EQ(v->m_Layers.current_->shapes_.size(), 1u);
  auto* poly = dynamic_cast<zl::Poly*>(v->m_Layers.current_->shapes_[0].get());
  ASSERT_NE(poly, nullptr);
  ASSERT_EQ(poly->pts_.size(), 3u);
  EXPECT_EQ(poly->pts_[2], (zl::Pt{80, 70}));
  // A click beside the picture beeps and starts nothing.
  CRect image;
  v->m_Zoom.ImageRect(&image);
  ASSERT_GT(image.left, 5);
  PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(image.left - 3, image.top + 10));
  PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(image.left - 3, image.top + 10));
  zv::test::PumpPosted();
  EXPECT_EQ(g_beeps, 1);
  EXPECT_EQ(v->m_Layers.current_->shapes_.size(), 1u);
  EXPECT_EQ(zl::LayerState().drawing_window, nullptr);
  // Selected with the select tool, Right with a repeat count of 3 moves it 3 pixels.
  Command(v, ID_TOOL_SELECT);
  Click(v, 50, 20);
  ASSERT_EQ(v->m_Layers.selection_->selected.size(), 1u);
  SendMessageW(v->m_hWnd, WM_KEYDOWN, VK_RIGHT, 3);
  EXPECT_EQ(poly->pts_[0], (zl::Pt{23, 20}));
  EXPECT_EQ(poly->pts_[2], (zl::Pt{83, 70}));
  SendMessageW(v->m_hWnd, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(poly->pts_[0], (zl::Pt{23, 21}));
  // Edit > Copy and Paste take the selected shape, Delete removes the selection.
  Command(v, ID_EDIT_COPY);
  Command(v, ID_EDIT_PASTE);
  ASSERT_EQ(v->m_Layers.current_->shapes_.size(), 2u);
  Command(v, IDM_SELECT_ALL);
  EXPECT_EQ(v->m_Layers.selection_->selected.size(), 2u);
  Command(v, ID_EDIT_CLEAR);
  EXPECT_TRUE(v->m_Layers.current_->shapes_.empty());
}

TEST_F(ViewTools, CropRotateBackwardAndForwardKeepTheShapesOnTheSameImagePoints) {
  CScopeView* v = NewView(240, 160, 0);
  ASSERT_NE(v, nullptr);
  zl::CLayer* layer = v->m_Layers.AddLayer(u"Layer 1");
  auto* point = new zl::Point(zl::LayerState(), zl::Pt{70, 40});
  auto* line = new zl::Rect(zl::LayerState(), zl::kSubLine, {60, 30, 110, 90});
  layer->AddShape(point);
  layer->AddShape(line);
  const auto p0 = PixelAt(v, {70, 40}), a0 = PixelAt(v, {60, 30}), b0 = PixelAt(v, {110, 90});
  auto check = [&](const char* when) {
    const zl::Pt p{point->rect_.left, point->rect_.top};
    EXPECT_EQ(PixelAt(v, p), p0) << when;
    EXPECT_EQ(PixelAt(v, {line->rect_.left, line->rect_.top}), a0) << when;
    EXPECT_EQ(PixelAt(v, {line->rect_.right, line->rect_.bottom}), b0) << when;
  };
  v->m_Select.m_Rect = {20.f, 10.f, 180.f, 130.f};
  v->m_Flags |= VF_SELECTION;
  ASSERT_TRUE(v->m_Commands.CmdCrop());
  check("after the crop");
  ASSERT_TRUE(v->m_Commands.CmdRotate(90));
  ASSERT_EQ(dib_width(v->m_Doc.m_Image), 120);
  check("after the turn");
  ASSERT_TRUE(v->m_Commands.CmdFlipHorizontal());
  check("after the mirror");
  UrStepBackward();
  check("back to the turn");
  UrStepBackward();
  ASSERT_EQ(dib_width(v->m_Doc.m_Image), 160);
  check("back to the crop");
  UrStepBackward();
  ASSERT_EQ(dib_width(v->m_Doc.m_Image), 240);
  EXPECT_EQ(point->rect_, (zl::Rc{70, 40, 70, 40}));
  EXPECT_EQ(line->rect_, (zl::Rc{60, 30, 110, 90}));
  UrStepForward();
  check("forward to the crop");
  UrStepForward();
  check("forward to the turn");
  ASSERT_TRUE(v->m_Commands.CmdRotate(270));   // a new step after the turn
  check("after the second turn");
  EXPECT_EQ(dib_width(v->m_Doc.m_Image), 160);
}

TEST_F(ViewTools, ShiftDragOutOffersThePictureAsADibAndASmallMoveDoesNothing) {
  CScopeView* v = NewView(64, 40, 0);
  ASSERT_NE(v, nullptr);
  std::vector<uint8_t> dropped;
  int drags = 0;
  auto saved = CScopeView::DragOutRunner();
  CScopeView::DragOutRunner() = [&](COleDataSource* source) {
    ++drags;
    IDataObject* data = source->GetDataObject();
    FORMATETC etc = {CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (SUCCEEDED(data->GetData(&etc, &medium))) {
      const auto* p = static_cast<const uint8_t*>(GlobalLock(medium.hGlobal));
      dropped.assign(p, p + GlobalSize(medium.hGlobal));
      GlobalUnlock(medium.hGlobal);
      ReleaseStgMedium(&medium);
    }
    data->Release();
  };
  const int beyond = GetSystemMetrics(SM_CXDRAG) + 2;
  // A small movement, then release: no drag and no selection band.
  PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(v, 10, 10));
  Move(v, 11, 10, MK_LBUTTON | MK_SHIFT);
  PostMessageW(v->m_hWnd, WM_LBUTTONUP, MK_SHIFT, At(v, 11, 10));
  zv::test::PumpPosted();
  EXPECT_EQ(drags, 0);
  EXPECT_FALSE(v->m_Select.HasSelection());
  EXPECT_EQ(GetCapture(), nullptr);
  // Shift held and moved past the drag distance: the picture goes out as CF_DIB.
  PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(v, 10, 10));
  Move(v, 10 + beyond, 10, MK_LBUTTON | MK_SHIFT);
  CScopeView::DragOutRunner() = saved;
  EXPECT_EQ(drags, 1);
  const size_t size = dib_total_size(v->m_Doc.m_Image);
  ASSERT_GE(dropped.size(), size);
  EXPECT_EQ(std::memcmp(dropped.data(), v->m_Doc.m_Image, size), 0);
  EXPECT_FALSE(v->m_Select.HasSelection());
}

TEST_F(ViewTools, TheResolutionCommandChangesWhatAMeasurementReadsAndThePanesShowIt) {
  MemoryProfile profile;
  zv::views::Services().profile = &profile;
  std::vector<std::pair<UINT, std::u16string>> panes;
  zv::views::Services().set_pane_text = [&](UINT pane, const std::u16string& t) { panes.emplace_back(pane, t); };
  CScopeView* v = NewView(300, 200, 10000);
  ASSERT_NE(v, nullptr);
  zl::CLayer* layer = v->m_Layers.AddLayer(u"Layer 1");
  layer->AddShape(new zl::Rect(zl::LayerState(), zl::kSubLine, {20, 30, 120, 30}));
  zv::test::PumpPosted();
  EXPECT_EQ(TableLength(), u"10.00");
  // The user types 20 pixels per mm and confirms.
  std::u16string shown;
  const int ran = zv::test::PlayDialog(L"Resolution setting",
                                       {[&](HWND d) {
                                          WCHAR text[64] = {};
                                          GetDlgItemTextW(d, IDC_RES_VALUE, text, 64);
                                          shown = reinterpret_cast<const char16_t*>(text);
                                          SetDlgItemTextW(d, IDC_RES_VALUE, L"20");
                                        },
                                        [](HWND d) { PostMessageW(d, WM_COMMAND, IDOK, 0); }},
                                       [&] {
                                         Command(v, ID_IMAGE_RESOLUTION);
                                         return 1;
                                       });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(shown.rfind(u"10", 0), 0u);   // 10,000 px/m offered as 10 px/mm
  EXPECT_DOUBLE_EQ(v->m_Doc.m_FileInfo.pixels_per_metre, 20000);
  EXPECT_EQ(v->m_Doc.m_Image->biXPelsPerMeter, 20000);
  EXPECT_TRUE(v->m_Doc.IsModified());
  zv::test::PumpPosted();
  EXPECT_EQ(TableLength(), u"5.00");
  // The readouts: zoom, size, and the resolution in the current unit.
  panes.clear();
  v->ShowStatusPanes();
  auto text = [&](UINT id) {
    for (const auto& p : panes)
      if (p.first == id) return p.second;
    return std::u16string(u"(none)");
  };
  EXPECT_EQ(text(kPaneSize), u"300 x 200");
  EXPECT_EQ(text(kPaneSelection), u"");
  EXPECT_NE(text(kPaneBpp).find(u"20.00 p/mm"), std::u16string::npos) << Narrow(text(kPaneBpp));
  EXPECT_NE(text(kPaneZoom).find(u"100"), std::u16string::npos);
}

TEST_F(ViewTools, ImageSelectTwiceClearsTheSelectionAndTrackLeavesTheTools) {
  CScopeView* v = NewView(300, 200, 0);
  ASSERT_NE(v, nullptr);
  Command(v, ID_TOOL_RECTSELECT);
  PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(v, 10, 10));
  Move(v, 60, 50, MK_LBUTTON);
  PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, At(v, 60, 50));
  zv::test::PumpPosted();
  EXPECT_EQ(v->m_Select.SelectionText(), u"10,10 50x40");
  Command(v, ID_TOOL_RECTSELECT);
  EXPECT_FALSE(v->m_Select.HasSelection());
  Command(v, 30852);   // "Point"
  EXPECT_EQ(v->m_MouseMode, MM_MEASURE);
  Command(v, ID_TOOL_TRACK);
  EXPECT_EQ(v->m_MouseMode, MM_TRACK);
  EXPECT_EQ(zl::GetDrawMode(), -1);
  Click(v, 30, 30);   // the hand tool draws nothing
  EXPECT_EQ(v->m_Layers.GetShapeCount(), 0);
  EXPECT_EQ(g_MouseMode, MM_TRACK);
}

}   // namespace

namespace {

TEST_F(ViewTools, TheCalibrationLineIsDraggedWholeOrByItsEndsAndStopsAtTheBorder) {
  CScopeView* v = NewView(300, 200, 0);
  ASSERT_NE(v, nullptr);
  std::vector<zv::edit::CalibrationLine> told;
  v->m_Calib.Show({50, 50, 150, 50}, [&](const zv::edit::CalibrationLine& l) { told.push_back(l); });
  EXPECT_EQ(v->m_Calib.HitTest(v->ImageToClient(50, 50)), 0);
  EXPECT_EQ(v->m_Calib.HitTest(v->ImageToClient(152, 49)), 1);
  EXPECT_EQ(v->m_Calib.HitTest(v->ImageToClient(100, 53)), 2);
  EXPECT_EQ(v->m_Calib.HitTest(v->ImageToClient(100, 60)), -1);
  // The whole line dragged far to the right stops at the border, its length and direction kept.
  PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(v, 100, 50));
  Move(v, 200, 60, MK_LBUTTON);
  Move(v, 290, 70, MK_LBUTTON);
  PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, At(v, 290, 70));
  zv::test::PumpPosted();
  ASSERT_FALSE(told.empty());
  const zv::edit::CalibrationLine l = told.back();
  EXPECT_DOUBLE_EQ(l.x2 - l.x1, 100);
  EXPECT_DOUBLE_EQ(l.x2, 300);
  EXPECT_DOUBLE_EQ(l.y1, 70);
  EXPECT_DOUBLE_EQ(l.y2, 70);
  EXPECT_FALSE(v->m_Select.HasSelection());   // the press was the line's, not a band's
  EXPECT_EQ(GetCapture(), nullptr);
  // The first end alone.
  PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(v, 200, 70));
  Move(v, 180, 20, MK_LBUTTON);
  PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, At(v, 180, 20));
  zv::test::PumpPosted();
  EXPECT_DOUBLE_EQ(v->m_Calib.m_Points.x1, 180);
  EXPECT_DOUBLE_EQ(v->m_Calib.m_Points.y1, 20);
  EXPECT_DOUBLE_EQ(v->m_Calib.m_Points.x2, 300);
  // Left Ctrl with an arrow moves the first point a pixel, Right Ctrl the second.
  auto key = [&](UINT vk, int side) {
    BYTE state[256] = {}, saved[256];
    GetKeyboardState(state);
    std::memcpy(saved, state, sizeof state);
    state[VK_CONTROL] = 0x80;
    state[side] = 0x80;
    SetKeyboardState(state);
    SendMessageW(v->m_hWnd, WM_KEYDOWN, vk, 1);
    SetKeyboardState(saved);
  };
  key(VK_LEFT, VK_LCONTROL);
  EXPECT_DOUBLE_EQ(v->m_Calib.m_Points.x1, 179);
  key(VK_UP, VK_RCONTROL);
  EXPECT_DOUBLE_EQ(v->m_Calib.m_Points.y2, 69);
  EXPECT_DOUBLE_EQ(told.back().y2, 69);
  v->m_Calib.Hide();
  EXPECT_EQ(v->m_Calib.HitTest(v->ImageToClient(179, 20)), -1);
}

}   // namespace

namespace {

TEST_F(ViewTools, TheWheelZoomsAroundTheCentreShiftWheelScrollsAndTheMiddleButtonFits) {
  CScopeView* v = NewView(600, 400, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->m_Zoom.Current(), (zv::zoom::Ratio{1, 1}));
  POINT screen{10, 10};
  ClientToScreen(v->m_hWnd, &screen);
  auto wheel = [&](WORD keys, short delta) {
    SendMessageW(v->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(delta)), MAKELPARAM(screen.x, screen.y));
  };
  for (int i = 0; i < 3; ++i) wheel(0, 120);
  EXPECT_EQ(v->m_Zoom.Current(), (zv::zoom::Ratio{3, 1}));
  CPoint centre;
  ASSERT_TRUE(v->m_Zoom.CentreImagePoint(&centre));
  EXPECT_NEAR(centre.x, 300, 2);
  EXPECT_NEAR(centre.y, 200, 2);
  // With Shift the wheel scrolls and leaves the zoom.
  const CPoint before = v->GetScrollPosition();
  wheel(MK_SHIFT, -120);
  EXPECT_EQ(v->m_Zoom.Current(), (zv::zoom::Ratio{3, 1}));
  EXPECT_GT(v->GetScrollPosition().y, before.y);
  wheel(0, -120);
  EXPECT_EQ(v->m_Zoom.Current(), (zv::zoom::Ratio{2, 1}));
  // The middle button fits the picture to the window; with Ctrl it shows it at 100 %.
  PostMessageW(v->m_hWnd, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(10, 10));
  zv::test::PumpPosted();
  CRect client, image;
  v->GetClientRect(&client);
  v->m_Zoom.ImageRect(&image);
  EXPECT_LE(image.Width(), client.Width() + GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_LE(image.Height(), client.Height() + GetSystemMetrics(SM_CYHSCROLL));
  PostMessageW(v->m_hWnd, WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL, MAKELPARAM(10, 10));
  zv::test::PumpPosted();
  EXPECT_EQ(v->m_Zoom.Current(), (zv::zoom::Ratio{1, 1}));
}

}   // namespace

namespace {

TEST_F(ViewTools, TheCrosshairOfTheSettingsFollowsTheMouseInMeasurementModeAndIsErasedBehindIt) {
  MemoryProfile profile;
  zv::views::Services().profile = &profile;
  CScopeView* v = NewView(300, 200, 0);
  ASSERT_NE(v, nullptr);
  Command(v, 30852);   // "Point"
  auto pixel = [&](int x, int y) {
    HDC dc = GetDC(v->m_hWnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(v->m_hWnd, dc);
    return c;
  };
  const CPoint p = v->ImageToClient(100, 50);
  // The picture's pixel (x, 150) on the screen: red x + y, green y, blue x.
  auto image = [](int x) { return RGB(x + 150, 150, x); };
  // Both settings -1: nothing follows the mouse.
  Move(v, 100, 50);
  v->UpdateWindow();
  EXPECT_EQ(pixel(p.x - 2, p.y + 100), image(98));
  EXPECT_EQ(v->m_CrosshairShown, 0);
  // "vert" 2: two vertical lines 4 pixels apart, inverted over the picture.
  profile.vert = 2;
  Move(v, 100, 50);
  EXPECT_EQ(pixel(p.x - 2, p.y + 100), image(98) ^ 0xFFFFFF);
  EXPECT_EQ(pixel(p.x + 2, p.y + 100), image(102) ^ 0xFFFFFF);
  EXPECT_EQ(pixel(p.x, p.y + 100), image(100));
  // The next move erases the old pair.
  Move(v, 120, 50);
  EXPECT_EQ(pixel(p.x - 2, p.y + 100), image(98));
  EXPECT_EQ(pixel(p.x + 18, p.y + 100), image(118) ^ 0xFFFFFF);
}

}   // namespace

namespace {

TEST_F(ViewTools, GuideLinesBeyondACroppedPictureGo) {
  CScopeView* v = NewView(300, 200, 0);
  ASSERT_NE(v, nullptr);
  v->m_Guides = {{1, 40}, {1, 250}, {0, 150}, {0, 20}};
  v->m_Select.m_Rect = {0.f, 0.f, 100.f, 100.f};
  v->m_Flags |= VF_SELECTION;
  ASSERT_TRUE(v->m_Commands.CmdCrop());
  EXPECT_EQ(v->m_Guides, (std::vector<zv::edit::Guide>{{1, 40}, {0, 20}}));
}

}   // namespace

namespace {

TEST_F(ViewTools, TheRulersMarkThePointerOverThePictureAndNotBesideIt) {
  CScopeView* v = NewView(300, 200, 0);
  ASSERT_NE(v, nullptr);
  CScopeRuler& ruler = FrameOf(v)->m_HorzRuler;
  ASSERT_NE(ruler.m_hWnd, nullptr);
  Move(v, 100, 100);
  EXPECT_TRUE(ruler.MarkVisible());
  CRect image;
  v->m_Zoom.ImageRect(&image);
  PostMessageW(v->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(image.left - 5, image.top + 5));
  zv::test::PumpPosted();
  EXPECT_FALSE(ruler.MarkVisible());
}

}   // namespace

namespace {

TEST_F(ViewTools, OnlyTheActiveImageWindowWritesTheStatusPanes) {
  std::vector<std::u16string> zooms;
  zv::views::Services().set_pane_text = [&](UINT pane, const std::u16string& t) {
    if (pane == kPaneZoom) zooms.push_back(t);
  };
  CScopeView* back = NewView(200, 100, 0);
  CScopeView* front = NewView(200, 100, 0);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(front, nullptr);
  ASSERT_TRUE(front->IsActiveImageView());
  EXPECT_FALSE(back->IsActiveImageView());
  zooms.clear();
  back->m_Zoom.Set({2, 1});
  EXPECT_TRUE(zooms.empty());
  front->m_Zoom.Set({2, 1});
  ASSERT_FALSE(zooms.empty());
  EXPECT_NE(zooms.back().find(u"200"), std::u16string::npos);
}

}   // namespace

namespace {

TEST_F(ViewTools, ScrollAndZoomKeys) {
  CScopeView* v = NewView(600, 400, 0);
  ASSERT_NE(v, nullptr);
  auto key = [&](UINT vk, bool ctrl) {
    BYTE state[256] = {}, saved[256];
    GetKeyboardState(state);
    std::memcpy(saved, state, sizeof state);
    if (ctrl) state[VK_CONTROL] = 0x80;
    SetKeyboardState(state);
    SendMessageW(v->m_hWnd, WM_KEYDOWN, vk, 1);
    SetKeyboardState(saved);
  };
  const struct {
    UINT vk;
    bool ctrl;
    zv::zoom::Ratio zoom;
  } zooms[] = {{'2', true, {50, 100}},   {'5', true, {20, 100}},       {VK_DIVIDE, false, {100, 100}},
               {'3', false, {100, 100}}, {VK_ADD, false, {100, 100}},  {VK_ADD, true, {3, 2}},
               {'1', true, {100, 100}},  {VK_OEM_MINUS, true, {9, 10}}};
  for (const auto& z : zooms) {
    key(z.vk, z.ctrl);
    EXPECT_EQ(v->m_Zoom.Current().num * z.zoom.den, z.zoom.num * v->m_Zoom.Current().den)
        << z.vk << (z.ctrl ? " with Ctrl" : "");
  }
  // At 300 % the page and end keys scroll.
  v->m_Zoom.Set({3, 1});
  v->ScrollToPosition(CPoint(0, 0));
  key(VK_NEXT, false);
  const LONG page = v->GetScrollPosition().y;
  EXPECT_GT(page, 0);
  key(VK_END, false);
  EXPECT_GT(v->GetScrollPosition().y, page);
  key(VK_HOME, false);
  EXPECT_EQ(v->GetScrollPosition().y, 0);
  key(VK_RIGHT, false);
  EXPECT_GT(v->GetScrollPosition().x, 0);
}

// A line drawn by press, drag and release is whole at the release: choosing another tool and opening
// and cancelling dialogs keep it, and renaming it through the Properties pane keeps it and names it.
TEST_F(ViewTools, ADraggedLineOutlivesToolChangesDialogsAndARename) {
  MemoryProfile profile;
  zv::views::Services().profile = &profile;
  // the window's first undo step carries the translated name of opening
  const auto open_in_german = [](const char* key) -> const WCHAR* {
    return std::string(key) == "ids_open" ? L"\u00d6ffnen" : nullptr;
  };
  const zv::test::FunctionTranslation german{nullptr, open_in_german};
  zv::SetImageDialogTranslation(&german);
  CScopeView* v = NewView(300, 200, 10000);
  zv::SetImageDialogTranslation(nullptr);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(UrFindEntry(v), nullptr);
  ASSERT_FALSE(UrFindEntry(v)->steps.empty());
  EXPECT_EQ(std::u16string(UrFindEntry(v)->steps[0].name), u"\u00d6ffnen");
  Command(v, 31017);   // "Arbitrary Line"
  PostMessageW(v->m_hWnd, WM_MOUSEMOVE, 0, At(v, 50, 60));
  PostMessageW(v->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(v, 50, 60));
  PostMessageW(v->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(v, 100, 60));
  PostMessageW(v->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(v, 150, 60));
  PostMessageW(v->m_hWnd, WM_LBUTTONUP, 0, At(v, 150, 60));
  zv::test::PumpPosted();
  EXPECT_EQ(zl::LayerState().drawing_window, nullptr);   // finished on release
  Command(v, 30852);                                     // "Point"
  for (int i = 0; i < 3; ++i)
    zv::test::PlayDialog(L"Resolution setting", {[](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); }}, [&] {
      Command(v, ID_IMAGE_RESOLUTION);
      return 1;
    });
  zv::test::PumpPosted();
  ASSERT_NE(v->m_Layers.current_, nullptr);
  ASSERT_EQ(v->m_Layers.current_->shapes_.size(), 1u);
  zl::Shape* line = v->m_Layers.current_->shapes_[0].get();
  EXPECT_EQ(line->rect_, (zl::Rc{50, 60, 150, 60}));
  EXPECT_EQ(TableLength(), u"10.00");
  v->UpdateWindow();
  HDC dc = GetDC(v->m_hWnd);
  const CPoint mid = v->ImageToClient(100, 60);
  EXPECT_NE(GetPixel(dc, mid.x, mid.y), RGB(160, 60, 100));   // still drawn over the picture
  ReleaseDC(v->m_hWnd, dc);
  // "Object Select", a click on the line, the name row's dialog: abc, OK.
  Command(v, ID_TOOL_SELECT);
  Click(v, 100, 60);
  ASSERT_EQ(v->m_Layers.selection_->selected.size(), 1u);
  zv::test::PlayDialog(
      L"Name",
      {[](HWND d) { SetDlgItemTextW(d, IDC_NAME_EDIT, L"abc"); }, [](HWND d) { PostMessageW(d, WM_COMMAND, IDOK, 0); }},
      [&] {
        zl::PropertyPane()->list_.SendMessage(zl::MSG_PROPERTY_EDITNAME, 0, 0);
        return 1;
      });
  zv::test::PumpPosted();
  ASSERT_EQ(v->m_Layers.current_->shapes_.size(), 1u);
  EXPECT_EQ(v->m_Layers.current_->shapes_[0].get(), line);
  EXPECT_EQ(line->rect_, (zl::Rc{50, 60, 150, 60}));
  EXPECT_EQ(line->Name(), u"abc");
  EXPECT_EQ(Cell(zl::MeasurementPane()->list_.m_hWnd, 0, 1), u"abc");
  EXPECT_EQ(TableLength(), u"10.00");
  host_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  zv::test::PumpPosted();
  zv::test::SaveScreenPicture("view-line-renamed");
}

// Two crossing lines: Top, Bottom, Move up and Move down of the Edit menu change which one is drawn
// over the other and the order of the measurement table; with two selected they are disabled.
TEST_F(ViewTools, ZOrderCommandsChangeWhichShapeIsOnTop) {
  CScopeView* v = NewView(300, 200, 0);
  ASSERT_NE(v, nullptr);
  zl::CLayer* layer = v->m_Layers.AddLayer(u"Layer 1");
  v->m_Layers.SetCurrentLayer(0);
  auto* red = new zl::Rect(zl::LayerState(), zl::kSubLine, {40, 100, 260, 100});
  red->pen_ = zl::LogPen{0, 9, 0, RGB(255, 0, 0)};
  red->label_type_ = 0;
  red->SetName(u"red");
  auto* blue = new zl::Rect(zl::LayerState(), zl::kSubLine, {150, 20, 150, 180});
  blue->pen_ = zl::LogPen{0, 9, 0, RGB(0, 0, 255)};
  blue->label_type_ = 0;
  blue->SetName(u"blue");
  layer->AddShape(red);
  layer->AddShape(blue);
  Command(v, ID_TOOL_SELECT);
  zv::test::PumpPosted();
  auto crossing = [&] {
    v->Invalidate(FALSE);
    v->UpdateWindow();
    HDC dc = GetDC(v->m_hWnd);
    const CPoint c = v->ImageToClient(150, 100);
    const COLORREF px = GetPixel(dc, c.x, c.y);
    ReleaseDC(v->m_hWnd, dc);
    return px;
  };
  auto rows = [] {
    HWND list = zl::MeasurementPane()->list_.m_hWnd;
    return Narrow(Cell(list, 0, 1)) + "," + Narrow(Cell(list, 1, 1));
  };
  EXPECT_EQ(crossing(), RGB(0, 0, 255));
  EXPECT_EQ(rows(), "red,blue");
  Click(v, 60, 100);   // the red line, away from the crossing
  ASSERT_EQ(v->m_Layers.selection_->selected.size(), 1u);
  ASSERT_EQ(v->m_Layers.selection_->selected[0], red);
  EXPECT_TRUE(Enabled(v, IDM_SHAPE_UP));
  struct Step {
    UINT command;
    COLORREF on_top;
    const char* order;
  };
  const Step steps[] = {{IDM_SHAPE_UP, RGB(255, 0, 0), "blue,red"},
                        {IDM_SHAPE_BOTTOM, RGB(0, 0, 255), "red,blue"},
                        {IDM_SHAPE_TOP, RGB(255, 0, 0), "blue,red"},
                        {IDM_SHAPE_DOWN, RGB(0, 0, 255), "red,blue"}};
  for (const Step& st : steps) {
    Command(v, st.command);
    zv::test::PumpPosted();
    EXPECT_EQ(crossing(), st.on_top) << st.command;
    EXPECT_EQ(rows(), st.order) << st.command;
    EXPECT_EQ(layer->shapes_[st.on_top == RGB(255, 0, 0) ? 1 : 0].get(), red) << st.command;
  }
  Command(v, IDM_SHAPE_UP);
  zv::test::PumpPosted();
  zv::test::SaveScreenPicture("view-shape-order");
  Click(v, 150, 40, MK_SHIFT);   // the blue line too
  ASSERT_EQ(v->m_Layers.selection_->selected.size(), 2u);
  for (UINT id : {IDM_SHAPE_TOP, IDM_SHAPE_BOTTOM, IDM_SHAPE_UP, IDM_SHAPE_DOWN}) EXPECT_FALSE(Enabled(v, id)) << id;
}

// "Scale bar...": the length dialog in the current unit, a bar of that length at the middle of the
// view; its own font size sets the height of its text, and a click on the text selects it.
TEST_F(ViewTools, AScaleBarFromTheMenuHasItsLengthItsFontAndIsSelectedByItsText) {
  CScopeView* v = NewView(300, 200, 10000);   // 10 pixels per mm
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(Enabled(v, IDM_SCALE_BAR));
  zv::test::PlayDialog(L"Scale Bar",
                       {[](HWND d) { SetDlgItemTextW(d, IDC_SCALEBAR_NUMBER, L"12"); },
                        [](HWND d) { PostMessageW(d, WM_COMMAND, IDOK, 0); }},
                       [&] {
                         Command(v, IDM_SCALE_BAR);
                         return 1;
                       });
  zv::test::PumpPosted();
  ASSERT_NE(v->m_Layers.current_, nullptr);
  ASSERT_EQ(v->m_Layers.current_->shapes_.size(), 1u);
  auto* bar = dynamic_cast<zl::Scalebar*>(v->m_Layers.current_->shapes_[0].get());
  ASSERT_NE(bar, nullptr);
  EXPECT_DOUBLE_EQ(bar->metres_, 0.012);
  int32_t length = 0;
  ASSERT_TRUE(bar->PixelLength(length));
  EXPECT_EQ(length, 120);
  EXPECT_EQ(Narrow(bar->FormatBarText()), "12mm");
  // The text's height on the screen: rows above the bar that hold the text colour.
  auto text_rows = [&] {
    v->Invalidate(FALSE);
    v->UpdateWindow();
    HDC dc = GetDC(v->m_hWnd);
    const zl::Pt at{bar->rect_.left, bar->rect_.top};
    int top = 1 << 30, bottom = -1;
    for (int y = 0; y < at.y - bar->pen_.width; ++y)
      for (int x = at.x - 60; x <= at.x + 60; ++x) {
        const CPoint c = v->ImageToClient(static_cast<float>(x), static_cast<float>(y));
        if (GetPixel(dc, c.x, c.y) == (bar->color_ & 0xFFFFFF)) top = std::min(top, y), bottom = std::max(bottom, y);
      }
    ReleaseDC(v->m_hWnd, dc);
    return bottom >= top ? bottom - top + 1 : 0;
  };
  bar->SetProperty(zl::AppearanceItem{zl::kPropFontSize, 12});
  const int small_rows = text_rows();
  bar->SetProperty(zl::AppearanceItem{zl::kPropFontSize, 30});
  const int large_rows = text_rows();
  EXPECT_GT(small_rows, 3);
  EXPECT_GT(large_rows, small_rows * 2);
  EXPECT_EQ(bar->box_h_ > 0, true);
  // With its background the box covers the text too: its top corner is the background's colour.
  bar->SetProperty(zl::AppearanceItem{zl::kPropBkColor, static_cast<int32_t>(RGB(250, 250, 240))});
  bar->SetProperty(zl::AppearanceItem{zl::kPropTransparent, 0});
  v->Invalidate(FALSE);
  v->UpdateWindow();
  {
    HDC dc = GetDC(v->m_hWnd);
    const CPoint c = v->ImageToClient(static_cast<float>(bar->rect_.left - bar->box_w_ / 2 + 1),
                                      static_cast<float>(bar->rect_.top - bar->pen_.width - bar->box_h_ + 1));
    EXPECT_EQ(GetPixel(dc, c.x, c.y), RGB(250, 250, 240));
    ReleaseDC(v->m_hWnd, dc);
  }
  zv::test::SaveScreenPicture("view-scale-bar");
  // "Object Select", a click in the middle of the text: the bar is selected.
  Command(v, ID_TOOL_SELECT);
  Click(v, 500, 500);   // outside: nothing
  const int text_y = bar->rect_.top - bar->pen_.width - bar->box_h_ / 2;
  Click(v, bar->rect_.left, text_y);
  ASSERT_EQ(v->m_Layers.selection_->selected.size(), 1u);
  EXPECT_EQ(v->m_Layers.selection_->selected[0], bar);
}

}   // namespace
