#!/usr/bin/env python3
"""Checks that every #include under src/, simdrive/ and protocol/ follows the tiers.

Usage: check_layers.py REPO TIER=ITEM,ITEM ... (lowest tier first)

An ITEM is a folder under src/ or a file path relative to src/; the build passes
the tiers of its libraries (CMakeLists.txt, drvbench_tier), so the two cannot
drift apart. Around them stand fixed tiers:

  protocol/   what the console and the simulated drive both speak: includes
              nothing of the repository but itself; anyone may include it;
  simdrive/   the simulated drive: its own files, protocol/ and the owners of
              descriptors (platform/descriptor.h) only, and only scsimgr/sim
              includes it (as "simdrive/...");
  state       bench.h and the state records it is made of (*_state.h and the
              values they hold, console/json_object.h): header-only, just above
              the SCSI manager, since every handler takes Bench by reference;
  main.cpp    the program, above every tier.

A file may include its own tier and those below. The folders of the console,
each within the tier of its files, must not include one another in a cycle.
Exit status 0 when all holds, 1 with one line per fault otherwise.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
STATE_FILES = {"bench.h", "console/json_object.h"}


def sources(root):
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(folder, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


class Tiers:
    def __init__(self, tier_lines):
        self.rank = {"protocol": 0}
        self.items = []  # (item, tier name)
        rank = 2  # 1 is the simulated drive, beside the platform
        for tier_line in tier_lines:  # "tier=item,item"
            name, _, items = tier_line.partition("=")
            self.rank[name] = rank
            rank += 1
            if name == "scsimgr":
                self.rank["state"] = rank
                rank += 1
            self.items += [(item, name) for item in items.split(",") if item]
        self.rank["simdrive"] = 1
        self.rank["program"] = rank

    def of_src(self, rel):
        """Tier and folder unit of a file given relative to src/."""
        folder = rel.split("/")[0] if "/" in rel else "."
        if rel in STATE_FILES or rel.endswith("_state.h"):
            return "state", "state:" + folder
        if rel == "main.cpp":
            return "program", "program"
        best = None
        for item, name in self.items:
            if rel == item or rel.startswith(item + "/"):
                if best is None or len(item) > len(best[0]):
                    best = (item, name)
        if best is None:
            return None, folder
        return best[1], best[1] + ":" + folder


def check(repo, tiers):
    faults, edges = [], {}
    src = os.path.join(repo, "src")
    for path in sources(src):
        rel = os.path.relpath(path, src)
        tier, unit = tiers.of_src(rel)
        if tier is None:
            faults.append(f"src/{rel}: in no tier")
            continue
        for inc in includes(path):
            first = inc.split("/")[0]
            if "/" not in inc and not os.path.exists(os.path.join(src, inc)):
                continue  # a file beside it in its folder
            if first == "protocol":
                continue
            if first == "simdrive":
                if not rel.startswith("scsimgr/sim/"):
                    faults.append(f"src/{rel}: includes {inc}: only scsimgr/sim reaches the simulated drive")
                continue
            to_tier, to_unit = tiers.of_src(inc)
            if to_tier is None:
                faults.append(f"src/{rel}: includes {inc}, which is in no tier")
                continue
            if tiers.rank[to_tier] > tiers.rank[tier]:
                faults.append(f"src/{rel} ({tier}): includes {inc} of the higher tier {to_tier}")
            elif to_unit != unit:
                edges.setdefault(unit, {}).setdefault(to_unit, f"src/{rel} -> {inc}")
    for top, allowed in (("simdrive", ("protocol/", "platform/descriptor.h")), ("protocol", ("protocol/",))):
        for path in sources(os.path.join(repo, top)):
            here = os.path.dirname(path)
            for inc in includes(path):
                if inc.startswith(allowed) or os.path.exists(os.path.join(here, inc)):
                    continue
                if top == "simdrive" and inc.startswith("simdrive/"):
                    continue  # its public headers
                if top == "simdrive" and os.path.exists(os.path.join(repo, "simdrive", "src", inc)):
                    continue
                faults.append(f"{os.path.relpath(path, repo)}: includes {inc}, outside {top}/ and protocol/")
    faults += cycles(edges)
    return faults


def cycles(edges):
    """One fault per cycle found between folder units (depth-first search)."""
    faults, done, path = [], set(), []

    def visit(unit):
        if unit in path:
            ring = path[path.index(unit):] + [unit]
            steps = "; ".join(edges[a][b] for a, b in zip(ring, ring[1:]))
            faults.append("cycle between folders " + " -> ".join(ring) + ": " + steps)
            return
        if unit in done:
            return
        path.append(unit)
        for to in sorted(edges.get(unit, {})):
            visit(to)
        path.pop()
        done.add(unit)

    for unit in sorted(edges):
        visit(unit)
    return faults


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    faults = check(argv[1], Tiers(argv[2:]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
