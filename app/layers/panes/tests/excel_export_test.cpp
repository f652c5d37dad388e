// The spreadsheet export against a small automation object of the test that logs every call: the
// calls, their order and arguments, the cells, the picture, results of the wrong type refused, every
// object released, and Quit after a failure.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/panes/measure_export.h"
#include "app/layers/panes/tests/pane_test_support.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

std::string Narrow(const WCHAR* w) {
  std::string s;
  for (; w && *w; ++w) s += *w < 128 ? static_cast<char>(*w) : '?';
  return s;
}

std::string ArgText(const VARIANT& v) {
  switch (V_VT(&v)) {
    case VT_I2: return "i2:" + std::to_string(V_I2(&v));
    case VT_I4: return "i4:" + std::to_string(V_I4(&v));
    case VT_R4: return "r4:" + std::to_string(static_cast<int>(V_R4(&v)));
    case VT_BOOL: return V_BOOL(&v) ? "true" : "false";
    case VT_BSTR: return "'" + Narrow(V_BSTR(&v)) + "'";
    default: return "vt" + std::to_string(V_VT(&v));
  }
}

struct Server {
  std::vector<std::string> log;
  int live = 0;
  std::string fail;                       // a member whose calls fail
  std::string wrong_type;                 // a member whose get answers a number instead of an object
  std::vector<std::u16string> pictures;   // AddPicture's file names
};

// One automation object: every get or method answers a new object named after the member.
class FakeDispatch final : public IDispatch {
 public:
  FakeDispatch(Server* s, std::string path) : s_(s), path_(std::move(path)) { ++s_->live; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG r = --refs_;
    if (r == 0) {
      --s_->live;
      delete this;
    }
    return r;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
    for (UINT i = 0; i < n; ++i) {
      names_.push_back(Narrow(names[i]));
      ids[i] = static_cast<DISPID>(names_.size());
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    std::string name = names_.at(static_cast<size_t>(id - 1));
    std::string line = path_ + "." + name + (flags & DISPATCH_PROPERTYPUT ? "=" : flags & DISPATCH_METHOD ? "()" : "");
    // arguments in declared order: the last one comes first in the array
    for (UINT i = p ? p->cArgs : 0; i > 0; --i) line += " " + ArgText(p->rgvarg[i - 1]);
    s_->log.push_back(line);
    if (name == s_->fail) return E_FAIL;
    if (name == "AddPicture") s_->pictures.push_back(reinterpret_cast<const char16_t*>(V_BSTR(&p->rgvarg[6])));
    if (flags & DISPATCH_PROPERTYPUT) return S_OK;
    if (!result) return S_OK;
    if (name == "Height") {
      V_VT(result) = VT_R8, V_R8(result) = 15.0;
      return S_OK;
    }
    if (name == s_->wrong_type) {
      V_VT(result) = VT_I4, V_I4(result) = 7;
      return S_OK;
    }
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = new FakeDispatch(s_, name);
    return S_OK;
  }

 private:
  Server* s_;
  std::string path_;
  ULONG refs_ = 1;
  std::vector<std::string> names_;
};

Server* g_server = nullptr;
HRESULT MakeApp(IDispatch** app) {
  *app = new FakeDispatch(g_server, "app");
  return S_OK;
}

class ExcelExportTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    g_server = &server;
    SetAutomationFactory(&make_app_);
    CLayer* l = set.AddLayer(u"one");
    l->AddShape(new Rect(LayerState(), kSubLine, {0, 0, 30, 40}));   // length 50
    l->AddShape(new Point(LayerState(), Pt{5, 6}));
    l->shapes_[1]->SetName(u"p");
  }
  void TearDown() override {
    SetAutomationFactory(nullptr);
    g_server = nullptr;
    PaneTest::TearDown();
  }
  FunctionFactory make_app_{MakeApp};
  bool Logged(const std::string& line) const {
    for (const auto& l : server.log)
      if (l == line) return true;
    return false;
  }
  int IndexOf(const std::string& line) const {
    for (size_t i = 0; i < server.log.size(); ++i)
      if (server.log[i] == line) return static_cast<int>(i);
    return -1;
  }
  Server server;
};

TEST_F(ExcelExportTest, FillsTheSheetInOrderAndReleasesEverything) {
  ASSERT_EQ(ExportMeasureExcel(set, nullptr), S_OK);
  EXPECT_EQ(server.live, 0);
  ASSERT_GE(server.log.size(), 5u);
  EXPECT_EQ(server.log[0], "app.Workbooks");
  EXPECT_EQ(server.log[1], "Workbooks.Add() i2:1");
  EXPECT_EQ(server.log[2], "Add.Worksheets");
  EXPECT_EQ(server.log[3], "Worksheets.Item i2:1");
  // the name title in column A (the number column is not exported), the length in E
  EXPECT_TRUE(Logged("Item.Range 'A1' 'A1'"));
  EXPECT_TRUE(Logged("Range.Value= 'ids_layerdll_sheet1'"));
  EXPECT_TRUE(Logged("Item.Range 'E2' 'E2'"));
  EXPECT_TRUE(Logged("Range.Value= '50.00'"));
  // the point's name as text in A3; the line has no name: no A2
  EXPECT_TRUE(Logged("Item.Range 'A3' 'A3'"));
  EXPECT_TRUE(Logged("Range.NumberFormat= '@'"));
  EXPECT_TRUE(Logged("Range.Value= 'p'"));
  EXPECT_FALSE(Logged("Item.Range 'A2' 'A2'"));
  EXPECT_FALSE(Logged("Item.Shapes"));
  int visible = IndexOf("app.Visible= true");
  ASSERT_GE(visible, 0);
  EXPECT_EQ(IndexOf("app.UserControl= true"), visible + 1);
  EXPECT_FALSE(Logged("app.Quit()"));
  EXPECT_TRUE(shown.empty());
}

TEST_F(ExcelExportTest, PlacesThePictureBelowTheRowsAndDeletesItsFile) {
  struct {
    BITMAPINFOHEADER h;
    BYTE pixels[8 * 3];
  } dib{};
  dib.h.biSize = sizeof dib.h, dib.h.biWidth = 6, dib.h.biHeight = 3, dib.h.biPlanes = 1, dib.h.biBitCount = 24;
  ASSERT_EQ(ExportMeasureExcel(set, &dib.h), S_OK);
  ASSERT_EQ(server.pictures.size(), 1u);
  // top = (2 shapes + 2) x 15; width and height two thirds
  std::string call;
  for (const auto& l : server.log)
    if (l.rfind("Shapes.AddPicture()", 0) == 0) call = l;
  EXPECT_NE(call.find("i4:0 i4:-1 r4:0 r4:60 r4:4 r4:2"), std::string::npos) << call;
  EXPECT_TRUE(Logged("AddPicture.LockAspectRatio= true"));
  EXPECT_EQ(GetFileAttributesW(reinterpret_cast<LPCWSTR>(server.pictures[0].c_str())), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(server.live, 0);
}

TEST_F(ExcelExportTest, FailuresAndResultsOfTheWrongTypeQuitAndSaySo) {
  for (const char* member : {"Add", "Worksheets", "Visible"}) {
    server = Server{};
    server.fail = member;
    TheApp().messages.clear();
    EXPECT_EQ(ExportMeasureExcel(set, nullptr), E_FAIL) << member;
    EXPECT_TRUE(Logged("app.Quit()")) << member;
    EXPECT_EQ(TheApp().messages.size(), 1u) << member;
    EXPECT_EQ(server.live, 0) << member;
  }
  // an answer that is not an object is a failure, never used as one
  server = Server{};
  server.wrong_type = "Workbooks";
  EXPECT_EQ(ExportMeasureExcel(set, nullptr), DISP_E_TYPEMISMATCH);
  EXPECT_TRUE(Logged("app.Quit()"));
  EXPECT_FALSE(Logged("Workbooks.Add() i2:1"));
  EXPECT_EQ(server.live, 0);
}

// Without a spreadsheet program the user is warned (not told of an error), and nothing else happens.
TEST_F(ExcelExportTest, AMissingSpreadsheetProgramIsAWarning) {
  static HRESULT missing = S_OK;
  std::vector<std::string> warned;
  LayerState().services.warning = [&warned](const char* key) { warned.push_back(key); };
  for (HRESULT answer : {REGDB_E_CLASSNOTREG, CO_E_CLASSSTRING}) {
    missing = answer;
    static FunctionFactory none([](IDispatch** app) -> HRESULT { return *app = nullptr, missing; });
    SetAutomationFactory(&none);
    warned.clear();
    shown.clear();
    TheApp().messages.clear();
    EXPECT_EQ(ExportMeasureExcel(set, nullptr), missing);
    EXPECT_EQ(warned, (std::vector<std::string>{"ids_noexcel"}));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(TheApp().messages.empty());
  }
  LayerState().services.warning = nullptr;
}

TEST_F(ExcelExportTest, HiddenColumnsMoveTheLettersAndUnitsJoinTheTitles) {
  for (MeasureColumn& c : LayerState().settings.columns)
    if (c.kind == 4) c.visible = 0;   // area: the length moves from E to D
  set.SetResolution(10000);
  Units().current = 3;
  std::u16string mm;
  AppendUnitSymbol(mm, true);
  ASSERT_EQ(ExportMeasureExcel(set, nullptr), S_OK);
  EXPECT_TRUE(Logged("Item.Range 'D2' 'D2'"));
  EXPECT_TRUE(Logged("Range.Value= '5.00'"));   // 50 px at 10 px/mm
  std::string title;
  for (char16_t c : u"ids_layerdll_sheet5(" + mm + u")") title += static_cast<char>(c < 128 ? c : '?');
  EXPECT_TRUE(Logged("Range.Value= '" + title + "'"));
}

}   // namespace
}   // namespace zv::layers
