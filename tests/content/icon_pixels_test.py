#!/usr/bin/python3
"""The window icon generator's PNG decoder against Pillow.

Usage: icon_pixels_test.py PATH/TO/native/tools

Images whose every row uses one filter type (and one mixing all five), with
random filtered data, are decoded by the generator and by Pillow; the pixels
must agree, and a small image worked out by hand decodes to its known bytes. Inputs the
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


def filtered_rows(rng, width, height, filters):
    """Random filtered image data: row y has filter type filters[y % len(filters)]
    and random residuals, so that every predictor matters and nothing here
    has to know how a predictor works."""
    raw = bytearray()
    for y in range(height):
        raw.append(filters[y % len(filters)])
        raw += bytes(rng.randrange(256) for _ in range(width * 4))
    return bytes(raw)


class DecoderAgreesWithPillow(unittest.TestCase):
    def test_each_filter_type_and_a_mix(self):
        rng = random.Random(7)
        # Odd sizes catch stride mistakes.
        for width, height in [(1, 1), (5, 3), (17, 9), (32, 32)]:
            for filters in [[0], [1], [2], [3], [4], [4, 3, 2, 1, 0]]:
                with self.subTest(size=(width, height), filters=filters):
                    png = from_filtered_rows(width, height, filtered_rows(rng, width, height, filters))
                    size, rgba = pillow_pixels(png)
                    self.assertEqual(size, (width, height))
                    self.assertEqual(icon_pixels.decode_rgba(png), (width, height, rgba))

    def test_known_bytes(self):
        # One pixel wide, one row per filter type; worked out by hand.
        raw = bytes([1, 10, 20, 30, 40,     # Sub: nothing to the left
                     4, 1, 2, 3, 4,         # Paeth: picks the pixel above
                     3, 5, 5, 5, 5,         # Average: half of the pixel above
                     2, 250, 0, 0, 1,       # Up: wraps modulo 256
                     0, 7, 8, 9, 255])      # None
        expected = bytes([10, 20, 30, 40, 11, 22, 33, 44, 10, 16, 21, 27, 4, 16, 21, 28, 7, 8, 9, 255])
        png = from_filtered_rows(1, 5, raw)
        self.assertEqual(pillow_pixels(png), ((1, 5), expected))
        self.assertEqual(icon_pixels.decode_rgba(png), (1, 5, expected))


class DecoderRefusesWhatItCannotRead(unittest.TestCase):
    def test_refusals(self):
        good = from_filtered_rows(2, 2, bytes(18))
        rgb = io.BytesIO()
        Image.new("RGB", (2, 2)).save(rgb, format="PNG")
        bad_crc = bytearray(good)
        bad_crc[30] ^= 0xFF  # inside the IHDR CRC
        cases = {
            "not a PNG": b"GIF89a" + good[6:],
            "RGB colour type": rgb.getvalue(),
            "interlaced": from_filtered_rows(2, 2, bytes(18), interlace=1),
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
