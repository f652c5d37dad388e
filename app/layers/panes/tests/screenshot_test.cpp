// The three panes on a docking frame over a set with a line and a point, the line selected: the
// property grid shows its rows, the table its row, the layer list its layers. With
// ZV_SCREENSHOT_DIR set, the frame is saved there as BMP pictures (measurement-panes-*.bmp).
#include <cstdlib>
#include <string>
#include <vector>

#include "app/layers/core/shapes.h"
#include "app/layers/core/units.h"
#include "app/layers/panes/layer_entry.h"
#include "app/layers/panes/layer_pane.h"
#include "app/layers/panes/measure_pane.h"
#include "app/layers/panes/property_pane.h"
#include "app/layers/panes/tests/pane_test_support.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

// The window as shown, written as a 24-bit BMP.
bool SaveWindow(HWND hwnd, const std::string& path) {
  // GetWindowRect spans the whole window with title bar and borders, which matches GetWindowDC
  // below. A client-area DC would shift the picture and leave part of it unfilled.
  RECT r;
  GetWindowRect(hwnd, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  BITMAPINFOHEADER bi{};
  // A positive biHeight makes the rows run bottom-up, the order a BMP file uses too, so the pixel
  // memory can go to disk as it is. The zeroed remaining fields mean uncompressed pixels without a
  // palette.
  bi.biSize = sizeof bi, bi.biWidth = w, bi.biHeight = h, bi.biPlanes = 1, bi.biBitCount = 24;
  void* bits = nullptr;
  HDC wdc = GetWindowDC(hwnd);
  HBITMAP dib = CreateDIBSection(wdc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(wdc);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
  // GDI may batch drawing calls. The flush makes sure the BitBlt has reached the section's memory
  // before the code reads it directly through bits.
  GdiFlush();
  // Each row is padded to a multiple of four bytes. At a width of 5, 24 * 5 + 31 = 151, 151 / 32 =
  // 4 and 4 * 4 = 16, which is 15 pixel bytes and one of padding.
  DWORD row = ((24u * static_cast<DWORD>(w) + 31) / 32) * 4, size = row * static_cast<DWORD>(h);
  BITMAPFILEHEADER fh{};
  // The pixels follow the two headers directly, so the offset is 14 + 40 = 54. The file size is
  // that offset plus all padded rows.
  fh.bfType = 0x4D42, fh.bfOffBits = sizeof fh + sizeof bi, fh.bfSize = fh.bfOffBits + size;
  bool ok = false;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    // The parts must be written in this order. The first short write stops the chain and leaves ok
    // false, and the file is still closed.
    ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi, sizeof bi, 1, f) == 1 &&
         std::fwrite(bits, size, 1, f) == 1;
    std::fclose(f);
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old object goes back in
  // before the DC and the bitmap are released.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(hwnd, wdc);
  return ok;
}

class ShotFrame : public CFrameWndEx {};

// English texts for the pictures.
std::u16string English(const char* key) {
  // Keys are compared as whole strings, so "ids_layerdll_sheet" and "ids_layerdll_sheet1" do not
  // get in each other's way, whatever their order in the table.
  static const std::pair<const char*, const char16_t*> texts[] = {{"ids_layerdll_sheet0", u"No."},
                                                                  {"ids_layerdll_sheet1", u"Name"},
                                                                  {"ids_layerdll_sheet2", u"Center"},
                                                                  {"ids_layerdll_sheet3", u"Diameter"},
                                                                  {"ids_layerdll_sheet4", u"Area"},
                                                                  {"ids_layerdll_sheet5", u"Length"},
                                                                  {"ids_layerdll_sheet6", u"Angle"},
                                                                  {"ids_layerdll_sheet7", u"End"},
                                                                  {"ids_layerdll_sheet8", u"Start"},
                                                                  {"ids_layerdll_sheet9", u"Distance"},
                                                                  {"ids_layerdll_sheet10", u"Width"},
                                                                  {"ids_layerdll_sheet11", u"Height"},
                                                                  {"ids_layerdll_sheet", u"Measurements"},
                                                                  {"ids_layerdll_layer", u"Layers"},
                                                                  {"ids_layerdll_measurement", u"Properties"},
                                                                  {"ids_layerdll_layer0", u"Show"},
                                                                  {"ids_layerdll_layer1", u"Current"},
                                                                  {"ids_layerdll_layer2", u"Name"},
                                                                  {"ids_layerdll_background", u"Background"},
                                                                  {"ids_layerdll_appearance", u"Appearance"},
                                                                  {"ids_layerdll_calculation", u"Calculation"},
                                                                  {"ids_layerdll_coordinates", u"Coordinates"},
                                                                  {"ids_layerdll_linewidth", u"Line width"},
                                                                  {"ids_layerdll_linecolor", u"Line colour"},
                                                                  {"ids_layerdll_linestyle", u"Line style"},
                                                                  {"ids_layerdll_arrow1", u"Start arrow"},
                                                                  {"ids_layerdll_arrow2", u"End arrow"},
                                                                  {"ids_layerdll_labeltype", u"Label"},
                                                                  {"ids_name", u"Name"},
                                                                  {"ids_layerdll_length", u"Length"},
                                                                  {"ids_layerdll_angle", u"Angle"},
                                                                  {"ids_true", u"Yes"},
                                                                  {"ids_false", u"No"},
                                                                  {"ids_abbr_mm", u"mm"},
                                                                  {"ids_square", u"\u00b2"},
                                                                  {"ids_angle_sym1", u"\u00b0"},
                                                                  {"ids_mm", u"millimetre"}};
  for (const auto& t : texts)
    if (std::string(key) == t.first) return t.second;
  // A key without an entry still yields a text, made from the key itself, so a missing translation
  // does not fail the lookup.
  return Ascii(key);
}

TEST_F(PaneTest, ThePanesShowTheSelectedLine) {
  // The translator is installed before the texts are looked up and the panes are created, so
  // whatever they fetch through it is already English.
  LayerState().services.translate = English;
  LookUpLayerTexts(LayerState());
  BuildSystemUnits(nullptr, 0);
  // The frame must be on the heap: an MFC frame window deletes itself once its window is
  // destroyed.
  auto* frame = new ShotFrame;
  ASSERT_TRUE(frame->Create(nullptr, L"Measurement panes", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 720)));
  // Docking has to be enabled on the frame before panes can dock to it, hence before
  // CreateLayerPanes.
  frame->EnableDocking(CBRS_ALIGN_ANY);
  ASSERT_EQ(CreateLayerPanes(frame, nullptr, 340), 1);
  MeasurementPane()->SetDockedSize(200);
  frame->ShowWindow(SW_SHOW);
  AttachLayerSet(set);
  set.SetResolution(10000);
  Units().current = 3;
  CLayer* layer = set.AddLayer(u"cells");
  set.AddLayer(u"nuclei");
  set.SetCurrentLayer(0);
  // The line runs from (20, 30) to (120, 30), so it is horizontal and 100 image pixels long. The
  // plain pointer is kept for the selection and the check below, while the layer owns the shape.
  auto* line = new Rect(LayerState(), kSubLine, {20, 30, 120, 30});
  layer->AddShape(line);
  layer->AddShape(new Point(LayerState(), Pt{200, 150}));
  // The set becomes the active one only now, with both layers and both shapes in place.
  ActivateLayerSet(nullptr);
  ActivateLayerSet(&set);
  PropertyPane()->ShowPane(TRUE, FALSE, TRUE);
  set.Select(line, true, false);
  Pump();
  frame->RecalcLayout();
  // RDW_UPDATENOW paints before the call returns and RDW_ALLCHILDREN takes in the panes.
  // SaveWindow copies what the window DC holds, so the painting must be done by then.
  frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  // This compares addresses: the grid must show the very shape that was selected, not one with
  // equal values.
  EXPECT_EQ(PropertyPane()->list_.shown_, line);
  EXPECT_EQ(ListView_GetItemCount(MeasurementPane()->list_.m_hWnd), 2);
  EXPECT_EQ(ListView_GetItemCount(LayerPane()->list_.m_hWnd), 3);
  // Without the variable the test ends with the checks above and writes no files. The directory
  // must already exist, since fopen does not create it.
  if (const char* dir = std::getenv("ZV_SCREENSHOT_DIR")) {
    EXPECT_TRUE(SaveWindow(frame->m_hWnd, std::string(dir) + "/measurement-panes-properties.bmp"));
    // The layer pane is brought up only after the first picture is saved, and the frame is painted
    // again so that the second picture shows the change.
    LayerPane()->ShowPane(TRUE, FALSE, TRUE);
    Pump();
    frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    EXPECT_TRUE(SaveWindow(frame->m_hWnd, std::string(dir) + "/measurement-panes-layers.bmp"));
  }
  // The callback is cleared while the windows still exist. Changes to the set after the frame is
  // gone then call nothing through it.
  set.notify = nullptr;
  // This also frees the frame object, so the pointer must be neither used nor deleted afterwards.
  frame->DestroyWindow();
  Pump();
}

}   // namespace
}   // namespace zv::layers
