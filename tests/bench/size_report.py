#!/usr/bin/env python3
"""Sizes of the built programs and what takes their room.

For each program: its size as built, its size stripped (a copy stripped with
the platform's strip tool), and the largest contributors: the input files
(objects and archive members) by the bytes they place in loaded sections,
read from the link map the build writes next to the program, and, where the
program still has a symbol table, the largest symbols.

  tests/bench/size_report.py build/linux/native/app/ulmok-os \\
                             build/windows/native/app/ulmok-os.exe [--top N]
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# Output sections that hold nothing of the program's own when loaded.
UNLOADED = re.compile(r"^\.(debug|comment|note\.GNU-stack|gnu_debuglink|stab)|^/DISCARD/")
# Sections the linker makes itself; the map charges them to the first input
# file, so they are reported under their own name instead.
LINKER_MADE = {".interp", ".gnu.hash", ".hash", ".dynsym", ".dynstr", ".gnu.version", ".gnu.version_r",
               ".rela.dyn", ".rela.plt", ".dynamic", ".eh_frame_hdr", ".plt", ".plt.got", ".got",
               ".got.plt", ".idata", ".reloc", ".edata"}
INPUT_LINE = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")


def is_pe(path):
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def tool(pe, name):
    found = shutil.which(("x86_64-w64-mingw32-" if pe else "") + name)
    if found is None:
        sys.exit(f"size_report: {name} for {'PE' if pe else 'ELF'} files not found")
    return found


def stripped_size(program, pe):
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "stripped")
        subprocess.run([tool(pe, "strip"), "-o", copy, program], check=True)
        return os.path.getsize(copy)


def short_name(input_file):
    """libfoo.a(member.o) or the object's own name, without folders."""
    archive = re.match(r"^(.*?)\((.*)\)$", input_file)
    if archive:
        return f"{os.path.basename(archive.group(1))}({archive.group(2)})"
    return os.path.basename(input_file)


def contributors(map_path):
    """Bytes per input file in loaded output sections, from a GNU ld map."""
    text = Path(map_path).read_text(errors="replace")
    start = text.find("Linker script and memory map")
    if start < 0:
        sys.exit(f"size_report: {map_path} is not a GNU ld link map")
    sizes = collections.Counter()
    output = None
    pending = None
    for line in text[start:].splitlines():
        if line and not line[0].isspace():
            output = line.split()[0]
            pending = None
            continue
        if output is None or UNLOADED.search(output):
            continue
        words = line.split()
        if len(words) == 1 and line.startswith(" ") and words[0].startswith("."):
            pending = words[0]  # a long input section name; its figures follow
            continue
        match = INPUT_LINE.match(line)
        if not match:
            pending = None
            continue
        section = match.group(1) or pending
        pending = None
        if section is None or section.startswith("*"):
            continue
        size = int(match.group(3), 16)
        if size == 0:
            continue
        if output in LINKER_MADE or section in LINKER_MADE:
            sizes[f"(made by the linker: {output})"] += size
        else:
            sizes[short_name(match.group(4).strip())] += size
    return sizes


def symbols(program, pe):
    listing = subprocess.run([tool(pe, "nm"), "--size-sort", "-S", "-C", program], capture_output=True,
                             text=True)
    found = collections.Counter()
    for line in listing.stdout.splitlines():
        parts = line.split(None, 3)
        # Section symbols (".text", ".rdata$...") and debug entries are no symbols of the program.
        if len(parts) == 4 and parts[2].lower() != "n" and not parts[3].startswith("."):
            found[parts[3]] = max(found[parts[3]], int(parts[1], 16))
    return found


def report(program, top):
    """Prints the figures of one program."""
    pe = is_pe(program)
    size = os.path.getsize(program)
    stripped = stripped_size(program, pe)
    print(f"{program}")
    print(f"  as built {size:,} bytes, stripped {stripped:,} bytes")
    map_path = Path(program).with_suffix(".map")
    if not map_path.exists():
        sys.exit(f"size_report: no link map at {map_path}; it is written by optimised builds")
    by_file = contributors(map_path)
    total = sum(by_file.values())
    if total == 0:
        sys.exit(f"size_report: nothing read from {map_path}")
    print(f"  {top} largest input files of {total:,} loaded bytes ({map_path.name}):")
    for name, bytes_ in by_file.most_common(top):
        print(f"    {bytes_:9,}  {name}")
    by_symbol = symbols(program, pe)
    if by_symbol:
        print(f"  {top} largest symbols:")
        for name, bytes_ in by_symbol.most_common(top):
            print(f"    {bytes_:9,}  {name[:160]}")
    else:
        print("  no symbol table (stripped when linked)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--top", type=int, default=10)
    args = parser.parse_args()
    for program in args.programs:
        if not os.path.isfile(program):
            sys.exit(f"size_report: {program} not found")
    for program in args.programs:
        report(program, args.top)


if __name__ == "__main__":
    main()
