#!/usr/bin/env python3
"""Checks files of drvbench's results log (DRVBENCH_LOG): every line a JSON object
of one of the record kinds, with the fields and types the README describes and no
others, or a line of blanks (which carries nothing), in plain ASCII, the file made
of whole lines, a start-up record first, and no record that straddles a boundary
of the file's 4 KiB pages (where a kill could cut it) unless it is longer than a
page and begins on one.

    check_results_log.py FILE...
    check_results_log.py --examples TEXT-FILE   the example records of a document:
                                                its indented lines that begin {"record":

Prints one line per fault found ("FILE:LINE: what") and exits 1 when there is any.
"""
import json
import re
import sys

TIME = re.compile(r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2}\Z")
HEX_BYTES = re.compile(r"([0-9A-F]{2}( [0-9A-F]{2})*)?\Z")
PAGE = 4096
OUTCOMES = {"ok", "failed", "timed_out", "abandoned", "bad_parameter"}
# What the commands that measure something add, and the type of each.
MEASURED = {
    "last_block": int, "block_length": int, "capacity_bytes": int,
    "blocks": int, "commands": int, "mb_per_s": (int, float),
    "blocks_copied": int,
    "attempts": int, "ready_seconds": (int, float),
    "seconds": (int, float),
}


class Fault(Exception):
    pass


def is_type(value, kind):
    # bool is an int to Python, never to a reader of the log.
    if isinstance(value, bool):
        return kind is bool
    return isinstance(value, kind)


def fields(record, where, required, optional=None):
    """The record has the required fields and perhaps the optional ones, nothing else."""
    if not isinstance(record, dict):
        raise Fault(f"{where} is not an object")
    optional = optional or {}
    for name, kind in required.items():
        if name not in record:
            raise Fault(f"{where} lacks \"{name}\"")
    for name, value in record.items():
        kind = required.get(name, optional.get(name))
        if kind is None:
            raise Fault(f"{where} has the unknown field \"{name}\"")
        if not is_type(value, kind):
            raise Fault(f"{where}: \"{name}\" is {value!r}, not of type {kind}")


def byte_range(record, where, *names, top=255):
    for name in names:
        if name in record and not 0 <= record[name] <= top:
            raise Fault(f"{where}: \"{name}\" = {record[name]} is outside 0..{top}")


def check_drive(drive):
    fields(drive, "a drive", {"adapter": int, "target": int, "identified": bool},
           {"vendor": str, "product": str, "revision": str, "serial": str,
            "last_block": int, "block_length": int, "capacity_bytes": int})
    capacity = [n for n in ("last_block", "block_length", "capacity_bytes") if n in drive]
    if drive["identified"]:
        for name in ("vendor", "product", "revision", "serial"):
            if name not in drive:
                raise Fault(f"an identified drive lacks \"{name}\"")
    elif len(drive) != 3:
        raise Fault("a drive that was not identified has identification fields")
    if capacity and len(capacity) != 3:
        raise Fault("a drive has some of last_block, block_length and capacity_bytes, not all")
    if capacity and drive["capacity_bytes"] != (drive["last_block"] + 1) * drive["block_length"]:
        raise Fault("a drive's capacity_bytes is not (last_block + 1) x block_length")


def check_startup(record):
    fields(record, "the start-up record",
           {"record": str, "time": str, "program": str, "revision": str, "outcome": str,
            "adapter": int, "target": int, "drives": list})
    if record["program"] != "drvbench":
        raise Fault(f"program is {record['program']!r}")
    if record["outcome"] not in ("ok", "failed"):
        raise Fault(f"the start-up outcome is {record['outcome']!r}")
    for drive in record["drives"]:
        check_drive(drive)


def check_status(status, outcome):
    if outcome == "timed_out":
        fields(status, "the status of a time-out", {"timeout_seconds": int})
        return
    fields(status, "the status", {"request_status": int, "adapter_status": int},
           {"scsi_status": int, "sense": str, "sense_key": int, "sense_key_text": str, "asc": int,
            "ascq": int, "sense_code_text": str, "block": int, "byte_offset": int, "device_errors": dict})
    byte_range(status, "the status", "request_status", "adapter_status", "scsi_status", "asc", "ascq")
    byte_range(status, "the status", "sense_key", top=15)
    sense = ("sense", "sense_key", "sense_key_text", "asc", "ascq", "sense_code_text")
    present = [name for name in sense if name in status]
    if present and len(present) != len(sense):
        raise Fault("the status has some of the sense fields, not all")
    if not present and any(n in status for n in ("block", "byte_offset", "device_errors")):
        raise Fault("the status has sense details without sense data")
    if present and not HEX_BYTES.match(status["sense"]):
        raise Fault(f"the sense bytes {status['sense']!r} are not hexadecimal bytes")
    if "device_errors" in status:
        errors = status["device_errors"]
        fields(errors, "the device errors", {"f0": int, "f1": int, "f2": int, "f3": int, "texts": list})
        byte_range(errors, "the device errors", "f0", "f1", "f2", "f3")
        if not all(isinstance(t, str) and t for t in errors["texts"]):
            raise Fault("a device error text is not a text")


def check_command(record):
    fields(record, "a command record",
           {"record": str, "time": str, "adapter": int, "target": int, "line": str, "answers": list,
            "outcome": str, "duration_ms": int},
           {"command": str, "status": dict, "measured": dict})
    if record["outcome"] not in OUTCOMES:
        raise Fault(f"the outcome is {record['outcome']!r}")
    if record["duration_ms"] < 0:
        raise Fault("the duration is negative")
    if not all(isinstance(a, str) for a in record["answers"]):
        raise Fault("an answer is not a text")
    failed = record["outcome"] in ("failed", "timed_out")
    if failed and "status" not in record:
        raise Fault(f"a command that ended {record['outcome']} has no status")
    if "status" in record:
        check_status(record["status"], record["outcome"])
    if "measured" in record:
        fields(record["measured"], "the measurements", {}, MEASURED)


def no_constants(name):
    raise Fault(f"{name} is not a JSON number")


def check_line(text, first):
    if not text.isascii():
        raise Fault("the line is not plain ASCII")
    try:
        record = json.loads(text, parse_constant=no_constants)
    except json.JSONDecodeError as e:
        raise Fault(f"not JSON: {e}")
    if not isinstance(record, dict):
        raise Fault("not a JSON object")
    kind = record.get("record")
    if first and kind != "startup":
        raise Fault("the first record is not the start-up record")
    if "time" in record and not (isinstance(record["time"], str) and TIME.match(record["time"])):
        raise Fault(f"the time {record['time']!r} is not ISO 8601 with milliseconds and offset")
    if kind == "startup":
        check_startup(record)
    elif kind == "command":
        check_command(record)
    else:
        raise Fault(f"unknown record kind {kind!r}")


def check_file(path):
    faults = []
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        return [f"{path}: cannot be read: {e.strerror}"]
    if data and not data.endswith(b"\n"):
        faults.append(f"{path}: the last line is not whole")
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    first = True
    start = 0
    for number, raw in enumerate(lines, 1):
        end = start + len(raw) + 1
        line_start, start = start, end
        # A line of blanks keeps a record off a page boundary of the file; with one
        # byte left on the page it is an empty line.
        if raw.strip(b" ") == b"":
            continue
        try:
            check_line(raw.decode("latin-1"), first)
            straddles = line_start // PAGE != (end - 1) // PAGE
            if straddles and (end - line_start <= PAGE or line_start % PAGE != 0):
                raise Fault(f"the record at byte {line_start} straddles the page boundary at byte "
                            f"{(line_start // PAGE + 1) * PAGE}")
        except Fault as fault:
            faults.append(f"{path}:{number}: {fault}")
        first = False
    return faults


def check_examples(path):
    with open(path, encoding="utf-8") as f:
        examples = [line.strip() for line in f if line.startswith("    {\"record\":")]
    if not examples:
        return [f"{path}: no example records"]
    faults = []
    for number, text in enumerate(examples, 1):
        try:
            check_line(text, number == 1)
        except Fault as fault:
            faults.append(f"{path}: example {number}: {fault}")
    return faults


def main(args):
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if args[0] == "--examples":
        faults = [fault for path in args[1:] for fault in check_examples(path)]
    else:
        faults = [fault for path in args for fault in check_file(path)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
