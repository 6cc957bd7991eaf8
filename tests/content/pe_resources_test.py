#!/usr/bin/python3
"""The Windows executable's resource section: icon group, icons, version block
and manifest, read back from the linked program with pefile.

Usage: pe_resources_test.py PROGRAM.exe
"""

import io
import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile
from PIL import Image

PROGRAM = sys.argv.pop(1)

RT_ICON, RT_VERSION, RT_GROUP_ICON, RT_MANIFEST = 3, 16, 14, 24
EN_US = 1033
GROUP_ID = 32512
# (edge length, icon ID) in directory order.
GROUP_ENTRIES = [(32, 1), (16, 2), (24, 3), (48, 4), (64, 5), (256, 6)]


def load_resources(path):
    """{(type, id): {language: bytes}} for every resource of the program."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return {}
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                found.setdefault((kind.id, name.id), {})[language.id] = pe.get_data(
                    entry.OffsetToData, entry.Size)
    return found


def png_chunks(data):
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        raise AssertionError("not a PNG file")
    chunks, pos = [], 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        chunks.append((data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]))
        pos += 12 + length
    return chunks


def version_node(data, pos=0):
    """One VS_VERSIONINFO-style node: (key, type, value bytes, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    cursor = (key_end + 2 + 3) & ~3
    # Text values count UTF-16 units, binary values count bytes.
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[cursor:cursor + value_bytes]
    cursor = (cursor + value_bytes + 3) & ~3
    children = []
    while cursor < end:
        child = version_node(data, cursor)
        children.append(child)
        cursor = (child[4] + 3) & ~3
    return key, kind, value, children, end


class PeResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = load_resources(PROGRAM)

    def single(self, kind, ident):
        languages = self.resources.get((kind, ident))
        self.assertIsNotNone(languages, f"resource type {kind} ID {ident} missing")
        self.assertEqual(list(languages), [EN_US], f"languages of type {kind} ID {ident}")
        return languages[EN_US]

    def test_resource_section_holds_icons_version_and_manifest_only(self):
        expected = {(RT_GROUP_ICON, GROUP_ID), (RT_VERSION, 1), (RT_MANIFEST, 1)}
        expected |= {(RT_ICON, ident) for _, ident in GROUP_ENTRIES}
        self.assertEqual(set(self.resources), expected)

    def test_icon_group_directory(self):
        data = self.single(RT_GROUP_ICON, GROUP_ID)
        self.assertEqual(struct.unpack_from("<HHH", data), (0, 1, len(GROUP_ENTRIES)))
        self.assertEqual(len(data), 6 + 14 * len(GROUP_ENTRIES))
        for index, (edge, ident) in enumerate(GROUP_ENTRIES):
            with self.subTest(entry=index + 1):
                width, height, colours, reserved, planes, bits, size, icon_id = struct.unpack_from(
                    "<BBBBHHIH", data, 6 + 14 * index)
                stored = 0 if edge == 256 else edge
                self.assertEqual((width, height), (stored, stored))
                self.assertEqual((colours, reserved, planes, bits), (0, 0, 1, 32))
                self.assertEqual(icon_id, ident)
                self.assertEqual(size, len(self.single(RT_ICON, ident)))

    def test_icons_are_opaque_grey_rgba_pngs_of_their_size(self):
        for edge, ident in GROUP_ENTRIES:
            with self.subTest(icon=ident):
                data = self.single(RT_ICON, ident)
                chunks = png_chunks(data)
                kinds = [kind for kind, _ in chunks]
                self.assertEqual((kinds[0], set(kinds[1:-1]), kinds[-1]), (b"IHDR", {b"IDAT"}, b"IEND"))
                width, height, depth, colour, compression, filtering, interlace = struct.unpack(
                    ">IIBBBBB", chunks[0][1])
                self.assertEqual((width, height), (edge, edge))
                self.assertEqual((depth, colour, compression, filtering, interlace), (8, 6, 0, 0, 0))
                with Image.open(io.BytesIO(data)) as image:
                    image.load()
                    self.assertEqual((image.mode, image.size), ("RGBA", (edge, edge)))
                    pixels = image.tobytes()
                rgba = [pixels[i:i + 4] for i in range(0, len(pixels), 4)]
                strays = [i for i, (r, g, b, a) in enumerate(rgba) if not (r == g == b and a == 255)]
                self.assertEqual(strays, [], "pixels that are not opaque grey")
                # A light mark on a black square; at the smallest sizes the
                # thin strokes never reach full white.
                self.assertEqual(rgba[0], b"\0\0\0\xff")
                self.assertGreaterEqual(max(pixel[0] for pixel in rgba), 128)

    def test_version_block(self):
        key, kind, fixed, children, end = version_node(self.single(RT_VERSION, 1))
        self.assertEqual((key, kind), ("VS_VERSION_INFO", 0))
        (signature, struct_version, file_ms, file_ls, product_ms, product_ls, flags_mask, flags,
         os_kind, file_type, subtype, date_ms, date_ls) = struct.unpack("<13I", fixed)
        self.assertEqual((signature, struct_version), (0xFEEF04BD, 0x10000))
        self.assertEqual((file_ms, file_ls), (0x00000001, 0x00000000))  # 0.1.0.0
        self.assertEqual((product_ms, product_ls), (0x00000001, 0x00000000))
        self.assertEqual((flags_mask, flags), (0, 0))
        self.assertEqual((os_kind, file_type, subtype), (0x40004, 1, 0))
        self.assertEqual((date_ms, date_ls), (0, 0))

        self.assertEqual([child[0] for child in children], ["StringFileInfo", "VarFileInfo"])
        tables = children[0][3]
        self.assertEqual([table[0] for table in tables], ["000004b0"])
        strings = {}
        for name, string_kind, value, grandchildren, _ in tables[0][3]:
            self.assertEqual((string_kind, grandchildren), (1, []), name)
            self.assertTrue(value.endswith(b"\0\0"), f"{name} is not terminated")
            strings[name] = value[:-2].decode("utf-16-le")
        self.assertEqual(strings, {
            "CompanyName": "quintarvelox",
            "FileDescription": "Ulmok OS",
            "FileVersion": "0.1.0",
            "ProductName": "Ulmok OS",
            "ProductVersion": "0.1.0",
        })

        variables = children[1][3]
        self.assertEqual([(name, kind) for name, kind, *_ in variables], [("Translation", 0)])
        self.assertEqual(struct.unpack("<HH", variables[0][2]), (0x0000, 1200))

    def test_manifest_declares_common_controls_six_windows_10_and_nothing_else(self):
        ns = "{urn:schemas-microsoft-com:asm.v1}"
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        root = ElementTree.fromstring(self.single(RT_MANIFEST, 1))
        self.assertEqual(root.tag, ns + "assembly")
        self.assertEqual(root.attrib, {"manifestVersion": "1.0"})

        def only_child(element, tag, space=ns):
            self.assertEqual([child.tag for child in element], [space + tag], f"children of {element.tag}")
            self.assertEqual(element.attrib if element is not root else {}, {})
            return element[0]

        self.assertEqual([child.tag for child in root], [ns + "dependency", compatibility + "compatibility"])
        # The oldest Windows the program runs on, Windows 10 (11 shares its
        # identifier), and no other.
        application = only_child(root[1], "application", compatibility)
        supported = only_child(application, "supportedOS", compatibility)
        self.assertEqual(supported.attrib, {"Id": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        self.assertEqual(list(supported), [])
        root.remove(root[1])

        identity = only_child(only_child(only_child(root, "dependency"), "dependentAssembly"),
                              "assemblyIdentity")
        self.assertEqual(identity.attrib, {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        })
        self.assertEqual(list(identity), [])
        # Nothing hides in text either (an execution level or DPI setting
        # would need elements, but keep stray content out as well).
        self.assertEqual("".join(root.itertext()).strip(), "")


if __name__ == "__main__":
    unittest.main()
