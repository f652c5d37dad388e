// Data dropped onto a registered window through OLE: a picture (CF_DIB) and files (CF_HDROP) reach
// the window's handler as the user dropped them; the clipboard carries a data source's formats.
#include <cstring>
#include <vector>

#include "app/views/drop/drop_files.h"
#include "app/views/drop/ole_drop_target_ex.h"
#include "tests/support/win_gtest.h"

namespace {

HGLOBAL GlobalOf(const std::vector<uint8_t>& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// An 8-bit 3 x 2 picture behind a 124-byte header: column 0 of the bottom row red, the rest black.
std::vector<uint8_t> V5Picture() {
  std::vector<uint8_t> bytes(124 + 1024 + 8, 0);
  BITMAPV5HEADER v5{};
  v5.bV5Size = 124;
  v5.bV5Width = 3;
  v5.bV5Height = 2;
  v5.bV5Planes = 1;
  v5.bV5BitCount = 8;
  std::memcpy(bytes.data(), &v5, sizeof v5);
  bytes[124 + 4 + 2] = 255;   // colour 1 red
  bytes[124 + 1024] = 1;
  return bytes;
}

// Files ending in ".tft" are moved in, pictures copied; the drop keeps what arrived.
class RecordingHandler : public DropHandler {
 public:
  DROPEFFECT DropEffect(CWnd*, COleDataObject* data, DWORD, CPoint point) override {
    last_point = point;
    for (const auto& name : DroppedFiles(data))
      if (name.size() > 4 && name.compare(name.size() - 4, 4, u".tft") == 0) return DROPEFFECT_MOVE;
    return HasDroppedDib(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  BOOL DropData(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
    files = DroppedFiles(data);
    dib_free(dib);
    dib = DroppedDib(data);
    return !files.empty() || dib != nullptr;
  }
  ~RecordingHandler() override { dib_free(dib); }
  std::vector<std::u16string> files;
  PackedDib* dib = nullptr;
  CPoint last_point;
};

class OleDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    ASSERT_TRUE(
        window_.CreateEx(0, L"STATIC", L"drop here", WS_POPUP | WS_VISIBLE, 100, 100, 200, 120, nullptr, nullptr));
    target_.SetHandler(&handler_);
    ASSERT_TRUE(target_.Register(&window_));
  }
  void TearDown() override {
    target_.Revoke();
    window_.DestroyWindow();
    OleUninitialize();
  }
  // What the system does for a drop at the screen point: enter, one move, release.
  DWORD DragAndDrop(COleDataSource* source, DWORD allowed, POINTL at, DWORD* enter_effect) {
    IDataObject* data = source->GetDataObject();
    IDropTarget* t = target_.GetDropTarget();
    DWORD effect = allowed;
    t->DragEnter(data, MK_LBUTTON, at, &effect);
    *enter_effect = effect;
    effect = allowed;
    t->DragOver(MK_LBUTTON, at, &effect);
    effect = allowed;
    t->Drop(data, 0, at, &effect);
    data->Release();
    return effect;
  }

  CWnd window_;
  RecordingHandler handler_;
  COleDropTargetEx target_;
};

TEST_F(OleDrop, RegistrationTakesTheWindowUntilRevoked) {
  IDropTarget* other = target_.GetDropTarget();
  EXPECT_EQ(RegisterDragDrop(window_.m_hWnd, other), DRAGDROP_E_ALREADYREGISTERED);
  target_.Revoke();
  EXPECT_EQ(RegisterDragDrop(window_.m_hWnd, other), S_OK);
  RevokeDragDrop(window_.m_hWnd);
  EXPECT_TRUE(target_.Register(&window_));
}

TEST_F(OleDrop, DroppedPictureOpensAsANewImage) {
  auto* source = new COleDataSource;
  source->CacheGlobalData(CF_DIB, GlobalOf(V5Picture()));
  DWORD enter = 0;
  const DWORD effect = DragAndDrop(source, DROPEFFECT_COPY | DROPEFFECT_MOVE, {150, 130}, &enter);
  EXPECT_EQ(enter, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(handler_.last_point, CPoint(50, 30));   // in the window's client coordinates
  ASSERT_NE(handler_.dib, nullptr);
  EXPECT_EQ(handler_.dib->biWidth, 3);
  EXPECT_EQ(handler_.dib->biHeight, 2);
  const uint8_t* bottom_left = dib_row(handler_.dib, 1);
  EXPECT_EQ(bottom_left[2], 255);   // red
  EXPECT_EQ(dib_row(handler_.dib, 0)[2], 0);

  // The same picture one byte short: offered, but refused before a pixel is read.
  auto cut = V5Picture();
  cut.pop_back();
  source->CacheGlobalData(CF_DIB, GlobalOf(cut));
  EXPECT_EQ(DragAndDrop(source, DROPEFFECT_COPY, {150, 130}, &enter), static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(handler_.dib, nullptr);
  source->InternalRelease();
}

TEST_F(OleDrop, DroppedFilesArriveInOrderAndTheEffectFollowsThem) {
  auto* source = new COleDataSource;
  source->CacheGlobalData(CF_HDROP, GlobalOf(dropfiles::build({u"C:\\a.jpg", u"C:\\b.tft"})));
  DWORD enter = 0;
  EXPECT_EQ(DragAndDrop(source, DROPEFFECT_COPY | DROPEFFECT_MOVE, {120, 110}, &enter),
            static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(enter, static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(handler_.files, (std::vector<std::u16string>{u"C:\\a.jpg", u"C:\\b.tft"}));
  // A source that allows only copying gets no drop from a handler that wants to move.
  handler_.files.clear();
  EXPECT_EQ(DragAndDrop(source, DROPEFFECT_COPY, {120, 110}, &enter), static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(handler_.files.empty());
  source->InternalRelease();
}

TEST_F(OleDrop, DataSourceOnTheClipboardServesItsFormats) {
  auto* source = new COleDataSource;
  const auto picture = V5Picture();
  source->CacheGlobalData(CF_DIB, GlobalOf(picture));
  source->SetClipboard();
  source->InternalRelease();   // the clipboard keeps it alive

  // Read back as any program would, through the clipboard.
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_DIB);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(GlobalSize(h), picture.size());
  EXPECT_EQ(std::memcmp(GlobalLock(h), picture.data(), picture.size()), 0);
  GlobalUnlock(h);
  CloseClipboard();

  COleDataObject data;
  ASSERT_TRUE(data.AttachClipboard());
  EXPECT_TRUE(data.IsDataAvailable(CF_DIB));
  EXPECT_FALSE(data.IsDataAvailable(CF_HDROP));
  data.BeginEnumFormats();
  FORMATETC f{};
  bool saw_dib = false;
  while (data.GetNextFormat(&f)) saw_dib = saw_dib || f.cfFormat == CF_DIB;
  EXPECT_TRUE(saw_dib);
  PackedDib* dib = DroppedDib(&data);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib_row(dib, 1)[2], 255);
  dib_free(dib);
  data.Release();
  OleFlushClipboard();
}

}   // namespace
