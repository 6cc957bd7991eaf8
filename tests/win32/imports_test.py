#!/usr/bin/env python3
"""The program's import table holds no function newer than the oldest
Windows it runs on (Windows 10 version 1507): such functions are looked up
at run time (native/shell/win32/newer_windows.hpp), or the loader would
refuse to start the program on an older Windows 10. Also checks that the
embedded manifest declares that Windows.

Usage: imports_test.py OBJDUMP ULMOK_OS_EXE
"""
import subprocess
import sys

# Functions the system libraries gained after Windows 10 version 1507, among
# those a windowing program like this one reaches for.
NEWER_THAN_FLOOR = {
    "kernel32.dll": {
        "SetThreadDescription", "GetThreadDescription",  # 1607
        "VirtualAlloc2", "MapViewOfFile3",  # 1803
        "CreatePseudoConsole", "ResizePseudoConsole", "ClosePseudoConsole",  # 1809
    },
    "user32.dll": {
        # 1607
        "GetDpiForWindow", "GetDpiForSystem", "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi",
        "SystemParametersInfoForDpi", "EnableNonClientDpiScaling", "SetThreadDpiAwarenessContext",
        "GetThreadDpiAwarenessContext", "GetWindowDpiAwarenessContext", "GetAwarenessFromDpiAwarenessContext",
        "AreDpiAwarenessContextsEqual", "IsValidDpiAwarenessContext",
        # 1703
        "SetProcessDpiAwarenessContext", "SetDialogDpiChangeBehavior", "GetDialogDpiChangeBehavior",
        "SetDialogControlDpiChangeBehavior", "GetDialogControlDpiChangeBehavior",
        # 1803
        "GetDpiFromDpiAwarenessContext", "SetThreadDpiHostingBehavior", "GetThreadDpiHostingBehavior",
        "GetWindowDpiHostingBehavior", "GetSystemDpiForProcess",
        # 1809
        "GetDpiAwarenessContextForProcess",
    },
}

# The manifest's identifier of Windows 10 (and 11).
WINDOWS_10 = b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def imports(objdump, exe):
    """{library (lower case): {function names}} from the PE import table."""
    text = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    table = {}
    current = None
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("DLL Name:"):
            current = table.setdefault(stripped.split(":", 1)[1].strip().lower(), set())
        elif current is not None:
            # "<vma> <hint> <name>" rows until the next blank line.
            parts = stripped.split()
            if len(parts) == 3 and all(c in "0123456789abcdef" for c in parts[0].lower()):
                current.add(parts[2])
            elif stripped == "" or not stripped.startswith("vma:"):
                current = None
    return table


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    objdump, exe = sys.argv[1:]
    table = imports(objdump, exe)
    failures = []
    # The table must have been read: a program that imports nothing from
    # user32 is not this one.
    if "CreateWindowExW" not in table.get("user32.dll", set()):
        failures.append("the import table was not read (no user32 CreateWindowExW)")
    for library, newer in NEWER_THAN_FLOOR.items():
        for name in sorted(table.get(library, set()) & newer):
            failures.append(f"{library} {name} is newer than Windows 10 version 1507: look it up at run time")
    with open(exe, "rb") as program:
        if WINDOWS_10 not in program.read():
            failures.append("the embedded manifest does not declare Windows 10 as supported")
    count = sum(len(names) for names in table.values())
    print(f"imports: {count} functions from {len(table)} libraries")
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
