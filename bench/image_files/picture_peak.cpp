// The peak memory of one picture decode, for /usr/bin/time -v: the file is read whole (as pictio.dll
// reads it) and decoded by the codec into a block, then the program prints the block's size and ends.
// It also writes the large files of the kinds the codec decodes its own way:
//
//   picture_peak make <folder>   tiled.tif (16000 x 16000 colour, deflate tiles of 256 x 256),
//                                cmyk.jpg (8000 x 8000 CMYK) and turned.jpg (8000 x 6000, Exif 6)
//   /usr/bin/time -v picture_peak <file>
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pictio/codec.h"
#include "platform/pictio/picture_block.h"

// After <cstdio>: the JPEG library's header uses FILE without including it.
#include <jpeglib.h>

namespace {

uint8_t Sample(uint32_t x, uint32_t y, int c) {
  return static_cast<uint8_t>((x / 7 + y / 5) * (c + 1) + ((x / 64) ^ (y / 64)) % 16);
}

bool MakeTiledTiff(const std::string& path) {
  const uint32_t w = 16000, h = 16000, tile = 256;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
  std::vector<uint8_t> buffer(tile * tile * 3);
  bool ok = true;
  for (uint32_t ty = 0; ok && ty < h; ty += tile)
    for (uint32_t tx = 0; ok && tx < w; tx += tile) {
      for (uint32_t y = 0; y < tile; ++y)
        for (uint32_t x = 0; x < tile; ++x)
          for (int c = 0; c < 3; ++c) buffer[(y * tile + x) * 3 + c] = Sample(tx + x, ty + y, c);
      ok = TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0) >= 0;
    }
  TIFFClose(tif);
  return ok;
}

// A JPEG file of the picture; `exif_orientation` other than 1 adds an Exif segment that records it.
bool MakeJpeg(const std::string& path, uint32_t w, uint32_t h, bool cmyk, int exif_orientation) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = w;
  c.image_height = h;
  c.input_components = cmyk ? 4 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  if (exif_orientation != 1) {
    // "Exif\0\0", a little-endian TIFF header, one directory of one entry: the orientation.
    const uint8_t exif[] = {'E', 'x',  'i',  'f', 0,
                            0,   'I',  'I',  42,  0,
                            8,   0,    0,    0,   1,
                            0,   0x12, 0x01, 3,   0,
                            1,   0,    0,    0,   static_cast<uint8_t>(exif_orientation),
                            0,   0,    0,    0,   0,
                            0,   0};
    jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
  }
  std::vector<uint8_t> row(w * static_cast<size_t>(c.input_components));
  while (c.next_scanline < h) {
    for (uint32_t x = 0; x < w; ++x)
      for (int k = 0; k < c.input_components; ++k) row[x * c.input_components + k] = Sample(x, c.next_scanline, k);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

}   // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "make") == 0) {
    const std::string dir = argv[2];
    const bool ok = MakeTiledTiff(dir + "/tiled.tif") && MakeJpeg(dir + "/cmyk.jpg", 8000, 8000, true, 1) &&
                    MakeJpeg(dir + "/turned.jpg", 8000, 6000, false, 6);
    return ok ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s make <folder> | %s <picture file>\n", argv[0], argv[0]);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return 1;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  const bool read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!read) return 1;
  ImageFileInfo info{};
  DibInfoHeader* dib = pictio::Decode(bytes.data(), bytes.size(), &info);
  if (dib == nullptr) {
    std::fprintf(stderr, "refused\n");
    return 1;
  }
  std::printf("%d x %d, %d bits: block of %.1f MB\n", dib->biWidth, dib->biHeight, dib->biBitCount,
              static_cast<double>(dib_total_size(dib)) / 1e6);
  std::free(dib);
  return 0;
}
