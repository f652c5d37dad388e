#!/usr/bin/env python3
"""Writes the module's four 32 x 32 monochrome cursors (.cur) from the pictures below.

Run from this folder: python3 make_cursors.py. Pixels: '.' transparent, 'B' black, 'W' white.
"""
import struct

SIZE = 32


def blank():
    return [['.'] * SIZE for _ in range(SIZE)]


def outlined(pic, pixels, fill, outline):
    """Sets the pixels to fill and the free pixels around them (8-neighbourhood) to outline."""
    on = set(pixels)
    for (x, y) in on:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                nx, ny = x + dx, y + dy
                if (nx, ny) not in on and 0 <= nx < SIZE and 0 <= ny < SIZE:
                    pic[ny][nx] = outline
    for (x, y) in on:
        pic[y][x] = fill


def cross(cx, cy, arm):
    """A four-way cross with small arrowheads at the ends of its arms."""
    px = set()
    for d in range(-arm, arm + 1):
        px.add((cx + d, cy))
        px.add((cx, cy + d))
    for k in (1, 2):
        for s in (-1, 1):
            px |= {(cx - arm + k, cy + s * k), (cx + arm - k, cy + s * k)}
            px |= {(cx + s * k, cy - arm + k), (cx + s * k, cy + arm - k)}
    return px


def pointer(tx, ty):
    """The usual pointer arrow with its tip at (tx, ty), pointing up and to the left."""
    px = set()
    for row in range(11):
        for col in range(row + 1):
            px.add((tx + col, ty + row))
    for row in range(11, 16):   # the tail
        for col in range(4, 6 + (row - 11) // 2):
            px.add((tx + col + (row - 11) // 2, ty + row))
    return px


def move_cursor(cross_fill, cross_outline):
    pic = blank()
    outlined(pic, cross(9, 9, 8), cross_fill, cross_outline)
    outlined(pic, pointer(9, 9), 'W', 'B')
    return pic


def write_cur(name, pic, hot):
    rows_xor, rows_and = [], []
    for y in reversed(range(SIZE)):   # bottom-up rows
        xor_bits = and_bits = 0
        for x in range(SIZE):
            c = pic[y][x]
            bit = 1 << (31 - x)
            if c == '.':
                and_bits |= bit
            elif c == 'W':
                xor_bits |= bit
        rows_xor.append(struct.pack('>I', xor_bits))
        rows_and.append(struct.pack('>I', and_bits))
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack('<II', 0x000000, 0xFFFFFF)
    image = header + palette + b''.join(rows_xor) + b''.join(rows_and)
    directory = struct.pack('<HHH', 0, 2, 1) + struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, hot[0], hot[1], len(image), 22)
    with open(name, 'wb') as f:
        f.write(directory + image)


invisible = blank()
dot = blank()
dot[0][0] = 'B'
write_cur('invisible.cur', invisible, (0, 0))
write_cur('dot.cur', dot, (0, 0))
write_cur('shape_move.cur', move_cursor('B', 'W'), (9, 9))
write_cur('label_move.cur', move_cursor('W', 'B'), (9, 9))
