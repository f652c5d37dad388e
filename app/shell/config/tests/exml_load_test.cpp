// The product configuration read as the application reads it: files in a scratch folder, Win32 I/O
// and Wine's MSXML, checked for mode, names and the exact failure text.
#include <iterator>
#include <string>
#include <vector>

#define NOMINMAX
#include <objbase.h>
#include <windows.h>

#include "app/shell/config/exml_load.h"
#include "tests/support/win_gtest.h"
#include "tools/exml_make/exml_maker.h"

namespace zv {
namespace {

// The signer is costly state shared by the whole suite through signer_, while the scratch folder
// is made before each test and emptied after it, so a file put by one test cannot be found by the
// next. The folder's name carries the process id, which keeps two runs at the same time apart.
class ExmlLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // MSXML is a COM library, so the thread has to be in an apartment before a document is loaded.
    // TearDownTestSuite leaves it again.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string pem;
    HANDLE f = CreateFileA(DosPath(ZV_DEV_PRIVATE_KEY).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char buf[4096];
    DWORD got = 0;
    ReadFile(f, buf, sizeof buf, &got, nullptr);
    CloseHandle(f);
    // Only the bytes actually read are taken, because the buffer is neither cleared nor
    // terminated.
    pem.assign(buf, got);
    signer_ = new ExmlSigner(pem);
    ASSERT_TRUE(signer_->ok()) << signer_->error();
  }
  static void TearDownTestSuite() {
    delete signer_;
    CoUninitialize();
  }

  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "zv_exml_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA((root_ + "\\bin").c_str(), nullptr);
  }
  // RemoveDirectoryA takes only an empty folder, so the files go first, then bin, then the root.
  // Deleting a file the test never put just fails, and that result is ignored.
  void TearDown() override {
    DeleteFileA((root_ + "\\zoltview.exml").c_str());
    DeleteFileA((root_ + "\\bin\\zoltview.exml").c_str());
    RemoveDirectoryA((root_ + "\\bin").c_str());
    RemoveDirectoryA(root_.c_str());
  }

  // A Unix path of the source tree as the Windows path Wine maps it to.
  static std::string DosPath(const char* unix_path) {
    std::string p = std::string("Z:") + unix_path;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }

  // Only the exact word "parent" selects the folder above bin; other words select bin itself,
  // beside the program. CREATE_ALWAYS replaces earlier contents, which lets the table loop reuse
  // one file name.
  void Put(const std::string& where, const std::vector<uint8_t>& bytes) {
    const std::string path = root_ + (where == "parent" ? "\\zoltview.exml" : "\\bin\\zoltview.exml");
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    // An empty vector writes nothing and leaves a file of length zero, which the "0 bytes" row
    // needs.
    if (!bytes.empty()) WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(f);
  }

  // The program path only tells the loader where to look; no zoltview.exe is created there.
  bool Load(ProductConfig* config, std::string* error) {
    std::u16string exe;
    for (char c : root_ + "\\bin\\zoltview.exe") exe += static_cast<char16_t>(c);
    return LoadProductConfiguration(exe, config, error);
  }

  // Builds the opened form of a block by hand and signs it raw: 0, the type, ff_count bytes of FF,
  // 0, then spaces up to 128 bytes. With ff_count 8 the second zero is at index 10 and 117 spaces
  // follow. ff_count may be at most 125, or that zero would fall outside the array.
  static std::vector<uint8_t> Framed(int ff_count, uint8_t type) {
    uint8_t opened[128];
    memset(opened, ' ', sizeof opened);
    opened[0] = 0;
    opened[1] = type;
    memset(opened + 2, 0xFF, ff_count);
    opened[2 + ff_count] = 0;
    return signer_->SignRaw(opened);
  }

  static ExmlSigner* signer_;
  std::string root_;
};
ExmlSigner* ExmlLoad::signer_ = nullptr;

// The fields after error are compared only for rows that load, so failing rows leave them at their
// defaults.
struct FileCase {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* error;   // "" for a configuration that reads
  bool astro = false;
  const char* app = "";
  int ui_style = 0;
  size_t units = 0;
  size_t devices = 0;
};

TEST_F(ExmlLoad, TableOfFiles) {
  auto x = [](const std::string& xml) { return signer_->Make(xml); };
  // Only "in" survives: "0.5mm" does not parse whole, and 0 and 1e40 lie outside the ratio range.
  // The microscope row therefore expects one unit.
  const std::string units =
      "<unit><u abbr='in' ratio='2.54'/><u abbr='a' ratio='0.5mm'/><u abbr='b' ratio='0'/>"
      "<u abbr='c' ratio='1e40'/></unit>";
  // TRUE in capitals leaves a device's trigger off, although the same spelling turns ascom on.
  const std::string devices = "<wdmdshow><d pidvid='vid_1' trigger='TRUE'/></wdmdshow>";
  std::vector<uint8_t> big = x("<zoltview version='2'/>");
  // One byte more than the largest size allowed, 1,048,576. The first block is still a properly
  // signed one.
  big.resize(1048577);
  const FileCase cases[] = {
      {"0 bytes", {}, exml_text::kCorrupted},
      {"200 bytes", std::vector<uint8_t>(200, 7), exml_text::kCorrupted},
      {"1,048,577 bytes", big, exml_text::kCorrupted},
      {"type-2 block", Framed(8, 2), exml_text::kCorrupted},
      {"7 bytes of padding", Framed(7, 1), exml_text::kCorrupted},
      {"blocks without text", signer_->Make("", 0), exml_text::kCorrupted},
      {"not XML", x("<zoltview version='2'"), exml_text::kLoadXml},
      {"other root", x("<scope version='2'/>"), exml_text::kBadSyntax},
      {"version 2.0", x("<zoltview version='2.0'/>"), exml_text::kBadVersion},
      {"no version", x("<zoltview ascom='1'/>"), exml_text::kBadVersion},
      {"bare microscope", x("<zoltview version='2'/>"), "", false, "ZoltView"},
      {"ascom TRUE", x("<zoltview version='2' ascom='TRUE'/>"), "", true, "ZoltSky", 4},
      {"ascom 1", x("<zoltview version='2' ascom='1'/>"), "", true, "ZoltSky", 4},
      {"ascom 01", x("<zoltview version='2' ascom='01'/>"), "", false, "ZoltView"},
      {"ascom yes", x("<zoltview version='2' ascom='yes'/>"), "", false, "ZoltView"},
      {"unit ratios", x("<zoltview version='2'>" + units + devices + "</zoltview>"), "", false, "ZoltView", 0, 1, 1},
      {"uistyle case", x("<zoltview version='2'><oem app='Scope' uistyle='Aqua'/></zoltview>"), "", false, "Scope", 0},
      {"uistyle aqua", x("<zoltview version='2'><oem uistyle='aqua'/></zoltview>"), "", false, "ZoltView", 5},
      {"astronomy ignores units and devices",
       x("<zoltview version='2' ascom='true'><oem uistyle='aqua' app='Sky'/>" + units + devices + "</zoltview>"), "",
       true, "Sky", 4, 0, 0},
      {"encoding declared",
       x("<?xml version='1.0' encoding='ISO-8859-1'?><zoltview version='2'><oem app='Opt\xe9'/></zoltview>"), "", false,
       "Opt\xc3\xa9"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    Put("folder", c.bytes);
    ProductConfig config;
    // A text no outcome produces, so a load that leaves the error untouched is noticed; success
    // has to empty it.
    std::string error = "unset";
    const bool ok = Load(&config, &error);
    EXPECT_EQ(error, c.error);
    // The return value and the text must agree: true exactly when the expected error is empty.
    EXPECT_EQ(ok, *c.error == 0);
    if (!ok) continue;
    EXPECT_EQ(config.astro_mode, c.astro);
    // In the row with a declared encoding, the single ISO-8859-1 byte E9 must arrive as the UTF-8
    // pair C3 A9, so the name is converted and not copied byte for byte.
    EXPECT_EQ(config.app_name, c.app);
    // "aqua" gives 5 in a microscope row, but the astronomy row with the same attribute expects 4,
    // as the mode's own style wins.
    EXPECT_EQ(config.ui_style, c.ui_style);
    EXPECT_EQ(config.units.size(), c.units);
    EXPECT_EQ(config.wdm_devices.size(), c.devices);
    if (config.wdm_devices.size() == 1) {
      EXPECT_FALSE(config.wdm_devices[0].trigger);
    }
    // No row names a camera library, so the default must appear in both modes.
    EXPECT_EQ(config.camera_sdk_dll, "zoltcam.dll");
  }
}

// Starts with no file at all, then adds one in bin, then one in the parent folder while the first
// stays. The two differ in mode, so astro_mode tells which of them was read.
TEST_F(ExmlLoad, ParentFolderIsLookedInFirst) {
  ProductConfig config;
  std::string error;
  EXPECT_FALSE(Load(&config, &error));
  EXPECT_EQ(error, exml_text::kMissing);

  Put("folder", signer_->Make("<zoltview version='2'/>"));
  ASSERT_TRUE(Load(&config, &error)) << error;
  EXPECT_FALSE(config.astro_mode);
  Put("parent", signer_->Make("<zoltview version='2' ascom='true'/>"));
  ASSERT_TRUE(Load(&config, &error)) << error;
  EXPECT_TRUE(config.astro_mode);
}

// The shipped microscope configuration, signed as the build signs it and read as the application reads
// it: every unit counts its units per metre, as the measurement layers do (a metre is 1000 mm), so a
// 320-pixel line calibrated as one inch keeps 12,598 pixels per metre.
TEST_F(ExmlLoad, ShippedMicroscopeUnitsCountUnitsPerMetre) {
  HANDLE f = CreateFileA(DosPath(ZV_SOURCE_DIR "/resources/config/microscope.xml").c_str(), GENERIC_READ,
                         FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // The shipped file has to fit in these 65,536 bytes, since there is a single read and the rest
  // would be cut off.
  std::string xml(65536, '\0');
  DWORD got = 0;
  ReadFile(f, &xml[0], static_cast<DWORD>(xml.size()), &got, nullptr);
  CloseHandle(f);
  xml.resize(got);
  Put("folder", signer_->Make(xml));
  ProductConfig config;
  std::string error;
  ASSERT_TRUE(Load(&config, &error)) << error;
  struct Length {
    const char* abbr;
    double metres;
  };
  const Length lengths[] = {{"mm", 0.001}, {"mil", 0.0000254}, {"in", 0.0254}};
  // Fatal on a mismatch, because the loop and the last check index config.units by position.
  ASSERT_EQ(config.units.size(), std::size(lengths));
  for (size_t i = 0; i < std::size(lengths); ++i) {
    EXPECT_EQ(config.units[i].abbr, lengths[i].abbr);
    // The ratio is units per metre, so multiplying by the unit's length in metres gives 1. For the
    // inch that is about 39.3701 times 0.0254.
    EXPECT_NEAR(config.units[i].ratio * lengths[i].metres, 1.0, 1e-6) << lengths[i].abbr;
  }
  EXPECT_NEAR(320.0 * config.units[2].ratio, 12598.4, 0.1) << "pixels per metre of 320 px calibrated as 1 in";
}

}   // namespace
}   // namespace zv
