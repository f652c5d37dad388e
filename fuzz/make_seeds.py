#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small valid inputs of each reader, one folder a target
(fuzz/<area>/seeds/<target>/). Pictures and videos come from the ffmpeg program; the rest is written
here byte by byte as the readers expect it. Run it again after changing a format; the files are
checked in, so the fuzz runs need neither this script nor ffmpeg. The seeds of the layer block, the
copied shapes, the network camera's record, the two settings targets and the boards' answers are
written by the program's own writers and the simulated boards instead (tools/fuzz_seeds).

  fuzz/make_seeds.py            every target
  fuzz/make_seeds.py fits_fuzz  the named targets only
"""
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.abspath(__file__))
SEEDS = {}


def seeds(area, target):
    def register(fn):
        SEEDS[target] = (area, fn)
        return fn

    return register


# ---- pictures ----


def bmp_info(width, height, bits, colours=None, top_down=False, core=False):
    """A packed DIB (header, colour table, rows) of a small test pattern."""
    stride = (width * bits + 31) // 32 * 4
    rows = bytearray()
    for y in range(height):
        row = bytearray(stride)
        for x in range(width):
            v = (x * 37 + y * 11) & 0xFF
            if bits == 24:
                row[3 * x:3 * x + 3] = bytes((v, 255 - v, (x * y) & 0xFF))
            elif bits == 32:
                row[4 * x:4 * x + 4] = bytes((v, 255 - v, x & 0xFF, 0))
            elif bits == 16:
                row[2 * x:2 * x + 2] = struct.pack("<H", (v >> 3) * 0x421)
            elif bits == 8:
                row[x] = v
            elif bits == 4:
                row[x // 2] |= (v & 15) << (4 if x % 2 == 0 else 0)
            elif bits == 1:
                row[x // 8] |= ((x + y) & 1) << (7 - x % 8)
        rows += row
    table = b""
    if bits <= 8:
        n = colours if colours is not None else 1 << bits
        table = b"".join(bytes((i * 255 // max(n - 1, 1),) * 3) + (b"" if core else b"\0") for i in range(n))
    if core:
        header = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        header = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0, len(rows),
                             2835, 2835, colours or 0, 0)
    return header + table + bytes(rows)


def bmp_file(dib):
    header_size = struct.unpack_from("<I", dib)[0]
    if header_size == 12:
        bits = struct.unpack_from("<H", dib, 10)[0]
        table = (1 << bits) * 3 if bits <= 8 else 0
    else:
        bits, used = struct.unpack_from("<H", dib, 14)[0], struct.unpack_from("<I", dib, 32)[0]
        table = (used or (1 << bits)) * 4 if bits <= 8 else 0
    offset = 14 + header_size + table
    return b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, offset) + dib


def dibs():
    return {
        "rgb24_5x3": bmp_info(5, 3, 24),
        "grey8_7x4": bmp_info(7, 4, 8),
        "pal4_9x2": bmp_info(9, 2, 4),
        "mono1_17x3": bmp_info(17, 3, 1),
        "pal8_used16": bmp_info(6, 2, 8, colours=16),
        "rgb32_top_down": bmp_info(4, 3, 32, top_down=True),
        "rgb16_4x2": bmp_info(4, 2, 16),
        "core24_3x3": bmp_info(3, 3, 24, core=True),
    }


@seeds("image_core", "dib_check_fuzz")
def _dib_check():
    return dibs()


@seeds("image_core", "dib_copy_fuzz")
def _dib_copy():
    return dibs()


@seeds("prefs", "watermark_file_fuzz")
def _watermark():
    return {"rgb24.bmp": bmp_file(bmp_info(4, 2, 24))[:64], "rgb16.bmp": bmp_file(bmp_info(4, 2, 16))[:64],
            "core8.bmp": bmp_file(bmp_info(2, 2, 8, core=True))[:64]}


@seeds("camera", "dark_field_bmp_fuzz")
def _dark_field():
    # Two bytes pick the corrector's frame size (value % 64 + 1): the pictures are of that size.
    return {"grey8_8x4.bmp": bytes((7, 3)) + bmp_file(bmp_info(8, 4, 8)),
            "rgb24_6x5.bmp": bytes((5, 4)) + bmp_file(bmp_info(6, 5, 24))}


@seeds("startup", "splash_fuzz")
def _splash():
    return {"rgb24.bmp": bmp_file(bmp_info(8, 4, 24)), "pal8.bmp": bmp_file(bmp_info(8, 4, 8))}


def ffmpeg(args, suffix):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "out" + suffix)
        subprocess.run(["ffmpeg", "-v", "error", "-y"] + args + [out], check=True)
        with open(out, "rb") as f:
            return f.read()


PATTERN = ["-f", "lavfi", "-i", "testsrc=size=16x12:rate=5"]
SMALL = ["-f", "lavfi", "-i", "testsrc=size=8x6:rate=5"]


@seeds("pictio", "pictio_decode_fuzz")
def _pictio():
    out = {}
    for name, args, suffix in [
        ("rgb.png", ["-frames:v", "1"], ".png"),
        ("grey.png", ["-frames:v", "1", "-pix_fmt", "gray"], ".png"),
        ("rgb.jpg", ["-frames:v", "1", "-q:v", "8"], ".jpg"),
        ("grey.jpg", ["-frames:v", "1", "-pix_fmt", "gray", "-q:v", "8"], ".jpg"),
        ("deflate.tif", ["-frames:v", "1", "-compression_algo", "deflate"], ".tif"),
        ("grey16.tif", ["-frames:v", "1", "-pix_fmt", "gray16le", "-compression_algo", "packbits"], ".tif"),
        ("pal.gif", ["-frames:v", "1"], ".gif"),
    ]:
        out[name] = ffmpeg(PATTERN + args, suffix)
    out["rgb24.bmp"] = bmp_file(bmp_info(5, 3, 24))
    out["pal8.bmp"] = bmp_file(bmp_info(7, 4, 8))
    return out


@seeds("video", "video_file_fuzz")
def _video():
    return {"mjpeg.avi": ffmpeg(SMALL + ["-frames:v", "2", "-c:v", "mjpeg", "-q:v", "20"], ".avi")}


@seeds("vidlink", "file_player_fuzz")
def _player():
    return {"mjpeg.avi": ffmpeg(SMALL + ["-frames:v", "2", "-c:v", "mjpeg", "-q:v", "20"], ".avi"),
            "raw.avi": ffmpeg(SMALL + ["-frames:v", "2", "-c:v", "rawvideo", "-pix_fmt", "bgr24"], ".avi")}


# ---- FITS ----


def fits(bitpix, axes, extra=(), values=None):
    cards = [("SIMPLE", "T"), ("BITPIX", str(bitpix)), ("NAXIS", str(len(axes)))]
    cards += [("NAXIS%d" % (i + 1), str(n)) for i, n in enumerate(axes)]
    cards += list(extra)
    header = b"".join(("%-8s= %20s" % (k, v)).ljust(80).encode() for k, v in cards) + b"END".ljust(80)
    header = header.ljust((len(header) + 2879) // 2880 * 2880, b" ")
    count = 1
    for n in axes:
        count *= n
    code = {8: "B", 16: "h", 32: "i", -32: "f", -64: "d"}[bitpix]
    data = struct.pack(">%d%s" % (count, code), *(values or [((i * 13) % 200) - (0 if bitpix == 8 else 50)
                                                             for i in range(count)]))
    return header + data.ljust((len(data) + 2879) // 2880 * 2880, b"\0")


def fits_files():
    return {
        "grey8_8x6.fits": fits(8, (8, 6)),
        "grey16_bzero.fits": fits(16, (6, 4), [("BZERO", "32768"), ("BSCALE", "1")]),
        "float32_5x5.fits": fits(-32, (5, 5), values=[i / 24.0 for i in range(25)]),
        "rgb8_cube.fits": fits(8, (4, 3, 3), [("COLORTYP", "'RGB'")]),
    }


@seeds("image_files", "fits_fuzz")
def _fits():
    return fits_files()


@seeds("image_files", "fits_file_fuzz")
def _fits_file():
    out = {name + ".gz": gzip.compress(data, mtime=0) for name, data in fits_files().items()}
    out["grey8_plain.fits"] = fits(8, (4, 2))
    return out


# ---- SER ----


def ser(width, height, depth, frames, colour=0, stamps=True):
    header = b"LUCAM-RECORDER" + struct.pack("<7i", 0, colour, 0, width, height, depth, frames)
    header += b"observer".ljust(40, b"\0") + b"camera".ljust(40, b"\0") + b"scope".ljust(40, b"\0")
    header += struct.pack("<qq", 638000000000000000, 638000000000000000)
    size = width * height * (1 if depth <= 8 else 2) * (3 if colour >= 100 else 1)
    body = b"".join(bytes(((i * 7 + f * 31) & 0xFF) for i in range(size)) for f in range(frames))
    tail = b"".join(struct.pack("<q", 638000000000000000 + f * 100000) for f in range(frames)) if stamps else b""
    return header + body + tail


@seeds("image_files", "ser_fuzz")
def _ser():
    # The reader takes sides of 8 to 8192 pixels.
    return {"mono8.ser": ser(8, 8, 8, 3), "mono16.ser": ser(8, 8, 16, 2, stamps=False),
            "bayer_rggb.ser": ser(10, 8, 8, 2, colour=8), "rgb8.ser": ser(8, 8, 8, 2, colour=100)}


@seeds("image_files", "ser_delete_fuzz")
def _ser_delete():
    # The first byte picks the frame deleted.
    return {"mono8_second.ser": b"\x01" + ser(8, 8, 8, 3), "mono16_first.ser": b"\x00" + ser(8, 8, 16, 2)}


# ---- texts and small records ----


@seeds("i18n", "translation_table_fuzz")
def _translation():
    with open(os.path.join(ROOT, "..", "resources", "i18n", "en.lng"), "rb") as f:
        lines = f.read().split(b"\n")
    return {"en_head.lng": b"\n".join(lines[:60]) + b"\n",
            "escapes.lng": b"@language xx Test\nk1=a\\nb\\tc\\\\d\nk2=%s and %d\n# note\nbad line\n"}


@seeds("adjust", "dye_file_fuzz")
def _dye():
    with open(os.path.join(ROOT, "..", "resources", "config", "zoltview.dye"), "rb") as f:
        return {"zoltview.dye": f.read()}


@seeds("md5", "md5_fuzz")
def _md5():
    return {"text": b"The quick brown fox jumps over the lazy dog", "block": bytes(range(256))}


@seeds("image_gdi", "metafile_extent_fuzz")
def _metafile():
    return {"himetric_96": struct.pack("<ii", 2540, 96) + b"\x01", "pixels": struct.pack("<ii", 640, 96) + b"\x00",
            "himetric_120": struct.pack("<ii", 21000, 120) + b"\x01"}


@seeds("browse", "drop_files_fuzz")
def _drop_files():
    def block(names, wide):
        text = b"".join((n.encode("utf-16-le") + b"\0\0") if wide else (n.encode() + b"\0") for n in names)
        return struct.pack("<IiiII", 20, 0, 0, 0, 1 if wide else 0) + text + (b"\0\0" if wide else b"\0")
    return {"wide": block(["C:\\pictures\\a.tif", "C:\\pictures\\b.fits"], True),
            "narrow": block(["C:\\a.bmp"], False)}


@seeds("browse", "live_drag_record_fuzz")
def _live_drag():
    return {"still": struct.pack("<Qi", 0x10042, 1), "stream": struct.pack("<Qi", 0x2003e, 0)}


@seeds("vidlink", "broadcast_request_fuzz")
def _requests():
    return {"get11": b"GET / HTTP/1.1\r\nHost: 127.0.0.1:8090\r\nUser-Agent: player\r\nAccept: */*\r\n\r\n",
            "get10_lf": b"GET /live HTTP/1.0\n\n", "post": b"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
            "half": b"GET / HT"}


@seeds("vidlink", "broadcast_address_fuzz")
def _addresses():
    return {"url": b"http://127.0.0.1:8090/live", "host_port": b" 192.168.1.5:9000 ", "port": b":8080",
            "all": b"http://0.0.0.0:8091/", "name": b"HTTP://localhost"}


MD5A, MD5B = "0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210"


@seeds("update", "update_description_fuzz")
def _description():
    whole = '<version ver="4.0" md5="%s" setup="zoltview40.exe"></version>' % MD5A
    incremental = ('<version ver="4.1" md5="%s" setup="zoltview41.exe">\n'
                   '  <inc ver="3.7.74*" md5="%s" setup="inc74.exe"/>\n'
                   '  <inc ver="3.6.*" md5="%s" setup="inc36.exe"/>\n</version>\n') % (MD5A, MD5B, MD5B)
    return {"whole": ("3.7.7480\n" + whole).encode(), "incremental": ("3.7.7480\n" + incremental).encode(),
            "current": ("4.0\n" + whole).encode()}


@seeds("update", "update_record_fuzz")
def _record():
    def text(t, kind=1):
        b = t.encode("utf-16-le") + b"\0\0"
        return bytes((kind,)) + struct.pack("<H", len(b)) + b

    written = bytes((4,)) + struct.pack("<H", 4) + struct.pack("<I", 1700000000 - 3600)
    return {"sound": text("4.1") + text(MD5A) + text("zoltview41.exe") + written,
            "expand": text("4.1.2", 2) + text(MD5B) + text("inc.exe") + written}


# ---- inputs the targets shape themselves (a switch byte makes digests and sizes right) ----


@seeds("magn", "magn_file_fuzz")
def _magn():
    # Odd first byte: cut to one of the three lengths and sealed; the rest names a few entries.
    entries = b"".join(("%dx" % m).encode("utf-16-le").ljust(64, b"\0") + struct.pack("<d", m) for m in (4, 10, 40))
    return {"wide": b"\x01" + entries, "int": b"\x03" + entries, "narrow": b"\x05" + entries}


@seeds("layers", "unit_file_fuzz")
def _units():
    # Odd first byte: the twelve records are marked and the digest made right (2682 bytes).
    records = b"".join(("um".encode() + b"\0").ljust(215, b"\0") for _ in range(12))
    return {"sealed": b"\x01" + records.ljust(2682, b"\0")}


@seeds("browse", "thumb_cache_fuzz")
def _thumb():
    path = "C:\\pictures\\a.tif".encode("utf-16-le").ljust(520, b"\0")
    return {"record": b"\x03" + path + struct.pack("<IiiHH", 40, 8, 6, 1, 24) + bytes(64)}


@seeds("image_files", "tft_fuzz")
def _tft():
    import bz2
    plain = bmp_file(bmp_info(6, 4, 24))
    jpeg = ffmpeg(PATTERN + ["-frames:v", "1", "-s", "8x6", "-q:v", "10"], ".jpg")
    return {"plain.tft": plain, "plain_layers.tft": plain + b"LAYR" + bytes(range(32)),
            "grey8.tft": bmp_file(bmp_info(5, 3, 8)), "compressed.tft": bz2.compress(plain),
            "jpeg.tft": b"pjpjpjpjpj" + struct.pack("<I", len(jpeg)) + jpeg}


@seeds("camera", "stored_block_fuzz")
def _stored_block():
    # Odd first byte: the rest is packed with bzip2 into a well-formed block.
    defects = b"".join(struct.pack("<HH", x, y) for x, y in ((10, 20), (300, 7), (1919, 1199)))
    return {"packed": b"\x01" + struct.pack("<I", 3) + defects, "raw": b"\x00" + bytes(64)}


@seeds("camera", "pgt_image_fuzz")
def _pgt():
    # Odd first byte: the model name and checksum are made right. A signature of the record version,
    # the model name, records (a name of 128 UTF-16 characters, then the settings) and the checksum.
    current = bytes((0x31, 0xff, 0xa4, 0xda, 0x3f, 0xf6, 0xd8, 0x4b, 0x80, 0x3f, 0x0a, 0xdd, 0xb3, 0x09, 0x14, 0x16))
    oldest = bytes((0x5e, 0x00, 0xdf, 0x46, 0x10, 0x5a, 0x6d, 0x49, 0xa8, 0xdb, 0x3d, 0x6e, 0xdc, 0x00, 0x74, 0x2d))

    def record(name, size):
        settings = struct.pack("<BBHiIiiiii", 1, 120, 100, 1, 20000, 0, 128, 0, 0, 100)
        return (name.encode("utf-16-le").ljust(256, b"\0") + settings).ljust(size, b"\0")

    def image(signature, records):
        return b"\x01" + signature + bytes(64) + b"".join(records) + bytes(4)

    return {"current.pgt": image(current, [record("Daylight", 400), record("Night", 400)]),
            "oldest.pgt": image(oldest, [record("Bench", 376)])}


@seeds("startup", "exml_fuzz")
def _exml():
    # Pairs of (step, argument): 1 a child, 2 into it, 0 an attribute, 3 back to the root.
    unit = bytes((1, 0, 2, 0, 0, 0, 0, 12 + 5, 3, 0))
    oem = bytes((1, 1, 2, 1, 0, 6, 0, 8, 0, 10 + 12 * 9, 3, 0))
    return {"unit": unit, "oem_app": oem, "wdm": bytes((1, 2, 2, 2, 0, 4, 0, 9, 1, 3, 2, 3, 0, 3))}


@seeds("adjust", "kernel_file_fuzz")
def _kernels():
    # Little-endian int32: [marker -1], count, then per record width, height, x and y offset, point
    # count P, boost, P pairs, name length, name, P weights.
    cross = [(0, -1), (-1, 0), (0, 0), (1, 0), (0, 1)]

    def record(name, wide, points, weights):
        r = struct.pack("<6i", 3, 3, 1, 1, len(points), 0) + b"".join(struct.pack("<ii", *p) for p in points)
        text = name.encode("utf-16-le") if wide else name.encode("latin-1")
        return r + struct.pack("<i", len(name)) + text + struct.pack("<%di" % len(weights), *weights)

    marked = struct.pack("<ii", -1, 2) + record("Cross", True, cross, [1] * 5) + \
        record("Sharpen", True, cross, [-1, -1, 5, -1, -1])
    older = struct.pack("<i", 1) + record("Kreuz", False, cross, [1, 2, 4, 2, 1])
    return {"marked.krn": marked, "older.krn": older}


def value_stream(seed):
    """Bytes read as a stream of registry values: numbers present and absent, short texts, blocks."""
    out = bytearray()
    for i in range(48):
        out += bytes((1 + (i + seed) % 3,)) + struct.pack(">I", (i * 2654435761 + seed) & 0xFFFFFFFF)
        out += bytes((6,)) + b"v%02d\0\0" % i
    return bytes(out)


def value_seeds():
    return {"values_a": value_stream(0), "values_b": value_stream(7), "small_numbers": bytes(range(1, 120))}


# ---- the docking layout as the docking manager writes it (WritePlace, and a tab group's texts) ----


def dock_values(state, align, size, visible, order, rect, tabs=None, active=None):
    """The values of one pane's or tab group's key in the fuzz target's order: per name a type byte
    (0x80: the value is there, then the registry type), a length and the bytes; REG_DWORD numbers,
    REG_SZ texts in UTF-16 with their ending NUL, as the registry holds them."""
    def dword(v):
        return bytes((0x80 | 4, 4)) + struct.pack("<I", v)

    def sz(text):
        data = (text + "\0").encode("utf-16-le")
        return bytes((0x80 | 1, len(data))) + data

    absent = b"\0\0"
    out = dword(state) + dword(align) + dword(size) + dword(visible) + dword(order) + sz("%d,%d,%d,%d" % rect)
    out += sz(tabs) if tabs is not None else absent
    out += dword(active) if active is not None else absent
    return out


@seeds("afx", "dock_state_fuzz")
def _dock_state():
    left, top, right, bottom = 0x1000, 0x2000, 0x4000, 0x8000
    return {"docked_left": dock_values(0, left, 200, 1, 0, (0, 0, 0, 0)),
            "floating": dock_values(1, right, 260, 1, 1, (100, 100, 320, 480)),
            "auto_hide_hidden": dock_values(2, bottom, 150, 0, 2, (0, 0, 0, 0)),
            "tab_group": dock_values(0, top, 180, 1, 3, (40, 60, 300, 200), "59393,59394,59420", 1),
            "tabbed": dock_values(3, left, 200, 1, 4, (0, 0, 0, 0))}


for _target, _area in (("transport_fuzz", "transport"), ("st4_fuzz", "transport")):
    seeds(_area, _target)(value_seeds)


def write(targets):
    for target in targets:
        area, fn = SEEDS[target]
        folder = os.path.join(ROOT, area, "seeds", target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in sorted(fn().items()):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    chosen = sys.argv[1:] or sorted(SEEDS)
    unknown = [t for t in chosen if t not in SEEDS]
    if unknown:
        sys.exit("no seeds for: " + " ".join(unknown))
    write(chosen)
