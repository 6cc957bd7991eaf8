#!/usr/bin/python3
"""The window icon generator's PNG decoder against Pillow.

Usage: icon_pixels_test.py PATH/TO/native/tools

Images whose every row uses one forced filter type (and one mixing all five)
are decoded by the generator and by Pillow; the pixels must agree. Inputs the
generator does not handle must be refused, not misread.
"""

import io
import random
import struct
import sys
import unittest
import zlib

from PIL import Image

sys.path.insert(0, sys.argv.pop(1))
import icon_pixels  # noqa: E402


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def encode(width, height, rgba, filters, interlace=0):
    """A PNG whose row y uses filters[y % len(filters)]."""
    stride = width * 4
    raw, prior = bytearray(), bytes(stride)
    for y in range(height):
        kind = filters[y % len(filters)]
        row = rgba[y * stride:(y + 1) * stride]
        raw.append(kind)
        for i, x in enumerate(row):
            a = row[i - 4] if i >= 4 else 0
            b = prior[i]
            c = prior[i - 4] if i >= 4 else 0
            predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
            raw.append((x - predictor) & 0xFF)
        prior = row
    return from_filtered_rows(width, height, bytes(raw), interlace)


def from_filtered_rows(width, height, raw, interlace=0):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, interlace))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def pillow_pixels(png):
    with Image.open(io.BytesIO(png)) as image:
        return image.size, image.convert("RGBA").tobytes()


class DecoderAgreesWithPillow(unittest.TestCase):
    def test_each_filter_type_and_a_mix(self):
        rng = random.Random(7)
        # Odd sizes catch stride mistakes; random bytes make every predictor matter.
        for width, height in [(1, 1), (5, 3), (17, 9), (32, 32)]:
            rgba = bytes(rng.randrange(256) for _ in range(width * height * 4))
            for filters in [[0], [1], [2], [3], [4], [4, 3, 2, 1, 0]]:
                with self.subTest(size=(width, height), filters=filters):
                    png = encode(width, height, rgba, filters)
                    self.assertEqual(pillow_pixels(png), ((width, height), rgba))
                    self.assertEqual(icon_pixels.decode_rgba(png), (width, height, rgba))

    def test_committed_style_image_round_trips(self):
        # What the icon images hold: opaque grey with soft edges.
        ramp = bytes(v for g in range(0, 256, 4) for v in (g, g, g, 255))
        png = encode(8, 8, ramp, [1, 2, 4])
        self.assertEqual(icon_pixels.decode_rgba(png), (8, 8, ramp))


class DecoderRefusesWhatItCannotRead(unittest.TestCase):
    def test_refusals(self):
        good = encode(2, 2, bytes(16), [0])
        rgb = io.BytesIO()
        Image.new("RGB", (2, 2)).save(rgb, format="PNG")
        bad_crc = bytearray(good)
        bad_crc[30] ^= 0xFF  # inside the IHDR CRC
        cases = {
            "not a PNG": b"GIF89a" + good[6:],
            "RGB colour type": rgb.getvalue(),
            "interlaced": encode(2, 2, bytes(16), [0], interlace=1),
            "unknown filter type": from_filtered_rows(2, 2, b"\x00" + bytes(8) + b"\x05" + bytes(8)),
            "short image data": from_filtered_rows(2, 2, b"\x00" + bytes(8)),
            "bad CRC": bytes(bad_crc),
            "truncated": good[:-20],
        }
        for name, png in cases.items():
            with self.subTest(name):
                with self.assertRaises(icon_pixels.PngError):
                    icon_pixels.decode_rgba(png)


if __name__ == "__main__":
    unittest.main()
