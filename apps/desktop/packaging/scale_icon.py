#!/usr/bin/env python3
"""Scales the 64x64 tray icon up to the launcher's bigger icon sizes.

usage: scale_icon.py SOURCE.png OUTPUT_DIR SIZE...   (writes OUTPUT_DIR/<S>x<S>/norvane-desktop.png)

Only what the icon is made of is read: 8-bit RGBA, not interlaced. Scaling is
bilinear on premultiplied alpha, so the transparent border does not bleed a
dark fringe into the edge of the ring.
"""
import struct
import sys
import zlib
from pathlib import Path


def read_rgba(path):
    data = Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        sys.exit(f"{path}: only 8-bit RGBA without interlacing is read")
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows


def scale(width, height, rows, size):
    # Premultiplied float pixels, so that colour is weighted by coverage.
    px = [[(r[i] * r[i + 3] / 255, r[i + 1] * r[i + 3] / 255, r[i + 2] * r[i + 3] / 255, r[i + 3])
           for i in range(0, width * 4, 4)] for r in rows]
    out = []
    for y in range(size):
        sy = min(max((y + 0.5) * height / size - 0.5, 0), height - 1)
        y0, fy = int(sy), sy - int(sy)
        y1 = min(y0 + 1, height - 1)
        line = bytearray()
        for x in range(size):
            sx = min(max((x + 0.5) * width / size - 0.5, 0), width - 1)
            x0, fx = int(sx), sx - int(sx)
            x1 = min(x0 + 1, width - 1)
            p = [px[y0][x0][k] * (1 - fx) * (1 - fy) + px[y0][x1][k] * fx * (1 - fy)
                 + px[y1][x0][k] * (1 - fx) * fy + px[y1][x1][k] * fx * fy for k in range(4)]
            alpha = p[3]
            colour = [min(255, round(v * 255 / alpha)) if alpha > 0 else 0 for v in p[:3]]
            line += bytes(colour + [min(255, round(alpha))])
        out.append(line)
    return out


def write_rgba(path, size, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    width, height, rows = read_rgba(sys.argv[1])
    for size in map(int, sys.argv[3:]):
        target = Path(sys.argv[2]) / f"{size}x{size}" / "norvane-desktop.png"
        write_rgba(target, size, scale(width, height, rows, size))
        print(target)


if __name__ == "__main__":
    main()
