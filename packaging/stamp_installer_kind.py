#!/usr/bin/env python3
"""Stamps the installer kind into a packaged copy of the program.

The program carries one 27-character marker, "__ULMOK_INSTALLER_KIND__"
followed by three capital letters (built as "UNK"); the program reports the
installer it came from by those last three letters. This overwrites them in
place, in the file given, and refuses a file that holds no such marker or
more than one.

    stamp_installer_kind.py FILE KIND     (KIND: DEB, RPM, APP, MSI or NSS)
"""

import re
import sys

MARKER = re.compile(rb"__ULMOK_INSTALLER_KIND__[A-Z]{3}(?=\0)")
KINDS = {"DEB", "RPM", "APP", "MSI", "NSS"}


def main(argv):
    if len(argv) != 3 or argv[2] not in KINDS:
        sys.stderr.write(__doc__)
        return 2
    path, kind = argv[1], argv[2].encode()
    with open(path, "rb") as f:
        data = f.read()
    found = [m.start() for m in MARKER.finditer(data)]
    if len(found) != 1:
        sys.stderr.write(f"stamp_installer_kind: {path} holds {len(found)} installer-kind markers, not one\n")
        return 1
    end = found[0] + 27
    with open(path, "r+b") as f:
        f.seek(end - 3)
        f.write(kind)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
