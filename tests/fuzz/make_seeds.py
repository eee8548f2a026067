#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (corpus/<surface>/) and the
dictionary of the session target (command.dict), all from what is written here
and from the command table. Run it again after the command table changes:

    python3 tests/fuzz/make_seeds.py

Binary seeds are built field by field below, so each can be read and checked
against the SCSI layouts it follows."""

import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def write(surface, name, data):
    folder = os.path.join(HERE, "corpus", surface)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def command_names():
    text = open(os.path.join(ROOT, "src", "shell", "command_table.cpp")).read()
    table = text[text.index("CommandTable[kCommandCount] = {"):text.index("};")]
    names = re.findall(r'\{"([A-Z ]*)",', table)
    return names[3:]  # 0 to 2 take no part in matching


# --- the session at the prompt -------------------------------------------

def slug(name):
    return name.lower().replace(" ", "_")


def command_seeds():
    for name in command_names():
        # Every question answered with its default, then with small numbers.
        write("command", slug(name) + "-defaults", name + "\n" + "\n" * 8)
        write("command", slug(name) + "-numbers", name + " 0\n" + "1\n" * 6 + "Y\n" + "\n" * 4)
    sessions = {
        "report-file": "OUTPUT REPORT.TXT\nHELP READ DATA\nPARMS\nCONSOLE\nBATCH REPORT.TXT\n",
        "buffer-file": "FILL $55,$AA,512\nWRITE FILE 16,BUF.TXT\nFILL 0,0,512\nREAD FILE 16,BUF.TXT\nDB 0,32\n",
        "batch": "FILL 1,2,16\nOUTPUT RUN.BAT\nDB 0,16\nCONSOLE\nBATCH RUN.BAT\nDCDB\n",
        "read-loop": "READ DATA\n0\n8\n1\n2147483647\n",
        "write-verify": "WRITE DATA\n10\n4\n4\n3\nVERIFY DATA\n10\n4\n4\n3\nREAD BLOCK 10,2\n",
        "targets": "TARGET 1\nPARMS\nINQUIRY /D /P /S /M /H\nTARGET 2\nREAD CAPACITY /P\nTARGET 0\n",
        "make-cmd": "MAKE CMD 10,1,512\n28 00 00 00 00 05 00 00 01 00\nDCDB\nDB 0,64\n",
        "modify-buffer": "MB 0,4\n1\n$FF\n!7F\n0B101\nEXIT\nCB 0,100,4\nDB 96,16\n",
        "address": "ADDRESS\n1000\nADDRESS\n0\n0\n5\nTRANSLATE 0,5\n77\n",
        "unit": "TEST UNIT READY /L\nSTOP UNIT /I\nSTART UNIT\nREZERO UNIT\nRESERVE\nRELEASE\nRESET /D\nREQUEST SENSE\n",
        "diagnostic": "SEND DIAGNOSTIC /L:100000\nDEBUG\nWRITE SAME\n3\n2\nDEBUG\n",
        "numbers": "DB $FFFF,!FFFFFFFF\nDB -1,70000\nFILL 256,-3,65537\nCB 65535,0,2\n",
        "not-unique": "R\nREAD\nMODE\nE X\nSCSI /DS:3\n\n\n",
        "exit": "PARMS\nEXIT\nPARMS\n",
    }
    for name, text in sessions.items():
        write("command", name, text)


def command_dictionary():
    words = set(command_names())
    words.update(["EXIT", "Y", "N", "$FF", "!FFFFFFFF", "0B1", "-1", "2147483647", "65536",
                  "/D", "/P", "/S", "/M", "/H", "/L", "/L:", "/B", "/G", "/A", "/C", "/I", "/T:", ",", "CON",
                  "NUL", "PRN"])
    with open(os.path.join(HERE, "command.dict"), "w") as f:
        f.write("# Words of the session target: command names, answers, options.\n")
        for word in sorted(words):
            f.write('"%s"\n' % word)


# --- sense data --------------------------------------------------------------

PRODUCT_COUNT = 13  # fuzz::ProductIds()


def fixed_sense(key, asc, ascq, info=0, valid=True, length=28, vendor=b"", specific=0):
    """Fixed-format sense: response code 70h (80h = information valid)."""
    sense = bytearray(64)
    sense[0] = 0x70 | (0x80 if valid else 0)
    sense[2] = key
    sense[3:7] = struct.pack(">I", info)
    sense[7] = length - 8
    sense[8:12] = struct.pack(">I", specific)
    sense[12] = asc
    sense[13] = ascq
    sense[18:18 + len(vendor)] = vendor
    return bytes(sense[:length])


def sense_seeds():
    cases = {
        "medium-error": fixed_sense(3, 0x11, 0x00, info=1234, vendor=b"\x81\x12\x34\x56\x78\x9a"),
        "recovered": fixed_sense(1, 0x18, 0x01, info=77, specific=300),
        "reset": fixed_sense(6, 0x29, 0x00, valid=False),
        "microcode": fixed_sense(4, 0x3E, 0x00, info=5),
        "illegal": fixed_sense(5, 0x24, 0x00, valid=False, length=18),
        "short-ccs": fixed_sense(2, 0x04, 0x01, length=22),
        "huge-length": fixed_sense(3, 0x11, 0x00, info=0xFFFFFFFF, length=64)[:7] + b"\xff" + bytes(56),
    }
    for name, sense in cases.items():
        for product in range(PRODUCT_COUNT):
            flags = product & 1  # block addressing for every other class
            write("sense", "%s-%02d" % (name, product), bytes([product, flags, 64 - 10]) + sense)
    write("sense", "empty-slot", bytes([5, 2, 54]) + fixed_sense(6, 0x29, 0x00))


# --- SCSIMGR and drive.ini ---------------------------------------------------

def scsimgr_seeds():
    tables = {
        "sim": "0:0=sim:/srv/drives/a 0:1=sim:b",
        "mixed": "0:0=sim:a;1:2=sg:/dev/sg2 0:3=iscsi://127.0.0.1:3260/iqn.2026-01.lab:disk1/1",
        "iscsi-user": "2:5=iscsi://tester@[::1]:3260/iqn.2026-01.lab:disk/16383",
        "none": "none",
        "twice": "0:0=sim:a 0:0=sim:b",
        "bad": "8:0=sim:a",
        # the rest of the table, NUL, the user of the entry with a secret, NUL, after '@'
        "secret": "0:0=sim:a\0bob\0127.0.0.1:3260/iqn.2026-01.lab:d/0",
    }
    for name, text in tables.items():
        write("scsimgr", name, text)


DRIVE_INI = """[drive]
vendor = ZENQUIST
product = ZQ2085S
blocks = 300
block_length = 512
timing = none

[geometry]
cylinders = 2500
heads = 9
rpm = 5400
sector_overhead = 64
spare_sectors = 1
reserved = 0-5
zone = 0-374 84
zone = 375-799 80
zone = 800-1224 76
zone = 1225-1649 72
zone = 1650-2074 68
zone = 2075-2499 64
"""

FAULTS = """
[faults]
hang = 0x28, 0x2A
busy = 0x2F
conflict = 25h
medium_error = 10-15, 200
check = 0x28:3/11/00
slow_ms = 50
spinup_ms = 5000
chaos = 7
"""


def drive_ini_seeds():
    write("drive_ini", "class-d", DRIVE_INI)
    write("drive_ini", "faults", DRIVE_INI + FAULTS)
    # Found by the fuzzer: without spare sectors and with one reserved cylinder,
    # opening the drive took seconds (every homeless block searched the disk).
    no_spares = DRIVE_INI.replace("heads = 9", "heads = 6").replace("spare_sectors = 1", "spare_sectors = 0")
    write("drive_ini", "no-spares", no_spares.replace("reserved = 0-5", "reserved = 5-5"))
    write("drive_ini", "native", "[drive]\nvendor = QZ\nproduct = ZQ1080S\nblocks = 100\nblock_length = 1024\n")
    write("drive_ini", "unknown", "; plain\n[drive]\nvendor = ACME\nproduct = DISK9000\nblocks = 0x40\n"
          "block_length = 4096\ntiming = mechanical\n[faults]\nchaos = 18446744073709551615\n")


# --- answers of a scripted drive (tests/fuzz/scripted_drive.h) ----------------

def good(data=None):
    """A GOOD answer; with data for a request that reads."""
    if data is None:
        return b"\x00"
    return b"\x00" + struct.pack(">H", len(data)) + data


def check(sense):
    return b"\x04" + bytes([len(sense)]) + sense


def standard_inquiry(vendor, product, revision):
    data = bytearray(36)
    data[0] = 0x00           # direct access
    data[2] = 0x02           # SCSI-2
    data[3] = 0x02           # response data format
    data[4] = 31             # additional length
    data[7] = 0x32           # wide 16, synchronous, linked... feature bits
    data[8:16] = vendor.ljust(8).encode()
    data[16:32] = product.ljust(16).encode()
    data[32:36] = revision.ljust(4).encode()
    return bytes(data)


def serial_page(serial):
    return bytes([0x00, 0x80, 0x00, len(serial)]) + serial.encode()


def manufacturing_page():
    page = bytearray(64)
    page[1] = 0xE0
    page[3] = 60
    page[4:18] = b"PCA 1234567890"
    page[18:28] = b"H731257884"
    page[28:36] = b"00011000"
    return bytes(page)


def mode_data(cylinders, heads, sectors, bytes_per_sector, blocks, block_length):
    """MODE SENSE(6) data: header, one block descriptor, pages 03h and 04h."""
    # density code, number of blocks (3 bytes), reserved, block length (3 bytes)
    descriptor = b"\x00" + struct.pack(">I", blocks)[1:] + b"\x00" + struct.pack(">I", block_length)[1:]
    format_page = bytearray(24)
    format_page[0] = 0x03
    format_page[1] = 22
    format_page[2:4] = struct.pack(">H", heads)        # tracks per zone
    format_page[4:6] = struct.pack(">H", 1)            # alternate sectors per zone
    format_page[8:10] = struct.pack(">H", 2 * heads)   # alternate tracks per unit
    format_page[10:12] = struct.pack(">H", sectors)
    format_page[12:14] = struct.pack(">H", bytes_per_sector)
    format_page[14:16] = struct.pack(">H", 1)          # interleave
    geometry_page = bytearray(24)
    geometry_page[0] = 0x04
    geometry_page[1] = 22
    geometry_page[2:5] = struct.pack(">I", cylinders)[1:]
    geometry_page[5] = heads
    geometry_page[20:22] = struct.pack(">H", 5400)
    body = bytes(descriptor) + bytes(format_page) + bytes(geometry_page)
    header = bytes([3 + len(body), 0x00, 0x00, len(descriptor)])
    return header + body


def capacity(max_block, block_length):
    return struct.pack(">II", max_block, block_length)


def identification(product, cylinders, heads, sectors):
    return (good() + good()
            + good(standard_inquiry("ZENQUIST", product, "D412"))
            + good(serial_page("2085L67435"))
            + good(manufacturing_page())
            + good(mode_data(cylinders, heads, sectors, 512, 300, 512))
            + good(capacity(299, 512)))


def translation(cylinder, head, sector):
    """SEND DIAGNOSTIC (data out), then RECEIVE DIAGNOSTIC RESULTS: page 40h."""
    page = bytearray(14)
    page[0] = 0x40
    page[3] = 10
    page[4] = 0x00
    page[5] = 0x06
    page[6:9] = struct.pack(">I", cylinder)[1:]
    page[9] = head
    page[10:14] = struct.pack(">I", sector)
    return good() + good(bytes(page))


def identify_seeds():
    write("identify", "class-d", identification("ZQ2085S", 2500, 9, 84) + translation(33, 2, 17))
    write("identify", "class-a", identification("ZQ1080S", 1632, 15, 54))
    write("identify", "unknown", identification("DISK9000", 1024, 8, 63))
    write("identify", "tp-variant", identification("ZQ3285T", 3400, 9, 96) + translation(0, 0, 0))
    write("identify", "no-geometry", good() + good() + good(standard_inquiry("QZ", "ZQ2185S", "1"))
          + check(fixed_sense(5, 0x24, 0x00)) + good(b"") + good(bytes([3, 0, 0, 0])) + good(capacity(0, 0)))
    write("identify", "not-ready", good() + check(fixed_sense(2, 0x04, 0x02)))
    write("identify", "hang", good() + good() + b"\x07")
    write("identify", "busy", b"\x05\x06\x18\x01")


def inquiry_seeds():
    answers = {
        "standard": (1, good(standard_inquiry("ZENQUIST", "ZQ2085S", "D412"))),
        "pages": (2, good(bytes([0, 0, 0, 3, 0x00, 0x80, 0xE0]))),
        "serial": (3, good(serial_page("2085L67435"))),
        "bad-serial": (3, good(serial_page("12345"))),
        "manufacturing": (4, good(manufacturing_page())),
        "adapter": (5, b""),
        "all": (6, good(standard_inquiry("ZENQUIST", "ZQ2085S", "D412")) + good(bytes([0, 0, 0, 2, 0x80, 0xE0]))
                + good(serial_page("2085L67435")) + good(manufacturing_page())),
        "failed": (1, check(fixed_sense(5, 0x24, 0x00))),
        "long-list": (2, good(bytes([0, 0, 0, 255]) + bytes(range(251)))),
        "designators": (10, good(bytes([0, 0x83, 0, 24, 1, 3, 0, 8]) + bytes(range(8))
                                 + bytes([2, 1, 0, 8]) + b"ZENQUIST")),
        "designator-too-long": (10, good(bytes([0, 0x83, 0, 8, 1, 3, 0, 200]) + bytes(4))),
        "block-limits": (11, good(bytes([0, 0xB0, 0, 0x3C]) + bytes(range(60)))),
        "characteristics": (12, good(bytes([0, 0xB1, 0, 0x3C, 0x1C, 0x20, 0, 2]) + bytes(56))),
        "provisioning": (13, good(bytes([0, 0xB2, 0, 4, 0, 0xE0, 2, 0]))),
        "vendor-page": (14, good(bytes([0, 0xC0, 0xFF, 0xFF]) + bytes(range(40)))),
    }
    for name, (option, script) in answers.items():
        write("inquiry", name, bytes([option]) + script)


# --- buffer files ------------------------------------------------------------

def buffer_file_seeds():
    write("buffer_file", "decimal", bytes([16]) + b"0\n1\n127\n255\n256\n")
    write("buffer_file", "forms", bytes([4]) + b"$FF\r\n!7FFFFFFF\r\n-1 and more\r\n  12\r\n")
    write("buffer_file", "not-number", bytes([8]) + b"1\n2\nthree\n")
    write("buffer_file", "ctrl-z", bytes([255]) + b"1\n2\x1a3\n")
    write("buffer_file", "empty", bytes([1]))


# --- mode pages, defects, logs through the scripted drive --------------------

MODE_PAGES = [63, 0, 1, 2, 3, 4, 8, 9, 10, 0x21, 0x22, 0x23, 0x25, 0x3E]  # fuzz_mode_sense.cpp


def page(code, body):
    return bytes([code, len(body)]) + bytes(body)


def error_recovery_page():
    return page(0x01, [0xC0, 8, 0, 0, 0, 0, 0, 8, 0, 0xFF, 0xFF])


def zone(first, last, sectors, records):
    """A zone descriptor of page 21h: byte 1 its length after byte 1, bytes
    22-23 the records that follow it, each a length byte and that many bytes."""
    body = bytearray(24)
    body[1] = 22
    body[2:5] = struct.pack(">I", first)[1:]
    body[5:8] = struct.pack(">I", last)[1:]
    body[8:10] = struct.pack(">H", sectors)
    body[22:24] = struct.pack(">H", len(records))
    for record in records:
        body += bytes([len(record)]) + record
    return bytes(body)


def manufacturing_page_21(zones):
    """Page 21h: byte 3 the fixed part's length after it, byte 5 the zone count."""
    fixed = bytearray(8)
    fixed[0] = 0x21
    fixed[3] = 4
    fixed[5] = len(zones)
    body = bytes(fixed) + b"".join(zones)
    fixed[1] = min(len(body) - 2, 255)
    return bytes(fixed) + b"".join(zones)


def mode_sense_seeds():
    descriptor = b"\x00" + struct.pack(">I", 300)[1:] + b"\x00" + struct.pack(">I", 512)[1:]
    pages6 = error_recovery_page() + mode_data(2500, 9, 84, 512, 300, 512)[12:]
    data6 = bytes([3 + len(descriptor) + len(pages6), 0, 0, len(descriptor)]) + descriptor + pages6
    for name, index in (("all", 0), ("descriptor", 1), ("recovery", 2), ("format", 4), ("vendor", 12)):
        for control in (0, 1):
            write("mode_sense", "%s-%d" % (name, control), bytes([control << 6 | index, 5]) + good(data6))
    zones = [zone(0, 374, 84, [b"\x01\x02"]), zone(375, 799, 80, []), zone(800, 2499, 64, [b"", b"abc"])]
    page21 = manufacturing_page_21(zones)
    data10 = struct.pack(">H", 6 + 8 + len(page21)) + bytes([0, 0, 0, 0, 0, 8]) + descriptor + page21
    write("mode_sense", "manufacturing", bytes([MODE_PAGES.index(0x21), 5]) + good(data10))
    write("mode_sense", "no-descriptor", bytes([MODE_PAGES.index(0x21), 0]) + good(struct.pack(">H", 6) + bytes(6) + page21))
    write("mode_sense", "failed", bytes([0, 3]) + check(fixed_sense(5, 0x24, 0x00)))
    write("zones", "three-zones", page21)
    write("zones", "many-records", manufacturing_page_21([zone(0, 9, 10, [bytes([i]) * i for i in range(40)])]))
    write("zones", "zone-count-only", bytes([0x21, 4, 0, 1, 0, 255]))


def defect_list(primary, defects):
    """READ DEFECT DATA in physical sector format: header, 8 bytes a defect."""
    flags = (0x10 if primary else 0x08) | 0x05
    body = b"".join(struct.pack(">I", c)[1:] + bytes([h]) + struct.pack(">I", s) for c, h, s in defects)
    return bytes([0, flags]) + struct.pack(">H", len(body)) + body


DEFECT_OPTIONS = ["", " /P", " /G", " /B", " /S", " /P /G", " 0 /B", " /X"]  # fuzz_defects.cpp


def defects_seeds():
    plist = defect_list(True, [(6, 0, 17), (100, 3, 0xFFFFFFFF), (2493, 8, 82)])
    glist = defect_list(False, [(40, 1, 5)])
    for product in (0, 1, 5):
        write("defects", "primary-%d" % product, bytes([1, product]) + good(plist[:4]) + good(plist))
        write("defects", "both-%d" % product, bytes([3, product]) + good(plist[:4]) + good(plist)
              + good(glist[:4]) + good(glist))
    write("defects", "save", bytes([4, 5]) + good(plist[:4]) + good(plist) + good(glist[:4]) + good(glist))
    write("defects", "empty", bytes([2, 1]) + good(defect_list(False, [])) * 2)
    write("defects", "vector-mode", bytes([0x81, 0]) + good(plist[:4]) + good(plist))
    write("defects", "lying-length", bytes([1, 5]) + good(bytes([0, 0x15, 0xFF, 0xF8])) + good(plist))


def log_entry(kind, data):
    return bytes([kind, len(data)]) + data


def access_log():
    volume = log_entry(1, bytes([0xFF]) + struct.pack(">I", 1000)[2:] + struct.pack(">HI", 0, 4096)
                       + struct.pack(">HH", 3, 1))
    data_error = log_entry(2, struct.pack(">I", 1234) + bytes([0x81, 0x05, 0x12, 0x00, 0x01, 2, 0]))
    hardware = log_entry(3, struct.pack(">I", 0xFFFFFFFF) + bytes([0x44, 0x21, 7, 1, 2, 3, 4]))
    body = volume + data_error + hardware
    return bytes([0, 0]) + struct.pack(">H", len(body)) + body


LOG_OPTIONS = ["", " /P", " /V", " /P /V", " /D", " /D /V", " 0", " /X"]  # fuzz_logs.cpp


def logs_seeds():
    log = access_log()
    for index, name in enumerate(["plain", "physical", "explained", "both", "buffer", "buffer-explained"]):
        for product in (0, 5, 12):
            script = log if name.startswith("buffer") else good(log)
            write("logs", "%s-%d" % (name, product), bytes([index, product]) + script)
    write("logs", "truncated-entry", bytes([0, 5]) + good(log[:-3]))
    write("logs", "huge-length", bytes([0, 5]) + good(bytes([0, 0, 0xFF, 0xFF]) + log[4:]))


# --- raw sectors, firmware files, defect list files --------------------------

def read_full(fields, image):
    """READ FULL: a length word, descriptors (type << 13 | length), 0000h, image."""
    descriptors = b"".join(struct.pack(">H", kind << 13 | length) for kind, length in fields) + b"\x00\x00"
    body = descriptors + image
    return struct.pack(">H", len(body)) + body


def raw_sector_seeds():
    image = bytes(range(256)) * 3
    fields = [(1, 6), (2, 512), (3, 2), (4, 16), (5, 6)]
    response = read_full(fields, image[:542])
    write("raw_sector", "full", struct.pack(">H", len(response)) + response)
    write("raw_sector", "short-response", struct.pack(">H", 20) + response)
    write("raw_sector", "no-terminator", struct.pack(">H", 12) + struct.pack(">H", 10) + b"\x20\x06" * 5)
    # Found by the fuzzer: an empty buffer had memmove handed a null pointer.
    write("raw_sector", "empty-buffer", struct.pack(">H", 16))
    write("raw_sector", "lying-length", struct.pack(">H", 65535) + b"\xff\xff" + read_full(fields, b"")[2:])


def data_record(start, payload):
    end = start + len(payload) - 1
    return b"\x00" + struct.pack(">HH", start, end) + payload + struct.pack(">H", sum(payload) & 0xFFFF)


def firmware_seeds():
    records = b"\x02\x09\x05\x01" + b"\x01\x00" + data_record(0x100, bytes(range(64))) + b"\x01\x01"
    write("firmware", "whole-file", b"\x01" + records + b"\xff\x00")
    write("firmware", "chunk-ends", b"\x00" + records + data_record(0x200, bytes(32))[:10])
    write("firmware", "corrupt", b"\x01" + records + b"\x07\x00")
    write("firmware", "short-record", b"\x01\x00\x00\x10\x00\x08")
    write("firmware", "huge-record", b"\x00\x00\x00\x00\xff\xff" + bytes(16))


def defect_file_seeds():
    write("defect_file", "three", "6\r\n0\r\n17\r\n100\r\n3\r\n-1\r\n2493\r\n8\r\n82\r\n")
    write("defect_file", "trailing-blank", "6\n0\n17\n\n\n")
    write("defect_file", "missing-line", "6\n0\n")
    write("defect_file", "forms", "$10\n!1\n0B11\n-2\n0\n0\n")
    write("defect_file", "empty", "")


def main():
    command_seeds()
    command_dictionary()
    sense_seeds()
    scsimgr_seeds()
    drive_ini_seeds()
    identify_seeds()
    inquiry_seeds()
    buffer_file_seeds()
    mode_sense_seeds()
    defects_seeds()
    logs_seeds()
    raw_sector_seeds()
    firmware_seeds()
    defect_file_seeds()


if __name__ == "__main__":
    main()
