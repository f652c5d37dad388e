// The raw files the program writes from a camera raw frame (DNG, raw FITS, and SER recorded from the
// raw live picture), read back by readers that follow each format's own rules (tifffile: the CFA
// pattern over the rows as stored, turned by the Orientation tag; astropy: FITS row 1 at the bottom,
// the Bayer key naming the first stored row; SER: the colour id naming the first stored row, the top),
// come out in the colours and the orientation of the camera's processed picture of the same samples,
// in every Bayer phase and at 8, 12 and 16 bits; so do the recordings read through the program's own
// SER reader. The samples are the simulated camera's scene: vertical colour bars (white, yellow, cyan,
// ...) over a vertical brightness ramp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "app/image/files/fits.h"
#include "app/image/files/ser.h"
#include "driver/core/pipeline/imgproc.h"
#include "driver/core/simulator/sim_scene.h"
#include "platform/pictio/codec.h"
#include "platform/vidlink/raw/raw_frame.h"
#include "platform/vidlink/writers/frame_writer.h"
#include "platform/zoltcam/debayer.h"
#include "tests/support/shell_output.h"

namespace {

// Debian's python3, which python3-astropy and python3-tifffile serve.
std::string Python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Reads each (kind, file, output) triple of its arguments by the format's rules and writes the picture
// of 2 x 2 cells (red, the greens' mean, blue), top row first, as little-endian floats in the file's
// own sample units; prints one line per file: its pattern and orientation as read.
constexpr char kReader[] = R"(import sys
import numpy as np

def cells(data, pattern):
    d = data.astype(np.float64)
    sites = [d[0::2, 0::2], d[0::2, 1::2], d[1::2, 0::2], d[1::2, 1::2]]
    rgb = np.zeros(sites[0].shape + (3,))
    for letter, s in zip(pattern, sites):
        rgb[..., 'RGB'.index(letter)] += s / 2 if letter == 'G' else s
    return rgb

args = sys.argv[1:]
for i in range(0, len(args), 3):
    kind, path, out = args[i:i + 3]
    if kind == 'dng':
        import tifffile
        with tifffile.TiffFile(path) as t:
            page = t.pages[0]
            data = page.asarray()
            assert tuple(page.tags['CFARepeatPatternDim'].value) == (2, 2)
            pattern = ''.join('RGB'[v] for v in list(page.tags['CFAPattern'].value))
            orientation = int(page.tags['Orientation'].value) if 'Orientation' in page.tags else 1
        rgb = cells(data, pattern)
        assert orientation in (1, 2, 3, 4), orientation
        if orientation in (3, 4):
            rgb = rgb[::-1]
        if orientation in (2, 3):
            rgb = rgb[:, ::-1]
        how = 'orientation %d' % orientation
    elif kind == 'fits':
        from astropy.io import fits
        with fits.open(path) as f:
            header, data = f[0].header, f[0].data
            pattern = str(header.get('BAYERPAT', header.get('COLORTYP', '')))
            order = str(header.get('ROWORDER', 'BOTTOM-UP')).strip().upper()
        rgb = cells(data, pattern)
        if order != 'TOP-DOWN':
            rgb = rgb[::-1]
        how = order
    else:
        raw = np.fromfile(path, dtype=np.uint8)
        field = lambda o: int.from_bytes(raw[o:o + 4].tobytes(), 'little')
        colour, w, h, depth = field(18), field(26), field(30), field(34)
        size = 1 if depth <= 8 else 2
        frame = np.frombuffer(raw[178:178 + w * h * size].tobytes(), dtype=np.uint8 if size == 1 else '<u2')
        pattern = {8: 'RGGB', 9: 'GRBG', 10: 'GBRG', 11: 'BGGR'}[colour]
        rgb = cells(frame.reshape(h, w), pattern)
        how = 'top row first'
    np.ascontiguousarray(rgb, dtype='<f4').tofile(out)
    print(kind, pattern, how)
)";

struct Picture {   // cells of 2 x 2 pixels, top row first, red, green, blue
  int w = 0, h = 0;
  std::vector<float> rgb;
  const float* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

// The processed picture (bottom-up rows of blue, green, red) as cells in its own units.
Picture CellsOf(const std::vector<double>& bgr, int w, int h, size_t stride) {
  Picture p{w / 2, h / 2, std::vector<float>(static_cast<size_t>(w / 2) * (h / 2) * 3)};
  for (int cy = 0; cy < h / 2; ++cy)
    for (int cx = 0; cx < w / 2; ++cx)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
          const int top = 2 * cy + k / 2, x = 2 * cx + k % 2;
          sum += bgr[stride * static_cast<size_t>(h - 1 - top) + 3 * x + (2 - c)];
        }
        p.rgb[(static_cast<size_t>(cy) * p.w + cx) * 3 + c] = static_cast<float>(sum / 4);
      }
  return p;
}

// "right" when a file's picture is the processed one within a few percent of full scale, else what it
// is closest to: upside down, red and blue swapped, both, or something else.
std::string Verdict(const Picture& file, const Picture& want, double full) {
  if (file.w != want.w || file.h != want.h) return "a picture of another size";
  const auto error = [&](bool flip, bool swap) {
    double sum = 0;
    for (int y = 0; y < want.h; ++y)
      for (int x = 0; x < want.w; ++x)
        for (int c = 0; c < 3; ++c)
          sum += std::fabs(file.at(x, flip ? want.h - 1 - y : y)[swap && c != 1 ? 2 - c : c] - want.at(x, y)[c]);
    return sum / (3.0 * want.w * want.h) / full;
  };
  const char* names[4] = {"right", "red and blue swapped", "upside down", "upside down, red and blue swapped"};
  double errors[4] = {error(false, false), error(false, true), error(true, false), error(true, true)};
  if (errors[0] < 0.03) return "right";
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (errors[i] < errors[best]) best = i;
  return errors[best] < 0.03 ? names[best] : "wrong colours (off by " + std::to_string(errors[0]) + ")";
}

Picture ReadCells(const std::string& path, int w, int h) {
  Picture p{w, h, std::vector<float>(static_cast<size_t>(w) * h * 3)};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size() * sizeof(float)));
  if (!in) p.w = p.h = 0;
  return p;
}

// The program's own SER reader, with the camera library's demosaic.
void Demosaic(const char code[4], int width, int height, const void* samples, uint8_t* rows, uint8_t bits) {
  uint32_t fourcc = 0;
  std::memcpy(&fourcc, code, 4);
  zoltcam::DeBayer(fourcc, width, height, samples, rows, bits, 0);
}

Picture ReadSerAsTheProgramDoes(const std::string& path) {
  SerReader reader;
  if (ser_open(path, &reader, Demosaic) != 0) return {};
  PackedDib* dib = ser_read_frame(&reader, 0);
  ser_close(&reader);
  if (dib == nullptr) return {};
  const int w = dib->biWidth, h = dib->biHeight;
  const size_t stride = imgproc_row_stride(w);
  const auto* rows = reinterpret_cast<const uint8_t*>(dib) + 40;
  const Picture p = CellsOf(std::vector<double>(rows, rows + stride * h), w, h, stride);
  dib_free(dib);
  return p;
}

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(CameraRawFiles, EveryPhaseAndDepthReadsBackInTheProcessedPicturesColoursAndOrientation) {
  if (std::system((Python() + " -c 'import tifffile, astropy.io.fits' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "the files are read back by python3 with tifffile and astropy (python3-tifffile, "
                    "python3-astropy)";
  // Wide enough that the yellow, cyan, red and blue bars stand clear of the scene's bright disc.
  constexpr int w = 1024, h = 128;
  const std::string dir = ::testing::TempDir() + "/camera_raw_files_" + std::to_string(getpid()) + "/";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  struct Case {
    uint32_t phase;
    int bits;
  };
  std::vector<Case> cases;
  for (uint32_t phase = 0; phase < 4; ++phase)
    for (int bits : {8, 12, 16}) cases.push_back({phase, bits});
  struct Reference {
    Picture processed, shown;
    double full;
  };
  std::vector<Reference> references;
  std::string arguments;
  for (const Case& c : cases) {
    const std::string name = dir + "p" + std::to_string(c.phase) + "_" + std::to_string(c.bits);
    SCOPED_TRACE(name);
    const int sample = c.bits > 8 ? 2 : 1;
    // The camera's raw frame: the scene in the phase's layout, in memory rows.
    SimScene scene(w, h, SimLayoutOfBayerPhase(c.phase));
    SimRender render{w, h, static_cast<uint32_t>(sample), c.bits == 16 ? 16u : 12u, 80000, 1.0, 1};
    std::vector<uint8_t> block(40 + static_cast<size_t>(w) * h * sample);
    scene.Render(render, 0, block.data() + 40);
    const uint8_t* samples = block.data() + 40;
    const uint32_t fourcc = imgproc_bayer_fourcc(c.phase);
    const DibInfoHeader header{
        40, w, h, 1, static_cast<uint16_t>(c.bits), fourcc, static_cast<uint32_t>(block.size() - 40), 0, 0, 0, 0};
    std::memcpy(block.data(), &header, 40);
    // The camera's processed picture of the same samples (its own demosaic, before the colour stages,
    // which keeps the rows in memory order), in sample units.
    const size_t stride = imgproc_row_stride(w);
    std::vector<double> processed(stride * h);
    if (sample == 1) {
      std::vector<uint8_t> out(stride * h);
      imgproc_demosaic_bilinear8(c.phase, w, h, samples, out.data(), 8);
      processed.assign(out.begin(), out.end());
    } else {
      std::vector<uint16_t> words(static_cast<size_t>(w) * h), out(stride * h);
      std::memcpy(words.data(), samples, words.size() * 2);
      imgproc_demosaic_bilinear16(c.phase, w, h, words.data(), out.data(), c.bits);
      processed.assign(out.begin(), out.end());
    }
    Reference ref{CellsOf(processed, w, h, stride), {}, static_cast<double>((1 << c.bits) - 1)};
    // The same picture in 8 bits, as a recording of the raw live picture holds it.
    for (double& v : processed) v = v * 255.0 / ref.full;
    ref.shown = CellsOf(processed, w, h, stride);
    references.push_back(ref);

    std::vector<uint8_t> dng;
    ImageFileInfo info{};
    ASSERT_TRUE(pictio::Encode(reinterpret_cast<const DibInfoHeader*>(block.data()), pictio::kFormatDng, &info, &dng));
    Save(name + ".dng", dng);
    // The FITS writer takes a picture block as the program allocates it (its size ahead of the header).
    PackedDib* frame = static_cast<PackedDib*>(dib_alloc(block.size()));
    ASSERT_NE(frame, nullptr);
    std::memcpy(frame, block.data(), block.size());
    const int fits_status = save_fits_raw_frame(name + ".fits", frame, 0, nullptr);
    dib_free(frame);
    ASSERT_EQ(fits_status, 0);
    // A recording in raw mode: the raw live picture goes to the SER writer as the graph hands it over.
    std::vector<uint8_t> shown(stride * h);
    ASSERT_TRUE(vidlink::RawToShownPicture(samples, w, h, sample, c.bits, fourcc, shown.data()));
    vidlink::FrameFormat format;
    format.width = w, format.height = h, format.bits = 24, format.ser_color_id = 8;
    auto ser = vidlink::MakeSerWriter();
    ASSERT_TRUE(ser->Open(name + ".ser", format));
    ASSERT_TRUE(ser->Write(shown.data(), 0));
    ASSERT_TRUE(ser->Close());
    for (const char* kind : {"dng", "fits", "ser"})
      arguments += std::string(" ") + kind + " '" + name + "." + kind + "' '" + name + "." + kind + ".cells'";
  }
  const std::string script = dir + "read_raw.py";
  std::ofstream(script) << kReader;
  const std::string answer = zv::test::Shell(Python() + " '" + script + "'" + arguments + " 2>&1");
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = dir + "p" + std::to_string(cases[i].phase) + "_" + std::to_string(cases[i].bits);
    for (const char* kind : {"dng", "fits", "ser"}) {
      SCOPED_TRACE(std::string(kind) + " phase " + std::to_string(cases[i].phase) + ", " +
                   std::to_string(cases[i].bits) + " bits");
      const bool ser = std::strcmp(kind, "ser") == 0;
      const Picture& want = ser ? references[i].shown : references[i].processed;
      const Picture file = ReadCells(name + "." + kind + ".cells", want.w, want.h);
      EXPECT_EQ(Verdict(file, want, ser ? 255.0 : references[i].full), "right") << answer;
    }
    SCOPED_TRACE("the program's SER reader, phase " + std::to_string(cases[i].phase) + ", " +
                 std::to_string(cases[i].bits) + " bits");
    EXPECT_EQ(Verdict(ReadSerAsTheProgramDoes(name + ".ser"), references[i].shown, 255.0), "right");
  }
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}   // namespace
