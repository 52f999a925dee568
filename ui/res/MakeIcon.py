#!/usr/bin/env python3
"""Writes the program icon (.ico, one 32 x 32 image in 16 colours) from its
text picture: MakeIcon.py Icon.txt Kestrow.ico"""
import struct
import sys

# The standard 16-colour palette, in the order of the colour indices.
PALETTE = [
    ("k", (0, 0, 0)), ("r", (128, 0, 0)), ("g", (0, 128, 0)), ("y", (128, 128, 0)),
    ("b", (0, 0, 128)), ("m", (128, 0, 128)), ("c", (0, 128, 128)), ("l", (192, 192, 192)),
    ("d", (128, 128, 128)), ("R", (255, 0, 0)), ("G", (0, 255, 0)), ("Y", (255, 255, 0)),
    ("B", (0, 0, 255)), ("M", (255, 0, 255)), ("C", (0, 255, 255)), ("W", (255, 255, 255)),
]
INDEX = {ch: i for i, (ch, _) in enumerate(PALETTE)}
SIZE = 32


def read_picture(path):
    rows = [line.rstrip("\n") for line in open(path, encoding="ascii") if not line.startswith("#")]
    rows = [r for r in rows if r]
    if len(rows) != SIZE or any(len(r) != SIZE for r in rows):
        sys.exit(f"{path}: the picture must be {SIZE} rows of {SIZE} characters")
    for r in rows:
        for ch in r:
            if ch != "." and ch not in INDEX:
                sys.exit(f"{path}: unknown colour {ch!r}")
    return rows


def icon_bytes(rows):
    # Bitmaps are stored bottom row first.
    colours = b"".join(
        bytes((INDEX.get(r[x], 0) << 4) | INDEX.get(r[x + 1], 0) for x in range(0, SIZE, 2))
        for r in reversed(rows))
    mask = b""
    for r in reversed(rows):
        bits = 0
        for ch in r:
            bits = (bits << 1) | (ch == ".")
        mask += struct.pack(">I", bits)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for _, (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         len(colours) + len(mask), 0, 0, 16, 0)
    image = header + palette + colours + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + image


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[2], "wb") as out:
        out.write(icon_bytes(read_picture(sys.argv[1])))
