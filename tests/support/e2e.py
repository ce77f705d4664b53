"""Helpers shared by the end-to-end runs of the real programs."""
import ctypes
import ctypes.util
import os
import pathlib
import select
import subprocess
import sys
import time
from datetime import datetime, timezone
from zoneinfo import ZoneInfo


def _scale():
    try:
        return max(1.0, float(os.environ.get("TREMORIA_TEST_SCALE", "1")))
    except ValueError:
        return 1.0


SCALE = _scale()


def scaled(seconds):
    """`seconds` of a deadline, as long as this machine needs it: TREMORIA_TEST_SCALE (1 when
    unset) multiplies every deadline of the suite. Waits still end as soon as what they wait
    for has happened."""
    return seconds * SCALE


def wait_for(predicate, seconds, interval=0.1):
    """Polls `predicate` until it holds or `seconds` (scaled) have passed; returns its last
    answer."""
    deadline = time.monotonic() + scaled(seconds)
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(interval)
    return predicate()


def stop(process, timeout=10):
    """Ends `process` if it still runs: terminated, and killed when it has not ended within
    `timeout` seconds."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=scaled(timeout))
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# The header line of an FDSN text reply.
FDSN_HEADER = ("#EventID|Time|Latitude|Longitude|Depth/Km|Author|Catalog|Contributor|"
               "ContributorID|MagType|Magnitude|MagAuthor|EventLocationName\n")

class Event:
    """An event of a canned reply that happened `ago` (a timedelta) before it is made: the
    program reads events against its own clock, and announces only recent ones. The place and
    the rest of the line are as given; times as the program writes them, in Italy's zone."""

    ROME = ZoneInfo("Europe/Rome")

    def __init__(self, event_id, ago, magnitude, place, where=("42.6775", "13.2575"),
                 depth="9.2", mag_type="ML"):
        self.time = (datetime.now(timezone.utc) - ago).replace(microsecond=0)
        self.magnitude = magnitude
        self.mag_type = mag_type
        self.place = place
        self.where = where
        self.depth = depth
        self.line = "%s|%s.15|%s|%s|%s|A||||%s|%s|A|%s\n" % (
            event_id, self.time.strftime("%Y-%m-%dT%H:%M:%S"), where[0], where[1], depth,
            mag_type, magnitude, place)

    def local(self):
        """The local date and time: "24/05/2016 10.40.17"."""
        return self.time.astimezone(self.ROME).strftime("%d/%m/%Y %H.%M.%S")

    def sentence(self):
        """The sentence a speech program is given."""
        local = self.time.astimezone(self.ROME)
        spoken = self.magnitude if self.mag_type == "Mw" else self.mag_type + " " + self.magnitude
        return ("Rilevato alle %d e %d un evento sismico di magnitudo %s nella zona di %s"
                % (local.hour, local.minute, spoken, self.place))

    def message(self):
        """The text message Textel.exe is given."""
        return "Zona: %s|Data: %s|Ml: %s %s|Prof: %skm|Coor: %s-%s|" % (
            self.place, self.local().replace(" ", "-"), self.mag_type, self.magnitude,
            self.depth, self.where[0], self.where[1])

    def summary(self):
        """The summary of its notification."""
        return "M %s \u00b7 %s" % (self.magnitude, self.place)


def settings_ini(port, more="", push=""):
    """The text of a Tremoria.ini for a run against the loopback FDSN service on `port`: the
    real-time alerts at `push`, off when it is empty (a test of the channel gives a loopback
    address), so that nothing leaves the machine; then `more`, INI lines of the run's own."""
    return "[Settaggio]\nServizioFDSN=http://127.0.0.1:%d\nTempoReale=%s\n%s" % (port, push, more)


_SERVER = pathlib.Path(__file__).with_name("fdsn_server.py")


def start_fdsn_server(folder, log, replies, timeout=10):
    """Starts the canned FDSN service on 127.0.0.1, serving the files `replies` in turn (the
    last one repeats) and appending each request target to `log`. Returns the process and its
    port."""
    port_file = pathlib.Path(folder) / "fdsn-port"
    port_file.unlink(missing_ok=True)
    server = subprocess.Popen([sys.executable, str(_SERVER), "--port-file", str(port_file),
                               "--log", str(log)] + [str(r) for r in replies])
    if not wait_for(lambda: port_file.exists() and port_file.read_text(), timeout):
        server.kill()
        server.wait()
        raise RuntimeError("the FDSN test server did not start")
    return server, int(port_file.read_text())


def start_xvfb(timeout=10, screen="1280x1024x24"):
    """Starts an X server of its own on a free display (Xvfb picks it and writes it to a pipe)
    with one screen of `screen` (width x height x depth). Returns the process and the DISPLAY
    value."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             screen, "-nolisten", "tcp"], pass_fds=(write_end,),
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        ready, _, _ = select.select([pipe], [], [], scaled(timeout))
        number = pipe.readline().strip() if ready else ""
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def start_private_bus(folder, timeout=10):
    """Starts a session bus of the test's own (no service activation) with its configuration in
    `folder`. Returns the process and its address."""
    config = pathlib.Path(folder) / "bus.conf"
    config.write_text(
        '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN" '
        '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
        "<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>"
        '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
        '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n' % folder)
    bus = subprocess.Popen(["dbus-daemon", "--config-file=%s" % config, "--nofork",
                            "--print-address=1"], stdout=subprocess.PIPE, text=True)
    ready, _, _ = select.select([bus.stdout], [], [], scaled(timeout))
    address = bus.stdout.readline().strip() if ready else ""
    if not address:
        bus.kill()
        bus.wait()
        raise RuntimeError("dbus-daemon did not start")
    return bus, address


def screenshot(path, env, *what, attempts=5):
    """Writes a picture of the screen (or of the window `what` names, as xwd's arguments) to
    `path`. A window that changes or goes while it is read makes xwd fail (BadDrawable); it is
    read again, a few times, before the failure counts."""
    command = ["xwd", "-silent", "-out", str(path)] + (list(what) or ["-root"])
    for attempt in range(attempts):
        done = subprocess.run(command, env=env, capture_output=True, text=True,
                              timeout=scaled(30))
        if done.returncode == 0:
            return
        if attempt + 1 == attempts:
            raise RuntimeError("xwd failed %d times: %s" % (attempts, done.stderr.strip()))
        time.sleep(0.2 * (attempt + 1))


class XEvent(ctypes.Union):
    """Xlib's XEvent: its type, and room for any event's fields."""
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class RootWindowEvents:
    """The events that `mask` selects on the root window of `display`, heard as they come."""

    def __init__(self, display, mask):
        x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        for name in ("XFlush", "XPending", "XConnectionNumber", "XCloseDisplay"):
            getattr(x, name).argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        x.XSelectInput(self.dpy, x.XDefaultRootWindow(self.dpy), mask)
        x.XFlush(self.dpy)
        self.fd = x.XConnectionNumber(self.dpy)

    def atom(self, name):
        return self.x.XInternAtom(self.dpy, name.encode(), 0)

    def next_event(self, deadline):
        """The next event, or None once the monotonic time `deadline` has passed."""
        event = XEvent()
        while not self.x.XPending(self.dpy):
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self.fd], [], [], left)
        self.x.XNextEvent(self.dpy, ctypes.byref(event))
        return event

    def drain(self):
        """Drops the events that have come so far."""
        event = XEvent()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(event))

    def close(self):
        self.x.XCloseDisplay(self.dpy)


_CLIENT_MESSAGE = 33
_PROPERTY_CHANGE_MASK = 1 << 22


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                # Xlib's union of 20 bytes, 10 shorts and 5 longs: aligned as the longs.
                ("data", ctypes.c_long * 5)]


class StartupMessages(RootWindowEvents):
    """Hears the startup-notification messages broadcast on the root window of `display`, as a
    desktop's launcher hears them: pieces of 20 bytes, the first of type
    _NET_STARTUP_INFO_BEGIN, joined per sending window up to their NUL byte."""

    def __init__(self, display):
        super().__init__(display, _PROPERTY_CHANGE_MASK)
        self.begin = self.atom("_NET_STARTUP_INFO_BEGIN")
        self.more = self.atom("_NET_STARTUP_INFO")
        self.partial = {}

    def next(self, timeout):
        """The next whole message as text, or None after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while (event := self.next_event(deadline)) is not None:
            if event.type != _CLIENT_MESSAGE:
                continue
            piece = ctypes.cast(ctypes.byref(event), ctypes.POINTER(_XClientMessageEvent)).contents
            if piece.message_type == self.begin:
                self.partial[piece.window] = b""
            elif piece.message_type != self.more or piece.window not in self.partial:
                continue
            data = ctypes.string_at(ctypes.addressof(piece.data), 20)
            text = self.partial[piece.window] + data.split(b"\0")[0]
            if b"\0" in data:
                del self.partial[piece.window]
                return text.decode("utf-8", "replace")
            self.partial[piece.window] = text
        return None
