#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The window as assistive technology reads it: a real X server (Xvfb), a session bus and the
accessibility bus (AT-SPI), the tool on a simulated product, and its accessibility tree read
over D-Bus as a screen reader reads it. Run inside a session bus of its own:

    dbus-run-session -- /usr/bin/python3 atspi_tree_test.py /path/to/quill-pcisp
"""
import os
import subprocess
import sys
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

ATSPI = "org.a11y.atspi"
ACCESSIBLE = ATSPI + ".Accessible"
STATE_SHOWING = 25
STATE_VISIBLE = 30
BANNER_WORDS = {"Standby", "Ready", "Updating...", "Update complete!", "FAIL"}

passed = 0
failed = 0


def check(ok, what):
    global passed, failed
    if ok:
        passed += 1
        print("ok:", what)
    else:
        failed += 1
        print("FAILED:", what)


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.01)


def wait_for(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        pump(0.1)
    return None


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


class Node:
    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, name, path
        self.obj = bus.get_object(name, path, introspect=False)

    def prop(self, interface, prop):
        return self.obj.Get(interface, prop, dbus_interface="org.freedesktop.DBus.Properties")

    def label(self):
        return str(self.prop(ACCESSIBLE, "Name"))

    def role(self):
        return str(self.obj.GetRoleName(dbus_interface=ACCESSIBLE))

    def states(self):
        words = self.obj.GetState(dbus_interface=ACCESSIBLE)
        return {i for i in range(64) if (int(words[i // 32]) >> (i % 32)) & 1}

    def interfaces(self):
        return [str(i) for i in self.obj.GetInterfaces(dbus_interface=ACCESSIBLE)]

    def text(self):
        return str(self.obj.GetText(0, -1, dbus_interface=ATSPI + ".Text"))

    def children(self):
        return [Node(self.bus, str(n), p) for n, p in
                self.obj.GetChildren(dbus_interface=ACCESSIBLE)]

    def walk(self):
        yield self
        for child in self.children():
            yield from child.walk()


def main(tool):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
        dbus_interface="org.a11y.Bus")
    a11y = dbus.bus.BusConnection(str(address))

    # A screen reader asks for name changes; the toolkit sends only what someone listens to.
    # Each change names the object whose name changed; the reader then reads the new name.
    names = []
    a11y.add_signal_receiver(
        lambda kind, detail1, detail2, value, props, path=None:
            names.append(str(path)) if kind == "accessible-name" else None,
        signal_name="PropertyChange", dbus_interface=ATSPI + ".Event.Object", path_keyword="path")
    registry = a11y.get_object(ATSPI + ".Registry", "/org/a11y/atspi/registry")
    try:
        registry.RegisterEvent("object:property-change:accessible-name", [], "",
                               dbus_interface=ATSPI + ".Registry")
    except dbus.DBusException:
        registry.RegisterEvent("object:property-change:accessible-name",
                               dbus_interface=ATSPI + ".Registry")

    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("WAYLAND_DISPLAY", None)
    app = subprocess.Popen([tool, "--simulate", "application-old", "--tick-ms", "300"], env=env)
    try:
        root = Node(a11y, ATSPI + ".Registry", "/org/a11y/atspi/accessible/root")

        def ours():
            for child in root.children():
                try:
                    pid = a11y.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus") \
                        .GetConnectionUnixProcessID(child.name,
                                                    dbus_interface="org.freedesktop.DBus")
                except dbus.DBusException:
                    continue
                if pid == app.pid and child.children():
                    return child
            return None

        application = wait_for(ours, 30)
        check(application is not None, "the window is on the accessibility bus")
        if application is None:
            return

        def banner():
            for node in application.walk():
                if node.role() == "label" and node.label() in BANNER_WORDS:
                    return node
            return None

        found = wait_for(lambda: (lambda b: b if b and b.label() == "Ready" else None)(banner()),
                         30)
        check(found is not None, "the banner reads Ready once the product is found")
        if found is not None:
            pump(0.5)
            check(str(found.path) in names,
                  "the banner's changes of name were announced (%s in %s)" % (found.path, names))
            check(STATE_SHOWING in found.states(), "the banner is showing")

        nodes = list(application.walk())
        bars = [n for n in nodes if n.role() == "progress bar"]
        check(len(bars) == 1 and bars[0].label() == "Progress",
              "the progress bar is named: %s" % [b.label() for b in bars])

        logs = [n for n in nodes if ATSPI + ".Text" in n.interfaces() and
                n.role() in ("text", "entry", "paragraph")]
        texts = [n.text() for n in logs]
        check(any("SN:" in t for t in texts), "the log's text reads out, product lines included")

        def button(name):
            return [n for n in nodes if n.role() == "push button" and n.label() == name]

        browse = button("Browse")
        check(len(browse) >= 1 and all(STATE_SHOWING not in b.states() and
                                       STATE_VISIBLE not in b.states() for b in browse),
              "Browse, outside the window's band, is not showing")
        update = button("Update F/W")
        check(len(update) == 1 and STATE_SHOWING in update[0].states(),
              "Update F/W, inside the band, is showing")
    finally:
        app.terminate()
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            app.kill()
        xvfb.terminate()
        xvfb.wait(10)


if __name__ == "__main__":
    main(sys.argv[1])
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed or passed == 0 else 0)
