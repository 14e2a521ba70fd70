#!/usr/bin/env python3
"""Draws the settings panel's images and writes them beside this script:
  monitor_tree.bmp  the tree's image strip (16 by 16 images, magenta is
                    transparent): 8 the computer, 9 a file, 12 a letter,
                    13 the web; the other places hold the shield
  panel.ico         the panel's icon, a shield with a tick, 32 and 16 pixels
Run it again after changing a drawing; the results are committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
MAGENTA = (255, 0, 255)
COLOURS = {
    '.': MAGENTA,
    'k': (40, 40, 48),      # outline
    'g': (150, 150, 160),   # grey
    'w': (255, 255, 255),
    'b': (40, 110, 200),    # blue
    'l': (150, 200, 240),   # light blue
    'y': (245, 215, 110),   # paper yellow
    'r': (200, 50, 40),
    'n': (60, 160, 70),     # green
}

COMPUTER = """
................
.kkkkkkkkkkkkkk.
.kggggggggggggk.
.kgbbbbbbbbbbgk.
.kgbllbbbbbbbgk.
.kgblbbbbbbbbgk.
.kgbbbbbbbbbbgk.
.kgbbbbbbbbbbgk.
.kgbbbbbbbbbbgk.
.kggggggggggggk.
.kkkkkkkkkkkkkk.
......kggk......
......kggk......
...kkkkkkkkkk...
...kggggggggk...
...kkkkkkkkkk...
"""

FILE = """
...kkkkkkkk.....
...kwwwwwwkk....
...kwwwwwwkgk...
...kwwwwwwkggk..
...kwwwwwwkkkkk.
...kwbbbbbbbwwk.
...kwwwwwwwwwwk.
...kwbbbbbbbwwk.
...kwwwwwwwwwwk.
...kwbbbbbbbbwk.
...kwwwwwwwwwwk.
...kwbbbbbbwwwk.
...kwwwwwwwwwwk.
...kwbbbbbbbbwk.
...kwwwwwwwwwwk.
...kkkkkkkkkkkk.
"""

LETTER = """
................
................
................
kkkkkkkkkkkkkkkk
kykkyyyyyyyykkyk
kyyykyyyyyykyyyk
kyyyykyyyykyyyyk
kyyyyykyykyyyyyk
kyyyykkkkkkyyyyk
kyyykyyyyyykyyyk
kyykyyyyyyyykyyk
kykyyyyyyyyyykyk
kkyyyyyyyyyyyykk
kkkkkkkkkkkkkkkk
................
................
"""

WEB = """
................
.....kkkkkk.....
...kkbbnnbbkk...
..kbbbnnnbbbbk..
.kbbnnnnnbbbbbk.
.kbbnnnnbbbnnbk.
kbbbbnnbbbnnnnbk
kbbbbbnbbbnnnnbk
kbbbbbbbbbbnnbbk
kbbbbbnnbbbbbbbk
.kbbbnnnnbbbbbk.
.kbbbnnnnnbbbbk.
..kbbbnnnbbbbk..
...kkbbnbbbkk...
.....kkkkkk.....
................
"""

SHIELD = """
................
.kkkkkkkkkkkkkk.
.kbbbbbbbbbbbbk.
.kbbbbbbbbbbwbk.
.kbbbbbbbbbwwbk.
.kbbbbbbbbwwbbk.
.kbwbbbbbwwbbbk.
.kbwwbbbwwbbbbk.
..kbwwbwwbbbbk..
..kbbwwwbbbbbk..
...kbbwbbbbbk...
...kbbbbbbbbk...
....kbbbbbbk....
.....kbbbbk.....
......kbbk......
.......kk.......
"""


def rows(drawing):
    lines = [line for line in drawing.strip('\n').split('\n')]
    assert len(lines) == 16 and all(len(line) == 16 for line in lines), drawing
    return [[COLOURS[c] for c in line] for line in lines]


def write_strip(path, images):
    width, height = 16 * len(images), 16
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        line = bytearray()
        for image in images:
            for r, g, b in image[y]:
                line += bytes((b, g, r))
        line += b'\0' * (stride - len(line))
        pixels += line
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack('<2sIHHI', b'BM', 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(path, 'wb') as out:
        out.write(file_header + header + pixels)


def shield_pixel(size, x, y):
    """The icon's colour (r, g, b, a) at x, y of a size-pixel shield."""
    u, v = (x + 0.5) / size, (y + 0.5) / size
    top, bottom = 0.06, 0.96
    if v < top or v > bottom:
        return (0, 0, 0, 0)
    # Straight sides down to 45 %, then a curve to the point.
    half = 0.42 if v < 0.45 else 0.42 * (1 - ((v - 0.45) / (bottom - 0.45)) ** 1.6)
    edge = abs(u - 0.5)
    if edge > half:
        return (0, 0, 0, 0)
    border = 1.5 / size
    if edge > half - border or v < top + border:
        return (30, 60, 120, 255)
    # A white tick across the middle.
    tx, ty = u - 0.5, v - 0.5
    stroke = 0.9 / size + 0.035
    on_short = -0.22 <= tx <= -0.05 and abs((ty - 0.02) - (tx + 0.22)) < stroke
    on_long = -0.05 <= tx <= 0.22 and abs((ty - 0.19) + (tx + 0.05) * 1.3) < stroke
    if on_short or on_long:
        return (255, 255, 255, 255)
    shade = int(60 * v)
    return (40 + shade // 2, 120 - shade // 3, 210 - shade, 255)


def icon_image(size):
    pixels = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = shield_pixel(size, x, y)
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        bits = bytearray(mask_stride)
        for x in range(size):
            if shield_pixel(size, x, y)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def write_icon(path, sizes):
    images = [icon_image(size) for size in sizes]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    for size, image in zip(sizes, images):
        entries += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, 'wb') as out:
        out.write(directory + entries + b''.join(images))


def main():
    strip = [rows(SHIELD)] * 14
    strip[8], strip[9], strip[12], strip[13] = rows(COMPUTER), rows(FILE), rows(LETTER), rows(WEB)
    write_strip(os.path.join(HERE, 'monitor_tree.bmp'), strip)
    write_icon(os.path.join(HERE, 'panel.ico'), [32, 16])


if __name__ == '__main__':
    main()
