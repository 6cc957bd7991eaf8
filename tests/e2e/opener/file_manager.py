"""A file manager for the tests: owns org.freedesktop.FileManager1 on the session bus
named by DBUS_SESSION_BUS_ADDRESS and appends each ShowItems call to a file, one JSON
line per call. Prints "ready" once the name is owned.

    /usr/bin/python3 file_manager.py RECORD_FILE
"""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"


class FileManager(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, PATH)
        self.record = record

    def _write(self, method, uris, startup_id):
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(json.dumps({"method": method, "uris": [str(u) for u in uris],
                                  "startupId": str(startup_id)}) + "\n")

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        self._write("ShowItems", uris, startup_id)

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup_id):
        self._write("ShowFolders", uris, startup_id)

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowItemProperties(self, uris, startup_id):
        self._write("ShowItemProperties", uris, startup_id)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    manager = FileManager(bus, sys.argv[1])
    print("ready", flush=True)
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del manager, name


if __name__ == "__main__":
    main()
