"""The top-level windows of an X display as a window manager frames, maps and moves them, read
with Xlib (through ctypes) and the x11-utils tools, for end-to-end runs under a real window
manager."""
import ctypes
import os
import re
import subprocess
import time

from e2e import RootWindowEvents, XEvent, scaled, stop

_MAP_NOTIFY = 19
_CONFIGURE_NOTIFY = 22
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_PROPERTY_CHANGE_MASK = 1 << 22


class _XConfigureEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("above", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


def _run(args, env):
    return subprocess.run(args, env=env, capture_output=True, text=True).stdout


class TopLevels(RootWindowEvents):
    """Follows the windows of `display` right under its root window (a window manager's frames,
    windows nobody frames) and the properties of the root window and of the windows `watch`
    names. Every place a frame is given while it is mapped is kept in `configured`, as
    (x, y, width, height) of its outer edge: a frame that once stood off the screen shows
    there even when it came back."""

    def __init__(self, display):
        super().__init__(display, _SUBSTRUCTURE_NOTIFY_MASK | _PROPERTY_CHANGE_MASK)
        self.env = dict(os.environ, DISPLAY=display)
        self.mapped = set()
        self.configured = {}

    def watch(self, window):
        """Hears the property changes of `window` too (its _NET_FRAME_EXTENTS)."""
        self.x.XSelectInput(self.dpy, window, _PROPERTY_CHANGE_MASK)
        self.x.XFlush(self.dpy)

    def _take(self, event):
        if event.type == _MAP_NOTIFY:
            mapped = ctypes.cast(ctypes.byref(event), ctypes.POINTER(_XMapEvent)).contents
            self.mapped.add(mapped.window)
        elif event.type == _CONFIGURE_NOTIFY:
            c = ctypes.cast(ctypes.byref(event), ctypes.POINTER(_XConfigureEvent)).contents
            if c.window in self.mapped:
                border = 2 * c.border_width
                self.configured.setdefault(c.window, []).append(
                    (c.x, c.y, c.width + border, c.height + border))

    def take_pending(self):
        """Takes in the events that have come so far."""
        event = XEvent()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(event))
            self._take(event)

    def wait_until(self, condition, seconds):
        """Checks `condition` now and after every event that comes, until it holds or `seconds`
        (scaled) have passed; returns its last answer."""
        deadline = time.monotonic() + scaled(seconds)
        while not condition():
            event = self.next_event(deadline)
            if event is None:
                return condition()
            self._take(event)
        return True

    def wait_for_window_manager(self, seconds):
        """Waits for a window manager to announce itself on the root window."""
        return self.wait_until(
            lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in _run(["xprop", "-root"], self.env),
            seconds)

    def find(self, title):
        """The id of the window whose title begins with `title`, or None."""
        tree = _run(["xwininfo", "-root", "-tree"], self.env)
        found = re.search(r'(0x[0-9a-f]+) "%s' % re.escape(title), tree)
        return int(found.group(1), 16) if found else None

    def viewable(self, window):
        return "Map State: IsViewable" in _run(["xwininfo", "-id", str(window)], self.env)

    def client(self, window):
        """The client area of `window` on the screen: (x, y, width, height)."""
        info = _run(["xwininfo", "-id", str(window)], self.env)
        values = dict(re.findall(r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):"
                                 r"\s+(-?\d+)", info))
        return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                              "Width", "Height"))

    def frame_extents(self, window):
        """The window manager's _NET_FRAME_EXTENTS of `window` (left, right, top, bottom), or
        None before it has framed the window."""
        found = re.search(r"= (\d+), (\d+), (\d+), (\d+)",
                          _run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], self.env))
        return tuple(int(v) for v in found.groups()) if found else None

    def frame(self, window):
        """The outer edge of `window` with the frame around it: (x, y, width, height)."""
        left, right, top, bottom = self.frame_extents(window) or (0, 0, 0, 0)
        x, y, width, height = self.client(window)
        return (x - left, y - top, width + left + right, height + top + bottom)

    def frame_window(self, window):
        """The window right under the root that holds `window`: its frame, once framed."""
        for _ in range(16):
            tree = _run(["xwininfo", "-children", "-id", str(window)], self.env)
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)(.*)", tree)
            if not parent or "(the root window)" in parent.group(2):
                return window
            window = int(parent.group(1), 16)
        return window

    def colours(self, window):
        """How many colours a picture of `window` shows: one or two while it is blank."""
        shot = subprocess.run(["xwd", "-silent", "-id", str(window)], env=self.env,
                              capture_output=True).stdout
        if len(shot) < 100:
            return 0
        # An XWD file: a header of big-endian 32-bit fields (its own size first, the number of
        # colour map entries 20th), the colour map, then the pixels of 4 bytes at 24 bits.
        header = int.from_bytes(shot[0:4], "big")
        entries = int.from_bytes(shot[76:80], "big")
        pixels = shot[header + 12 * entries:]
        return len({pixels[i:i + 4] for i in range(0, len(pixels) - 3, 4 * 7)})

    def click(self, x, y):
        """A click of the first button at (x, y) of the screen."""
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.env, check=True)


def start_openbox(display, seconds=20):
    """Starts openbox on `display` with its default configuration and waits until it manages
    the screen. Returns the process."""
    events = TopLevels(display)
    try:
        openbox = subprocess.Popen(["openbox", "--sm-disable"], env=events.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not events.wait_for_window_manager(seconds):
            stop(openbox)
            raise RuntimeError("openbox did not start")
        return openbox
    finally:
        events.close()
