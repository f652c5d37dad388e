#!/usr/bin/env python3
"""Builds the program's tool-bar strips, icons and cursors from the Tango icon theme and the
drawings in src/.

Run from anywhere: python3 tools/pictures/make_pictures.py [--check]. The files it writes are
committed beside the resource scripts that load them; a second run writes the same bytes, and
--check only compares (exit status 1 and the names of the files that would change).

Needs, on the machine that regenerates the pictures (nothing of this is needed to build the
program):
  - tango-icon-theme   (Debian; the Tango icons, public domain: /usr/share/icons/Tango)
  - librsvg2-bin       (rsvg-convert, renders the SVG drawings and Tango's scalable icons)
  - imagemagick        (convert, reads the PNG pictures as raw RGBA)
  - python3            (standard library only)

Tool-bar strips: one cell per BUTTON of the TOOLBAR block (separators take none), in button order,
24-bit bottom-up BMP; pixels more than half transparent get the key colour magenta, which the tool
bar's image loader leaves out; the rest is laid over a light face grey. Each strip comes in the
resource's cell size and in 1.5 and 2 times that size (144 and 192 DPI) as <name>_24.bmp and
<name>_32.bmp; the resource scripts name those bitmaps TB<cell width>_<tool-bar id>, which the
loader looks up first on a screen of that DPI. Icons hold 16, 24, 32 and 48 pixel images (32-bit
with alpha and an AND mask); cursors one 32 x 32 image with its hot spot.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
SRC = os.path.join(ROOT, 'tools', 'pictures', 'src')
TANGO = '/usr/share/icons/Tango'

KEY = (255, 0, 255)        # the loader's key colour: never drawn
OTHER_KEY = (192, 192, 192)   # the loader's second transparent colour (light grey)
FACE = (212, 208, 200)     # what half-transparent edge pixels are laid over

# ---- the pictures of the commands ----------------------------------------------------------------
# 'tango:<context>/<name>' is a Tango icon, 'own:<name>' a drawing of tools/pictures/src/<name>.svg.
OPEN = 'tango:actions/document-open'
SAVE = 'tango:actions/document-save'
BROWSE = 'tango:apps/system-file-manager'
SELECT = 'own:select'
RECTSELECT = 'own:rectselect'
ZOOM = 'tango:actions/system-search'
HDR = 'tango:status/weather-clear'
STITCH = 'own:stitch'
PREFERENCES = 'tango:categories/preferences-system'

# (output, resource script, tool-bar name or None, cell width, cell height, id, pictures)
STRIPS = [
    ('resources/frame/toolbar_microscope.bmp', 'resources/zoltview.rc', 'IDR_MAINFRAME', 16, 15, 128, [
        ('ID_FILE_OPEN', OPEN),
        ('ID_FILE_SAVE', SAVE),
        ('ID_BROWSE', BROWSE),
        ('ID_TOOL_SELECT', SELECT),
        ('ID_TOOL_RECTSELECT', RECTSELECT),
        ('ID_TOOL_TRACK', 'own:track'),
        ('ID_ZOOM_COMBO', ZOOM),
        ('ID_UNIT_COMBO', 'own:unit'),
        ('ID_MAGN_COMBO', 'tango:actions/edit-find'),
        ('ID_TOOL_POINT', 'own:point'),
        ('ID_TOOL_ANYLINE', 'own:line'),
        ('ID_TOOL_RECT', 'own:rect'),
        ('ID_TOOL_ELLIPSE', 'own:ellipse'),
        ('ID_TOOL_POLYGON', 'own:polygon'),
        ('ID_TOOL_CIRCLE', 'own:circle'),
        ('ID_TOOL_TWOCIRCLE', 'own:twocircle'),
        ('ID_TOOL_VERTICAL', 'own:vertical'),
        ('ID_TOOL_ANGLE', 'own:angle'),
        ('ID_TOOL_ARC', 'own:arc'),
        ('ID_TOOL_ANNULUS', 'own:annulus'),
        ('ID_TOOL_PARALLEL2', 'own:parallel2'),
        ('ID_TOOL_PARALLEL4', 'own:parallel4'),
        ('ID_TOOL_TEXT', 'own:text'),
        ('ID_TOOL_CALIBRATE', 'own:calibrate'),
        ('ID_TOOL_EDF', 'own:edf'),
        ('ID_TOOL_HDR', HDR),
        ('ID_TOOL_STITCH', STITCH),
        ('ID_QUICKSAVE', 'tango:devices/media-floppy'),
        ('ID_PREFERENCES', PREFERENCES),
    ]),
    ('resources/frame/toolbar_astronomy.bmp', 'resources/zoltview.rc', 'IDR_ASTROFRAME', 16, 15, 129, [
        ('ID_FILE_OPEN', OPEN),
        ('ID_FILE_SAVE', SAVE),
        ('ID_BROWSE', BROWSE),
        ('ID_TOOL_SELECT', SELECT),
        ('ID_TOOL_RECTSELECT', RECTSELECT),
        ('ID_ZOOM_COMBO', ZOOM),
        ('ID_SER_PREV', 'tango:actions/media-skip-backward'),
        ('ID_SER_NEXT', 'tango:actions/media-skip-forward'),
        ('ID_TOOL_ST4', 'own:st4'),
        ('ID_TOOL_GRAY', 'own:gray'),
        ('ID_TOOL_CROSSHAIR', 'own:crosshair'),
        ('ID_TOOL_CIRCLE_ASTRO', 'own:circle_astro'),
        ('ID_TOOL_CIRCLEHOLE', 'own:circlehole'),
        ('ID_AUTOCAPTURE', 'tango:devices/camera-photo'),
        ('ID_BATCHRECORD', 'tango:actions/media-record'),
        ('ID_PAUSE', 'tango:actions/media-playback-pause'),
        ('ID_TOOL_HDR', HDR),
        ('ID_TOOL_STITCH', STITCH),
        ('ID_PREFERENCES', PREFERENCES),
    ]),
    ('resources/frame/menu_images.bmp', 'resources/zoltview.rc', 'IDR_MENU_IMAGES', 16, 15, 422, [
        ('ID_VIEW_ACTUALSIZE', 'own:actualsize'),
        ('ID_FILE_PROPERTIES', 'tango:actions/document-properties'),
        ('ID_IMAGE_RESOLUTION', 'own:resolution'),
        ('ID_IMAGE_SCALE', 'own:scale'),
        ('ID_VIEW_PROPERTIES', 'tango:categories/preferences-desktop'),
        ('ID_MAGNIFICATION', 'tango:actions/edit-find'),
    ]),
    ('app/views/edit/ui/undo_toolbar.bmp', 'app/views/edit/ui/edit_ui.rc', 'IDR_UR_TOOLBAR', 16, 16, 398, [
        ('ID_UR_BACKWARD', 'tango:actions/edit-undo'),
        ('ID_UR_FORWARD', 'tango:actions/edit-redo'),
        ('ID_UR_COPY_STEP', 'tango:actions/edit-copy'),
        ('ID_UR_REMOVE_STEPS', 'tango:actions/edit-delete'),
    ]),
    ('app/layers/panes/layer_toolbar.bmp', 'app/layers/panes/panes.rc', 'IDR_LAYER_TOOLBAR', 16, 16, 617, [
        ('ID_LAYER_TB_NEW', 'tango:actions/list-add'),
        ('ID_LAYER_TB_REMOVE', 'tango:actions/list-remove'),
        ('ID_LAYER_TB_CURRENT', 'own:layer_current'),
        ('ID_LAYER_TB_SHOW', 'own:eye'),
        ('ID_LAYER_TB_RENAME', 'tango:apps/accessories-text-editor'),
    ]),
    # The folders pane's tool bar (resource 401, 16 x 16): back, forward, auto-save folder, browse.
    ('resources/frame/folders_toolbar.bmp', 'resources/zoltview.rc', '401', 16, 16, 401, [
        ('ID_FOLDERS_BACK', 'tango:actions/go-previous'),
        ('ID_FOLDERS_FORWARD', 'tango:actions/go-next'),
        ('ID_FOLDERS_AUTOSAVE', 'tango:places/folder-saved-search'),
        ('ID_FOLDERS_BROWSE', BROWSE),
    ]),
]

# (output, picture): 16, 24, 32 and 48 pixel icons.
ICONS = [
    ('resources/frame/camera.ico', 'tango:devices/camera-video'),
    ('resources/frame/folders.ico', 'tango:places/folder'),
    ('resources/frame/undo.ico', 'tango:actions/edit-undo'),
    ('resources/frame/histogram.ico', 'own:histogram'),
    ('resources/frame/zoom.ico', ZOOM),
    ('resources/frame/unit.ico', 'own:unit'),
    ('resources/frame/magn.ico', 'tango:actions/edit-find'),
    ('resources/frame/browse.ico', 'tango:mimetypes/image-x-generic'),
    ('app/layers/panes/measure_pane.ico', 'tango:mimetypes/x-office-spreadsheet'),
    ('app/layers/panes/layer_pane.ico', 'own:layers'),
    ('app/layers/panes/property_pane.ico', 'tango:actions/document-properties'),
    ('app/adjust/ui/curve_points.ico', 'own:curve_points'),
    ('app/adjust/ui/curve_freehand.ico', 'own:curve_freehand'),
    # The camera pane's group captions (the camera list's is the pane's own camera icon).
    ('app/camera/pane/res/group_resolution.ico', 'tango:devices/video-display'),
    ('app/camera/pane/res/group_exposure.ico', 'tango:status/weather-clear'),
    ('app/camera/pane/res/group_white.ico', 'tango:apps/preferences-desktop-theme'),
    ('app/camera/pane/res/group_color_adjust.ico', 'tango:categories/applications-graphics'),
    ('app/camera/pane/res/group_power.ico', 'tango:devices/battery'),
    ('app/camera/pane/res/group_speed.ico', 'tango:apps/utilities-system-monitor'),
    ('app/camera/pane/res/group_color.ico', 'tango:apps/preferences-desktop-wallpaper'),
    ('app/camera/pane/res/group_flip.ico', 'own:flip'),
    ('app/camera/pane/res/group_sampling.ico', 'own:resolution'),
    ('app/camera/pane/res/group_bitdepth.ico', 'own:bitdepth'),
    ('app/camera/pane/res/group_roi.ico', 'tango:actions/edit-select-all'),
    ('app/camera/pane/res/group_histogram.ico', 'own:histogram'),
    ('app/camera/pane/res/group_dfc.ico', 'tango:apps/preferences-desktop-screensaver'),
    ('app/camera/pane/res/group_cool.ico', 'own:cooling'),
    ('app/camera/pane/res/group_misc.ico', 'tango:categories/preferences-system'),
    ('app/camera/pane/res/group_pgt.ico', 'tango:actions/document-save-as'),
    ('app/camera/pane/res/group_format.ico', 'tango:categories/preferences-desktop'),
]
ICON_SIZES = (16, 24, 32, 48)

# (output, picture, hot spot in the 32 x 32 image)
CURSORS = [
    ('app/adjust/ui/histogram.cur', 'own:histogram_cursor', (16, 16)),
]

# ---- reading pictures ------------------------------------------------------------------------------


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, **kw).stdout


def rgba_of_png(path, size):
    """The picture as rows of (r, g, b, a), size x size (scaled when the file has another size)."""
    data = run(['convert', path, '-background', 'none', '-resize', '%dx%d!' % (size, size), '-depth', '8',
                'rgba:-'])
    if len(data) != size * size * 4:
        raise SystemExit('%s: unexpected picture size' % path)
    return [[tuple(data[(y * size + x) * 4:(y * size + x) * 4 + 4]) for x in range(size)] for y in range(size)]


def render_svg(svg, size, tmp):
    png = os.path.join(tmp, 'r%d.png' % size)
    run(['rsvg-convert', '-w', str(size), '-h', str(size), '-o', png, svg])
    return png


def picture(spec, size, tmp):
    kind, _, name = spec.partition(':')
    if kind == 'own':
        svg = os.path.join(SRC, name + '.svg')
        if not os.path.exists(svg):
            raise SystemExit('missing drawing %s' % svg)
        return rgba_of_png(render_svg(svg, size, tmp), size)
    if kind == 'tango':
        # Tango's hand-drawn sizes where they exist, else its scalable drawing.
        png = os.path.join(TANGO, '%dx%d' % (size, size), name + '.png')
        if os.path.exists(png):
            return rgba_of_png(png, size)
        svg = os.path.join(TANGO, 'scalable', name + '.svg')
        if not os.path.exists(svg):
            raise SystemExit('no Tango icon %s (is tango-icon-theme installed?)' % name)
        return rgba_of_png(render_svg(svg, size, tmp), size)
    raise SystemExit('unknown picture %s' % spec)


def fit_height(pix, height, tmp):
    """A square picture in a cell lower than wide: its empty rows go first, else it is scaled."""
    size = len(pix)
    if height >= size:
        return pix
    rows = [y for y in range(size) if any(p[3] for p in pix[y])]
    top, bottom = (rows[0], rows[-1]) if rows else (0, 0)
    if bottom - top + 1 <= height:
        first = min(max(0, top - (height - (bottom - top + 1)) // 2), size - height)
        return pix[first:first + height]
    # scale: write the picture out and have convert squeeze it
    raw = os.path.join(tmp, 'squeeze.rgba')
    with open(raw, 'wb') as f:
        f.write(bytes(v for row in pix for p in row for v in p))
    data = run(['convert', '-size', '%dx%d' % (size, size), '-depth', '8', 'rgba:' + raw, '-resize',
                '%dx%d!' % (size, height), '-depth', '8', 'rgba:-'])
    return [[tuple(data[(y * size + x) * 4:(y * size + x) * 4 + 4]) for x in range(size)] for y in range(height)]


def keyed(p):
    """One pixel of a tool-bar strip: the key colour, or the colour laid over the face grey."""
    r, g, b, a = p
    if a < 128:
        return KEY
    c = tuple((v * a + f * (255 - a) + 127) // 255 for v, f in zip((r, g, b), FACE))
    if c == KEY:
        c = (254, 0, 254)
    if c == OTHER_KEY:
        c = (193, 193, 193)
    return c


# ---- writing files ---------------------------------------------------------------------------------


def bmp24(rows):
    """A 24-bit bottom-up BMP of rows of (r, g, b)."""
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        body += line + b'\0' * (stride - len(line))
    header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(body), 0, 0, 0, 0)
    return struct.pack('<2sIHHI', b'BM', 14 + len(header) + len(body), 0, 0, 54) + header + body


def dib32(pix):
    """An icon or cursor image: 32-bit BGRA bottom-up, then the AND mask (1 = transparent)."""
    size = len(pix)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    color = bytearray()
    for row in reversed(pix):
        for r, g, b, a in row:
            color += bytes((b, g, r, a)) if a else b'\0\0\0\0'
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pix):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + color + mask


def icon_file(images, kind, hotspots=None):
    """A .ico (kind 1) or .cur (kind 2) file of square images."""
    out = struct.pack('<HHH', 0, kind, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for i, pix in enumerate(images):
        blob = dib32(pix)
        size = len(pix)
        if kind == 1:
            planes, bits = 1, 32
        else:
            planes, bits = hotspots[i]
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, planes, bits, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b''.join(blobs)


# ---- checks against the resource scripts -----------------------------------------------------------


def toolbar_buttons(rc, name):
    """The cell size and the BUTTON ids of a TOOLBAR block of a resource script."""
    text = open(os.path.join(ROOT, rc), encoding='utf-8').read()
    m = re.search(r'^\s*%s\s+TOOLBAR\s+(\d+)\s*,\s*(\d+)\s*\n\s*BEGIN\s*\n(.*?)^\s*END' % re.escape(name), text,
                  re.S | re.M)
    if not m:
        raise SystemExit('%s: no TOOLBAR %s' % (rc, name))
    buttons = re.findall(r'^\s*BUTTON\s+(\w+)', m.group(3), re.M)
    return (int(m.group(1)), int(m.group(2))), buttons


def scaled(v, dpi):
    """MulDiv(v, dpi, 96), as the loader computes the cell size of a DPI."""
    return (v * dpi + 48) // 96


def main():
    check = '--check' in sys.argv[1:]
    outputs = {}
    with tempfile.TemporaryDirectory() as tmp:
        for out, rc, name, w, h, _res_id, cells in STRIPS:
            if rc:
                size, buttons = toolbar_buttons(rc, name)
                if size != (w, h):
                    raise SystemExit('%s %s: cells are %dx%d in the script, %dx%d here' % (rc, name, *size, w, h))
                if buttons != [c for c, _ in cells]:
                    raise SystemExit('%s %s: buttons %s, pictures for %s' % (rc, name, buttons, [c for c, _ in cells]))
            for dpi, suffix in ((96, ''), (144, '_24'), (192, '_32')):
                cw, ch = scaled(w, dpi), scaled(h, dpi)
                strip = [[] for _ in range(ch)]
                for _cmd, spec in cells:
                    pix = fit_height(picture(spec, cw, tmp), ch, tmp)
                    for y in range(ch):
                        strip[y] += [keyed(p) for p in pix[y]]
                outputs[out[:-4] + suffix + '.bmp'] = bmp24(strip)
        for out, spec in ICONS:
            outputs[out] = icon_file([picture(spec, s, tmp) for s in ICON_SIZES], 1)
        for out, spec, hot in CURSORS:
            outputs[out] = icon_file([picture(spec, 32, tmp)], 2, [hot])
    changed = []
    for rel, data in sorted(outputs.items()):
        path = os.path.join(ROOT, rel)
        old = open(path, 'rb').read() if os.path.exists(path) else None
        if old == data:
            continue
        changed.append(rel)
        if not check:
            with open(path, 'wb') as f:
                f.write(data)
    for rel in changed:
        print(('differs: ' if check else 'wrote: ') + rel)
    return 1 if check and changed else 0


if __name__ == '__main__':
    sys.exit(main())
