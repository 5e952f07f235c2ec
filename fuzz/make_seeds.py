#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets.

The seeds start the fuzzers off on the paths that matter (each maker, each
listed sensor mode, null pointers, NaN and infinite tables, extreme sizes,
every form of EEPROM dump); what is committed in fuzz/corpus/<target> is
what `scripts/reliability.sh minimize` makes of them and of what the
fuzzers found. The input layouts are described at the top of each target;
when one changes, the old corpus means nothing: empty fuzz/corpus/<target>,
run this script, then a long fuzz run and the minimisation.

    fuzz/make_seeds.py [DIR]    write seed-* files into DIR/<target>
                                (default fuzz/corpus); existing files are kept
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# fuzz_camera_start: call and patch codes, in the harness's order.
(ITEMS, FORMAT, AUTOFOCUS, LENS_SHADING, ACTUATOR_NAME, HOST_WB, CHECK_MODULE, GOLDEN_SOURCE,
 RESCALE_PLANE, NORMALIZE_TABLE, NEW_SENSOR_MODE, CAMERA_START, NULL_CONTEXT) = range(13)
EEPROM_BYTES, EEPROM_FILL, EEPROM_FILL16, TABLE_VALUES, TABLE_FILL = range(5)
ALL_CRC = 0x1E
NAN, INF, NEG_INF, DENORMAL, NEG_ZERO = 0x7FC00000, 0x7F800000, 0xFF800000, 0x00000001, 0x80000000
GOLDEN, ALL_TABLES, ALL_PLANES = 12, 13, 4
CUSTOM_NAME = 11  # the last actuator-name choice reads the name from the input
MOVED, SWAPPED, SAME, CLEARED = 1, 2, 3, 4  # the actuator-name variables


def call(code, *args):
    return bytes([code]) + bytes(args)


def new_mode(width, height):
    return bytes([NEW_SENSOR_MODE]) + struct.pack("<ii", width, height)


def camera(crc, nulls, base, name, variables, width, height, calls, patches=b"", custom_name=b""):
    head = bytes([crc, (nulls & 0x1F) | (base << 5), name, variables]) + struct.pack("<ii", width, height)
    body = bytes([len(calls)]) + b"".join(calls)
    if custom_name:
        body += bytes([len(custom_name)]) + custom_name
    return head + body + patches


def table_fill(table, plane, bits):
    return bytes([TABLE_FILL, table, plane]) + struct.pack("<I", bits)


def table_values(table, plane, entry, values):
    return bytes([TABLE_VALUES, table, plane, entry, len(values)]) + b"".join(struct.pack("<I", v) for v in values)


def eeprom_bytes(offset, data):
    return bytes([EEPROM_BYTES]) + struct.pack("<HB", offset, len(data)) + data


def eeprom_fill16(offset, count, value):
    return bytes([EEPROM_FILL16]) + struct.pack("<HHH", offset, count, value)


CAMERA_SEEDS = {
    "qorin-full-array": camera(ALL_CRC, 0, 2, 0, 0, 4208, 3120, [call(CAMERA_START)]),
    "velta-video-twice": camera(ALL_CRC, 0, 3, 0, 0, 4144, 2332,
                                [call(CAMERA_START), call(LENS_SHADING), call(ACTUATOR_NAME)]),
    "unknown-id-by-name-binned": camera(ALL_CRC & ~0x04, 0, 6, 2, 0, 1024, 576,
                                        [call(ITEMS), call(FORMAT), call(AUTOFOCUS), call(LENS_SHADING),
                                         call(ACTUATOR_NAME), call(GOLDEN_SOURCE)]),
    "all-pointers-null": camera(0xFF, 0x1F, 0, 0, 0, 0, 0,
                                [call(c) for c in (ITEMS, FORMAT, AUTOFOCUS, LENS_SHADING, ACTUATOR_NAME,
                                                   HOST_WB, GOLDEN_SOURCE, NULL_CONTEXT)]),
    "nan-golden-inf-rolloff": camera(ALL_CRC, 0, 5, 1, 0, 1052, 780,
                                     [call(LENS_SHADING), call(NORMALIZE_TABLE, 3), call(NORMALIZE_TABLE, 12)],
                                     table_fill(GOLDEN, 1, NAN) + table_fill(2, ALL_PLANES, INF)
                                     + table_values(5, 0, 0, [NEG_INF, DENORMAL, 0, NEG_ZERO])),
    "zero-unit-mesh": camera(ALL_CRC, 0, 7, 0, 0, 4208, 3120, [call(CAMERA_START)]),
    "extreme-sizes": camera(ALL_CRC, 0, 2, 0, 0, -2**31, -1,
                            [call(LENS_SHADING), call(RESCALE_PLANE, 0, 5), new_mode(2**31 - 1, 2**31 - 1),
                             call(RESCALE_PLANE, 3, 47), new_mode(1, 1), call(LENS_SHADING)]),
    "custom-name-swapped-variables": camera(ALL_CRC, 0, 0, CUSTOM_NAME, SWAPPED, 2104, 1560,
                                            [call(CHECK_MODULE, 0x12), call(CHECK_MODULE, 0x53),
                                             call(ITEMS), call(ACTUATOR_NAME)],
                                            eeprom_bytes(64, b"\x00"), custom_name=b"ak7345"),
    "cleared-variables-near-miss": camera(ALL_CRC, 0, 6, 4, CLEARED, 4208, 3120,
                                          [call(ITEMS), call(ACTUATOR_NAME), call(CHECK_MODULE, 0x4F)]),
    "erased-eeprom": camera(ALL_CRC, 0x08, 1, 4, MOVED, 4209, 3121,
                            [call(CAMERA_START), call(FORMAT)],
                            eeprom_bytes(64, b"D") + eeprom_fill16(2520, 221, 0)),
    "golden-in-place-rescale": camera(ALL_CRC, 0, 2, 0, SAME, 100, 42,
                                      [call(RESCALE_PLANE, 2, 48 + 2), call(NORMALIZE_TABLE, 12), call(HOST_WB)]),
    "empty": b"",
}


def rescaler(width, height, values=()):
    return struct.pack("<ii", width, height) + b"".join(struct.pack("<I", v) for v in values)


RESCALER_SEEDS = {
    "full-array": rescaler(4208, 3120),
    "video-crop": rescaler(4144, 2332),
    "binned-crop": rescaler(1024, 576),
    "binned-full": rescaler(1052, 780),
    "unlisted-quarter": rescaler(2104, 1560),
    "odd-size": rescaler(4209, 3121),
    "smallest-inside": rescaler(100, 42),
    "largest-inside": rescaler(4417, 3313),
    "zero": rescaler(0, 0),
    "negative": rescaler(-1, -7),
    "int-limits": rescaler(2**31 - 1, -2**31),
    "nan-inf-source": rescaler(4208, 3120, [NAN, INF, NEG_INF, DENORMAL, NEG_ZERO, 0xFFFFFFFF] * 4),
}


def module_image(maker_id=0x4F, size=4288):
    """A plausible EEPROM image: maker id, white balance, a shaded lens."""
    image = bytearray(size)
    image[64] = maker_id
    struct.pack_into("<III", image, 644, 4095, 819, 273)
    struct.pack_into("<III", image, 2440, 4000, 4100, 4200)
    for i in range(4 * 221):
        struct.pack_into("<H", image, 2520 + 2 * i, 3000 + (i * 13) % 2000)
    return bytes(image)


def hex_lines(data, per_line=16, address="0x%04x:", sep=" ", token="%02x"):
    lines = []
    for at in range(0, len(data), per_line):
        chunk = sep.join(token % b for b in data[at:at + per_line])
        lines.append((address % at + " " if address else "") + chunk)
    return "\n".join(lines) + "\n"


IMAGE = module_image()
IMAGE_INPUT_SEEDS = {
    "raw-image": IMAGE,
    "raw-short": IMAGE[:100],
    "xxd-plain-image": ("".join("%02x" % b for b in IMAGE[i:i + 30]) + "\n"
                        for i in range(0, len(IMAGE), 30)),
    "addressed-short": "# module 0x4F\n" + hex_lines(IMAGE[:48], address="%04X:", token="%02X"),
    "tokens-commas-crlf-bom": "\ufeff" + hex_lines(IMAGE[:40], address="", sep=", ", token="0x%02X")
                              .replace("\n", "\r\n"),
    "address-gap": "0000: 4f 00\n0004: 00\n",
    "bad-digit": "0000: 4g\n",
    "odd-digits": "abc\n",
    "colon-in-token": "00 11:22\n",
    "address-too-large": "0x1000000000000000000: 00\n",
    "comment-only": "# nothing here\n\n",
    "empty": b"",
    # The line dumps engineers paste, and the word dumps that are refused.
    "xxd": "00000000: 4f00 ff12 4142 4344  O...ABCD\n00000008: 2020 0a7e            ..~\n".replace("..~", "  .~"),
    "xxd-g1-c4-upper": "00000000: 4F 00 FF 12  O...\n00000004: 41 42        AB\n",
    "hexdump-canonical-repeat": "00000000  ff ff ff ff ff ff ff ff  ff ff ff ff ff ff ff ff  |................|\n"
                                "*\n00000030  4f 41                                             |OA|\n00000032\n",
    "od-hex-repeat": "000000 ff ff ff ff\n*\n000010 4f\n000011\n",
    "od-decimal": "0000000 41 42 43 44 45 46 47 48\n0000008 49\n0000009\n",
    "i2cdump-page": "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n"
                    + "".join("%02x: " % (16 * r) + " ".join(["ff"] * 16) + "    " + "." * 16 + "\n" for r in range(16)),
    "hexdump-words": "0000000 004f 12ff\n0000004\n",
    "od-words": "0000000 000117 011377\n0000004\n",
    "hex-stray-nul": "4f00ff12\n\0",
    "raw-pty-damaged": IMAGE[:200] + b"\r\n" + IMAGE[200:300],
}


def to_bytes(value):
    if isinstance(value, bytes):
        return value
    if not isinstance(value, str):
        value = "".join(value)
    return value.encode("utf-8")


def write(root, target, seeds):
    folder = os.path.join(root, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        path = os.path.join(folder, "seed-" + name)
        if not os.path.exists(path):
            with open(path, "wb") as out:
                out.write(to_bytes(data))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    write(root, "camera_start", CAMERA_SEEDS)
    write(root, "rescaler", RESCALER_SEEDS)
    write(root, "image_input", IMAGE_INPUT_SEEDS)


if __name__ == "__main__":
    main()
