#!/usr/bin/python3
"""Regenerates the application's icon images from icon.svg.

Run with Debian's Python (it needs rsvg-convert from librsvg2-bin and
python3-pil):  /usr/bin/python3 native/icons/generate.py

Every size is rendered from the drawing itself rather than scaled down from
the largest image, so small sizes keep their own anti-aliasing. The images
are forced to opaque grey (composited on black, one channel copied to all
three) and written by our own encoder, which emits only IHDR, IDAT and IEND;
the output depends only on the drawing, rsvg-convert and zlib.
"""

import io
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image

# The PNG predictor is shared with the build-time decoder of the window icon.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from icon_pixels import predict  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "icon.svg")

# File name -> edge length in pixels.
PNG_FILES = {
    "16x16.png": 16,
    "24x24.png": 24,
    "32x32.png": 32,
    "48x48.png": 48,
    "64x64.png": 64,
    "128x128.png": 128,
    "128x128@2x.png": 256,
    "256x256.png": 256,
}

# Sizes in the order the ICO directory lists them (the executable's icon group
# uses the same order).
ICO_SIZES = [32, 16, 24, 48, 64, 256]

# ICNS element types holding PNG data, with their edge lengths.
ICNS_TYPES = [
    (b"icp4", 16),
    (b"icp5", 32),
    (b"icp6", 64),
    (b"ic07", 128),
    (b"ic08", 256),
    (b"ic11", 32),
    (b"ic12", 64),
    (b"ic13", 256),
]


def render(size):
    """Returns the drawing at size x size as RGBA rows, opaque and grey."""
    png = subprocess.run(
        ["rsvg-convert", "--width", str(size), "--height", str(size), SOURCE],
        check=True,
        stdout=subprocess.PIPE,
    ).stdout
    image = Image.open(io.BytesIO(png)).convert("RGBA")
    if image.size != (size, size):
        raise SystemExit(f"rsvg-convert gave {image.size} for {size}")
    black = Image.new("RGBA", image.size, (0, 0, 0, 255))
    grey = Image.alpha_composite(black, image).getchannel("R")
    opaque = Image.new("L", image.size, 255)
    return Image.merge("RGBA", (grey, grey, grey, opaque)).tobytes()


def filter_row(kind, row, prior, bpp):
    out = bytearray(len(row))
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        c = prior[i - bpp] if i >= bpp else 0
        out[i] = (x - predict(kind, a, prior[i], c)) & 0xFF
    return bytes(out)


def encode_png(size, rgba):
    """8-bit RGBA, not interlaced, only IHDR, IDAT and IEND.

    Each row takes the filter whose output has the smallest sum of absolute
    signed bytes, the usual heuristic for photographic and anti-aliased rows.
    """
    stride = size * 4
    prior = bytes(stride)
    raw = bytearray()
    for y in range(size):
        row = rgba[y * stride:(y + 1) * stride]
        best = None
        for kind in range(5):
            filtered = filter_row(kind, row, prior, 4)
            cost = sum(v if v < 128 else 256 - v for v in filtered)
            if best is None or cost < best[0]:
                best = (cost, kind, filtered)
        raw.append(best[1])
        raw += best[2]
        prior = row

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def encode_ico(pngs):
    header = struct.pack("<HHH", 0, 1, len(ICO_SIZES))
    offset = len(header) + 16 * len(ICO_SIZES)
    entries, images = b"", b""
    for size in ICO_SIZES:
        data = pngs[size]
        edge = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
        images += data
        offset += len(data)
    return header + entries + images


def encode_icns(pngs):
    body = b"".join(kind + struct.pack(">I", 8 + len(pngs[size])) + pngs[size]
                    for kind, size in ICNS_TYPES)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    sizes = sorted(set(PNG_FILES.values()) | set(ICO_SIZES))
    pngs = {size: encode_png(size, render(size)) for size in sizes}
    outputs = {name: pngs[size] for name, size in PNG_FILES.items()}
    outputs["icon.ico"] = encode_ico(pngs)
    outputs["icon.icns"] = encode_icns(pngs)
    for name, data in outputs.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
