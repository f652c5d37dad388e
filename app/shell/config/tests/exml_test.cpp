// Opening of .exml blocks against files made with the development key.
#include "app/shell/config/exml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/exml_make/exml_maker.h"

namespace zv {
namespace {

// Made on the first call and shared by later ones; it is never deleted and lives until the process
// ends. A key file that cannot be read is reported in whichever test asks first.
ExmlSigner& DevSigner() {
  static ExmlSigner* signer = [] {
    std::string pem;
    EXPECT_TRUE(ReadWholeFile(ZV_DEV_PRIVATE_KEY, &pem));
    return new ExmlSigner(pem);
  }();
  return *signer;
}

// Deciphers a file; the text, or "<fail>" for -1.
std::string Open(const std::vector<uint8_t>& file) {
  char* text = nullptr;
  // A meaningless start value, so a success that forgets to set the length yields a wrong string.
  size_t length = 99;
  if (DecipherProductConfig(file.size(), &text, &length, file.data()) != 0) {
    EXPECT_EQ(text, nullptr);
    return "<fail>";
  }
  std::string s(text, length);
  // The caller owns the text and releases it with free, so it has to come from the malloc family.
  std::free(text);
  return s;
}

TEST(Exml, TextSplitIntoBlocksJoinsBackInOrder) {
  ASSERT_TRUE(DevSigner().ok()) << DevSigner().error();
  std::string text;
  for (int i = 0; i < 40; ++i) text += "<line n=\"" + std::to_string(i) + "\"/>";
  const std::vector<uint8_t> file = DevSigner().Make(text);
  // The framing takes 11 of the 128 bytes in a block, leaving 117 for text, and adding 116 rounds
  // the division up. Here 550 bytes of text need 5 blocks, or 640 bytes.
  EXPECT_EQ(file.size(), (text.size() + 116) / 117 * 128);
  EXPECT_EQ(Open(file), text);
  EXPECT_EQ(Open(DevSigner().Make(text, 5)), text);   // short blocks join the same way
}

TEST(Exml, FileSizesOutsideTheBlockGridFail) {
  const std::vector<uint8_t> good = DevSigner().Make("<zoltview version=\"2\"/>");
  std::vector<uint8_t> with_tail = good;
  // The 23 bytes of text fill one block of 128, so 200 bytes are that block and 72 more, which is
  // no whole number of blocks.
  with_tail.resize(200);
  EXPECT_EQ(Open({}), "<fail>");
  EXPECT_EQ(Open(with_tail), "<fail>");
  // This rule checks only the range 1 to 1,048,576. A size of 1 passes although it is no whole
  // block; the block grid is a matter for the deciphering.
  EXPECT_TRUE(ExmlFileSizeAllowed(1));
  EXPECT_TRUE(ExmlFileSizeAllowed(1048576));
  EXPECT_FALSE(ExmlFileSizeAllowed(0));
  EXPECT_FALSE(ExmlFileSizeAllowed(1048577));
}

// Blocks that frame no text still open, giving an empty string and not a failure. Refusing such a
// file as corrupted is left to the loading.
TEST(Exml, BlocksWithNoTextGiveAnEmptyText) {
  std::vector<uint8_t> file = DevSigner().Make("", 0);
  ASSERT_EQ(file.size(), 128u);
  file.insert(file.end(), file.begin(), file.end());
  EXPECT_EQ(Open(file), "");
}

TEST(Exml, OneDamagedBlockFailsTheFile) {
  std::vector<uint8_t> file = DevSigner().Make(std::string(300, 'x'));
  // The 300 bytes take three blocks, and index 200 lies in the second. The intact blocks around it
  // must not come back as a partial text.
  file[200] ^= 1;
  EXPECT_EQ(Open(file), "<fail>");
}

// Opened forms built by hand: framing variants of PKCS #1 v1.5.
struct Framing {
  const char* what;
  uint8_t b0, b1;
  int ff_count;
  bool separator;
  int expect;
  // Compared only for kRsaBlockOk: 128 less the 3 fixed bytes and the padding, so 100 bytes of
  // padding leave 25.
  size_t data_length;
};

TEST(Exml, Type1FramingChecks) {
  const Framing cases[] = {
      {"type 1, 8 padding bytes", 0, 1, 8, true, kRsaBlockOk, 117},
      {"type 1, 100 padding bytes", 0, 1, 100, true, kRsaBlockOk, 25},
      {"type 1, padding to the last byte", 0, 1, 125, true, kRsaBlockOk, 0},
      {"type 2", 0, 2, 8, true, kRsaBlockInvalid, 0},
      {"7 padding bytes", 0, 1, 7, true, kRsaBlockInvalid, 0},
      {"no zero after the padding", 0, 1, 9, false, kRsaBlockInvalid, 0},
      {"first byte not zero", 1, 1, 8, true, kRsaBlockInvalid, 0},
  };
  for (const Framing& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t opened[128];
    // The filler is not zero, so the row without a separator has no zero byte after its padding at
    // all.
    std::memset(opened, 'a', sizeof opened);
    opened[0] = c.b0;
    opened[1] = c.b1;
    std::memset(opened + 2, 0xFF, c.ff_count);
    // With 125 padding bytes the zero lands on index 127, the last one, and the data is empty.
    if (2 + c.ff_count < 128) opened[2 + c.ff_count] = c.separator ? 0 : 'a';
    const std::vector<uint8_t> block = DevSigner().SignRaw(opened);
    ASSERT_EQ(block.size(), 128u);
    uint8_t out[128];
    // Starts at a value no row expects, so the empty block has to write its 0.
    size_t length = 77;
    EXPECT_EQ(RsaPublicBlock(out, &length, block.data(), block.size(), 128, ProgramPublicKey()), c.expect);
    if (c.expect == kRsaBlockOk) {
      EXPECT_EQ(length, c.data_length);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), std::string(c.data_length, 'a'));
    }
  }
}

TEST(Exml, NumbersNotBelowTheModulusAndWrongModulusLengths) {
  uint8_t all_ff[128];
  std::memset(all_ff, 0xFF, sizeof all_ff);
  uint8_t out[128];
  size_t length = 0;
  EXPECT_EQ(RsaPublicBlock(out, &length, all_ff, 128, 128, ProgramPublicKey()), kRsaBlockInvalid);
  // The modulus itself is the smallest number that must be refused; the FF block above is the
  // largest 128 bytes can hold.
  EXPECT_EQ(RsaPublicBlock(out, &length, ProgramPublicKey().modulus, 128, 128, ProgramPublicKey()), kRsaBlockInvalid);
  const std::vector<uint8_t> good = DevSigner().Make("abc");
  // A modulus length of 127 has its own error code. The next call opens the same block with 128,
  // so the length alone caused the refusal.
  EXPECT_EQ(RsaPublicBlock(out, &length, good.data(), 128, 127, ProgramPublicKey()), kRsaBlockLength);
  EXPECT_EQ(RsaPublicBlock(out, &length, good.data(), 128, 128, ProgramPublicKey()), kRsaBlockOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), "abc");
}

TEST(Exml, AnotherKeysFileIsRefused) {
  RsaPublicKey other = ProgramPublicKey();
  other.modulus[127] ^= 2;   // still odd, different modulus
  const std::vector<uint8_t> file = DevSigner().Make("<zoltview version=\"2\"/>");
  char* text = nullptr;
  size_t length = 0;
  EXPECT_EQ(DecipherProductConfig(file.size(), &text, &length, file.data(), other), -1);
  // A failure leaves the pointer null, so there is nothing to free.
  EXPECT_EQ(text, nullptr);
}

// The folder above the program's comes first, then the program's own, with the separators kept as
// the path has them. A program directly in the drive's root has just one candidate, and a bare
// file name has none.
TEST(Exml, CandidatesParentFolderFirst) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(ProductFileCandidates(u"C:\\zv\\bin\\zoltview.exe", u".exml"),
            (V{u"C:\\zv\\zoltview.exml", u"C:\\zv\\bin\\zoltview.exml"}));
  EXPECT_EQ(ProductFileCandidates(u"Z:/b/winbin/zoltview.exe", u".dis"),
            (V{u"Z:/b/zoltview.dis", u"Z:/b/winbin/zoltview.dis"}));
  EXPECT_EQ(ProductFileCandidates(u"C:\\zoltview", u".exml"), (V{u"C:\\zoltview.exml"}));
  EXPECT_EQ(ProductFileCandidates(u"zoltview.exe", u".exml"), V{});
}

}   // namespace
}   // namespace zv
