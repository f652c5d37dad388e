// Point operations: each pixel (or colour-table entry) changes by a rule that looks at it alone.
//
// An image with a colour table is processed through its table (RGBQUADs after an info header,
// RGBTRIPLEs after a core header) and its pixel indices stay as they are; a 24-bit image through its
// pixels, row padding untouched. Operations marked "depth rule" send 1, 4 and 8 bits through the table
// and 24 bits through the pixels; "table rule" ones send any image with a colour table (also a 24-bit
// one with biClrUsed set) through that table and a table-less 24-bit image through its pixels. Other
// depths and blocks that dib_layout refuses are left alone. Channels: 1 red, 2 green, 3 blue.
// Operations that change the depth take the address of the caller's pointer and replace the block
// (freed with dib_free), leaving the pointer as it was when they fail.
#pragma once

#include "app/image/core/dib.h"

// Depth rule. Brightness c: c <= 0 scales towards black, c > 0 is 255 v / (255 - c) rounded down; from
// c = 255 on every value is 255. 0 for c = 0 or an image left alone, else 1.
int pd_brightness(PackedDib* dib, int c);
// Depth rule: v + c (v - 128) / 255, clamped. 0 for c = 0 or an image left alone, else 1.
int pd_contrast(PackedDib* dib, int c);
// pd_brightness then pd_contrast; 1.
int pd_brightness_contrast(PackedDib* dib, int brightness, int contrast);
// Table rule: 255 (v / 255)^g rounded. 0 and nothing changed when |g - 1| < 1e-8 or for null, else 1.
int pd_gamma(PackedDib* dib, double g);
// curves: four tables of 256 ints (master, red, green, blue), low bytes used. 1- and 4-bit tables go
// through the master curve; an 8-bit table of exactly 256 entries through all four (a grey table is
// rebuilt from the master curve); 24-bit pixels through master then their channel. 1 for any image
// (even when nothing applies), 0 for null.
int pd_apply_curve(PackedDib* dib, const int curves[4][256]);
// Depth rule: v becomes 255 - v. 1, or 0 for another depth or null.
int pd_invert(PackedDib* dib);
// Depth rule: grey (30 R + 59 G + 11 B) / 100. Tables change in place; a 24-bit image is replaced by an
// 8-bit one with a grey ramp. 1, or 0 for another depth, null or a failed allocation.
int pd_gray(PackedDib** dib);
// Depth rule: keeps one channel. Tables zero the other two colours; a 24-bit image is replaced by an
// 8-bit one whose table is a ramp in that colour. 0 for another channel, depth, null or failed allocation.
int pd_extract_channel(PackedDib** dib, int channel);
// Depth rule: sets one channel to 0. 1, or 0 for another channel number, depth or null.
int pd_filter_channel(PackedDib* dib, int channel);
// Table only: a grey table takes map entry i for entry i (at most 256 entries). 0 for null and for an
// image with colour (dib_is_color), else 1.
int pd_pseudo_color(PackedDib* dib, const DibRgbQuad map[256]);
// Table rule: highlights (R+G+B > 510), midtones (255..510), shadows (< 255) each get their amount
// added to every colour, in that order, each pass seeing the previous one's result. 0 and nothing
// changed when all three are 0 or for null, else 1.
int pd_adjust_hms(PackedDib* dib, int highlight, int midtone, int shadow);
// Table rule, one of four modes: 0 add a, b, c to red, green, blue; 1 subtract them; 2 hue shift a
// (degrees), saturation b and intensity c (percent) in the hue-saturation-intensity model; 3 hue shift
// a, lightness b and saturation c (percent) in the hue-lightness-saturation model. 0 for null or another
// mode, else 1.
int pd_adjust_color(PackedDib* dib, int mode, double a, double b, double c);
