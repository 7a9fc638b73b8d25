#!/usr/bin/python3
"""Compiles the Windows resources with MinGW's windres and checks what Windows
will read from them: the version block, the manifest and the main icon.

usage: test_resources.py <windres> <noktavel.rc>
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

WINDRES, RC = sys.argv[1], sys.argv[2]
COPYRIGHT = "Example Maker 2013"

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def read_id(data, pos):
    """A resource type or name: 0xFFFF + ordinal, or a NUL-ended UTF-16 string."""
    if struct.unpack_from("<H", data, pos)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def parse_res(data):
    resources = []
    pos = 0
    while pos < len(data):
        size, header = struct.unpack_from("<II", data, pos)
        rtype, p = read_id(data, pos + 8)
        name, p = read_id(data, p)
        p = (p + 3) & ~3
        _, _, language = struct.unpack_from("<IHH", data, p)
        body = data[pos + header:pos + header + size]
        if size:
            resources.append((rtype, name, language, body))
        pos = (pos + header + size + 3) & ~3
    return resources


def parse_version_node(data, pos):
    """One node of a VS_VERSIONINFO tree: (key, value bytes, text flag, children)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, pos)
    key, p = read_id(data, pos + 6)
    p = (p + 3) & ~3
    value_size = value_length * 2 if is_text else value_length
    value = data[p:p + value_size]
    p = (p + value_size + 3) & ~3
    children = []
    while p < pos + length:
        child, p = parse_version_node(data, p)
        children.append(child)
    return (key, value, is_text, children), (pos + length + 3) & ~3


class WindowsResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "noktavel.res")
            subprocess.run([WINDRES, "-i", RC, "-O", "res", "-o", out,
                            f'-DNOKTAVEL_COPYRIGHT=\\"{COPYRIGHT}\\"'],
                           check=True, cwd=os.path.dirname(RC))
            with open(out, "rb") as f:
                cls.resources = parse_res(f.read())

    def of_type(self, rtype):
        return [r for r in self.resources if r[0] == rtype]

    def test_version_information(self):
        (version,) = self.of_type(RT_VERSION)
        (key, fixed, _, children), _ = parse_version_node(version[3], 0)
        self.assertEqual(key, "VS_VERSION_INFO")
        fields = struct.unpack_from("<13I", fixed)
        self.assertEqual(fields[0], 0xFEEF04BD)
        self.assertEqual(fields[2:6], (0x00030002, 0, 0x00030002, 0))  # 3.2.0.0 twice
        self.assertEqual(fields[7], 0)            # no file flags
        self.assertEqual(fields[8], 0x00000004)   # VOS__WINDOWS32
        self.assertEqual(fields[9], 1)            # VFT_APP

        blocks = {c[0]: c for c in children}
        (table,) = blocks["StringFileInfo"][3]
        self.assertEqual(table[0], "041904E3")
        strings = {k: v.decode("utf-16-le").rstrip("\0") for k, v, _, _ in table[3]}
        self.assertEqual(strings, {
            "FileVersion": "3.2.0.0",
            "ProductVersion": "3.2",
            "ProductName": "noktavel",
            "LegalCopyright": COPYRIGHT,
        })
        (translation,) = blocks["VarFileInfo"][3]
        self.assertEqual(translation[0], "Translation")
        self.assertEqual(struct.unpack("<HH", translation[1]), (0x0419, 0x04E3))

    def test_manifest(self):
        (manifest,) = self.of_type(RT_MANIFEST)
        self.assertEqual(manifest[1], 1)
        text = manifest[3].decode("utf-8")
        self.assertIn('level="asInvoker"', text)
        self.assertIn('uiAccess="false"', text)
        self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', text)
        self.assertIn('publicKeyToken="6595b64144ccf1df"', text)

    def test_main_icon_is_one_48_pixel_32_bit_image(self):
        (group,) = self.of_type(RT_GROUP_ICON)
        self.assertEqual(group[1], "MAINICON")
        reserved, kind, count = struct.unpack_from("<HHH", group[3])
        self.assertEqual((reserved, kind, count), (0, 1, 1))
        width, height, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group[3], 6)
        self.assertEqual((width, height, bits), (48, 48, 32))
        (icon,) = [r for r in self.of_type(RT_ICON) if r[1] == icon_id]
        header_size, bmp_width, bmp_height, _, bmp_bits = struct.unpack_from("<IiiHH", icon[3])
        self.assertEqual((header_size, bmp_width, bmp_height, bmp_bits), (40, 48, 96, 32))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
