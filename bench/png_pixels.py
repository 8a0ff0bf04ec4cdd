#!/usr/bin/env python3
"""Decodes PNG files with zlib and the PNG filters alone (no image library) and
says whether they hold the same pixels: the header's size and format, and every
sample. Each chunk's CRC is checked, and zlib checks the stream's Adler-32.
Usage: bench/png_pixels.py A.png B.png; exit status 0 when the pixels are the
same, 1 when not."""
import struct
import sys
import zlib


def pixels(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    at, stream, header = 8, b"", None
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            sys.exit(f"{path}: bad CRC in {kind.decode()} at {at}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            stream += body
        at += 12 + length
    width, height, depth, colour = header[:4]
    step = {2: 3, 0: 1}[colour] * depth // 8
    stride = width * step
    raw = zlib.decompress(stream)
    rows, above = [], bytearray(stride)
    for y in range(height):
        at = y * (stride + 1)
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        for x in range(stride):
            a = row[x - step] if x >= step else 0
            b = above[x]
            c = above[x - step] if x >= step else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        above = row
    return (width, height, depth, colour), b"".join(rows)


first, second = pixels(sys.argv[1]), pixels(sys.argv[2])
same = first == second
print(f"{sys.argv[1]} and {sys.argv[2]}: {first[0][0]}x{first[0][1]}, "
      f"{'the same pixels' if same else 'different pixels'}")
sys.exit(0 if same else 1)
