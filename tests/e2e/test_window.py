#!/usr/bin/env python3
"""The windows of the real tremoria under a window manager: openbox on an X server of the
test's own. Wherever the main window opens (the first start, a stored size of one pixel, a
place stored on a larger screen) its frame, title bar included, lies wholly on the screen from
the moment it is mapped, and "Aggiorna" takes a click. A new event shown automatically while
Google's map cannot be reached goes to the map of all events, on the screen and clear of the
main window's strip."""
import contextlib
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
from datetime import timedelta

BIN = os.environ["TREMORIA_BIN"]
SOURCE = pathlib.Path(os.environ["TREMORIA_SOURCE"])
ARTIFACTS = pathlib.Path(os.environ.get("TREMORIA_ARTIFACTS", tempfile.gettempdir()))

sys.path.insert(0, str(SOURCE / "tests/support"))
from e2e import (FDSN_HEADER, Event, screenshot, settings_ini, start_fdsn_server,  # noqa: E402
                 start_xvfb, stop, wait_for)
from x11windows import TopLevels, start_openbox  # noqa: E402

TITLE = "Tremoria in Italia"
# Events of the last hours, as the program reads them against its own clock: the new one is
# recent enough to be announced.
EVENT = Event(1, timedelta(hours=3), "3.1", "Visso (MC)", ("42.9", "13.1"), "8.0").line
NEW = Event(2, timedelta(minutes=5), "2.3", "3 km NE Norcia (PG)").line


def px(twips):
    """Twips to pixels, as the program rounds them."""
    return (twips * 2 + 15) // 30


# The outer size of the window at first start: 14800 x 7900 twips.
OUTER = (px(14800), px(7900))


def centred(screen, size=OUTER):
    width, height = screen
    return ((width - size[0]) // 2, (height - size[1]) // 2) + size


class WindowOnScreenTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.root = pathlib.Path(self.tmp.name)
        (self.root / "reply.txt").write_text(FDSN_HEADER + EVENT)
        self.requests = self.root / "requests.log"
        server, self.port = start_fdsn_server(self.root, self.requests,
                                              [self.root / "reply.txt"])
        self.addCleanup(stop, server)

    def start(self, stack, screen, stored="", program=BIN, env=None):
        """Starts `program` on a fresh X server of `screen` pixels with openbox managing it,
        with `stored` (INI lines) in its settings and `env` added to its environment. Returns
        the watcher of the screen's windows and the program's main window, once openbox has
        framed and mapped it."""
        xvfb, display = start_xvfb(screen="%dx%dx24" % screen)
        stack.callback(stop, xvfb)
        stack.callback(stop, start_openbox(display))
        windows = TopLevels(display)
        stack.callback(windows.close)

        config = self.root / "config/Tremoria"
        config.mkdir(parents=True, exist_ok=True)
        (config / "Tremoria.ini").write_text(settings_ini(
            self.port, "Cdow=3600\nAuto=0\ngoogle=False\n%s" % stored))
        runtime = self.root / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=str(self.root / "config"), XDG_RUNTIME_DIR=str(runtime),
                   ProgramFiles=str(self.root / "programs"), TZ="Europe/Rome", **(env or {}))
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        stack.callback(stop, process)

        self.assertTrue(windows.wait_until(lambda: windows.find(TITLE), 60),
                        "the main window did not appear")
        window = windows.find(TITLE)
        windows.watch(window)
        self.assertTrue(windows.wait_until(
            lambda: windows.viewable(window) and windows.frame_extents(window), 60),
            "openbox did not frame and map the main window")
        return windows, window

    def assertPlaced(self, windows, window, screen, expected):
        """The frame comes to `expected` (x, y, width, height) and never stood off the
        screen while it was mapped."""
        placed = windows.wait_until(lambda: windows.frame(window) == expected, 30)
        self.assertTrue(placed, "the frame is at %s, not at %s" % (windows.frame(window),
                                                                     expected))
        width, height = screen
        windows.take_pending()
        for x, y, w, h in windows.configured.get(windows.frame_window(window), []):
            self.assertTrue(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
                            "the frame stood at %d,%d %dx%d" % (x, y, w, h))

    @staticmethod
    def strip(windows, window):
        """Where the strip of controls along the bottom of the main window stands on the
        screen: (x, y, width, height)."""
        x, y, width, height = windows.client(window)
        return (x + (width - px(14505)) // 2, y + height - px(375), px(14505), px(375))

    def assertAggiornaTakesAClick(self, windows, window):
        """A click where "Aggiorna" stands asks the service again."""
        strip_left, strip_top, _, _ = self.strip(windows, window)
        button = (strip_left + px(13380) + px(1035) // 2, strip_top + px(30) + px(285) // 2)
        self.assertTrue(wait_for(lambda: self.requests.exists(), 60), "no first refresh")
        before = len(self.requests.read_text().splitlines())
        # A click while the first refresh is still being read only says so: click again.
        for _ in range(3):
            windows.click(*button)
            if wait_for(lambda: len(self.requests.read_text().splitlines()) > before, 10):
                return
        self.fail("a click on Aggiorna at %d,%d asked nothing" % button)

    def test_first_start_is_centred_with_the_title_bar_on_the_screen(self):
        # The title bar once stood above the screen at one start in four or five: several
        # starts, each on a fresh server.
        for screen, starts in (((1366, 768), 5), ((1920, 1080), 2)):
            for start in range(starts):
                with self.subTest(screen=screen, start=start), contextlib.ExitStack() as stack:
                    self.requests.unlink(missing_ok=True)
                    (self.root / "config/Tremoria/Tremoria.ini").unlink(missing_ok=True)
                    windows, window = self.start(stack, screen)
                    self.assertPlaced(windows, window, screen, centred(screen))
                    if start == 0:
                        shot = ARTIFACTS / ("tremoria-first-start-%dx%d.xwd" % screen)
                        screenshot(shot, windows.env)
                        self.assertAggiornaTakesAClick(windows, window)

    def test_stored_geometry_lands_on_the_screen(self):
        screen = (1366, 768)
        cases = {
            # Written once by a window closed as a single pixel: refused, the default height.
            "a size of one pixel": ("Altezza=15\nLarghezza=15\nX=1500\nY=1500\n",
                                    (100, 100) + OUTER),
            # Where a 1920x1080 screen had room for it: moved the least onto this one.
            "a place from a 1920x1080 screen": ("Altezza=7900\nLarghezza=14800\nX=8100\n"
                                                "Y=13500\n",
                                                (screen[0] - OUTER[0], screen[1] - OUTER[1])
                                                + OUTER),
            "taller than the screen": ("Altezza=16000\nLarghezza=14800\nX=1500\nY=1500\n",
                                       (100, 0, OUTER[0], screen[1])),
        }
        for name, (stored, expected) in cases.items():
            with self.subTest(name), contextlib.ExitStack() as stack:
                self.requests.unlink(missing_ok=True)
                windows, window = self.start(stack, screen, stored)
                self.assertPlaced(windows, window, screen, expected)
                self.assertAggiornaTakesAClick(windows, window)

    def test_auto_without_network_shows_the_event_on_the_map_of_all_events(self):
        screen = (1366, 768)
        # The program from a folder of the test's own, whose map page asks for its map at a
        # loopback port nothing listens on: Google's map as it is without network.
        folder = self.root / "program"
        folder.mkdir()
        for name in ("tremoria", "Aiuto.txt", "sisma.wav"):
            shutil.copy2(pathlib.Path(BIN).with_name(name), folder / name)
        with socket.socket() as unused:
            unused.bind(("127.0.0.1", 0))
            refused = unused.getsockname()[1]
        template = (SOURCE / "data/template.txt").read_text(encoding="utf-8")
        self.assertIn("'https://maps.google.com/maps?", template)
        (folder / "template.txt").write_text(template.replace(
            "'https://maps.google.com/maps?", "'http://127.0.0.1:%d/maps?" % refused),
            encoding="utf-8")
        # The second reply brings a new newest event; "Auto" shows it ten seconds later.
        (self.root / "new.txt").write_text(FDSN_HEADER + NEW + EVENT)
        server, port = start_fdsn_server(self.root, self.requests,
                                         [self.root / "reply.txt", self.root / "new.txt"])
        self.addCleanup(stop, server)
        self.port = port

        with contextlib.ExitStack() as stack:
            windows, window = self.start(
                stack, screen, "Cdow=2\nAuto=1\nGt=Google Maps\n", program=folder / "tremoria",
                env={"TREMORIA_PLUGINS": str(pathlib.Path(BIN).with_name("plugins")),
                     "TREMORIA_TILES": "",
                     "QTWEBENGINE_CHROMIUM_FLAGS": "--no-sandbox --disable-gpu"})
            self.assertPlaced(windows, window, screen, centred(screen))
            self.assertTrue(windows.wait_until(lambda: windows.find("Mappa eventi - Tremoria"),
                                               90), "the map of all events did not appear")
            shown = windows.find("Mappa eventi - Tremoria")
            windows.watch(shown)
            self.assertTrue(windows.wait_until(
                lambda: windows.viewable(shown) and windows.frame_extents(shown), 60))
            self.assertIsNone(windows.find("Visualizzatore Google Maps"))

            # Wholly on the screen, clear of the strip, from the moment it was mapped.
            strip = self.strip(windows, window)
            width, height = screen

            def clear(x, y, w, h):
                return (x >= 0 and y >= 0 and x + w <= width and y + h <= height and
                        (y + h <= strip[1] or y >= strip[1] + strip[3] or
                         x + w <= strip[0] or x >= strip[0] + strip[2]))
            self.assertTrue(windows.wait_until(lambda: clear(*windows.frame(shown)), 30),
                            "the map of all events stands at %s, the strip at %s"
                            % (windows.frame(shown), strip))
            windows.take_pending()
            for place in windows.configured.get(windows.frame_window(shown), []):
                self.assertTrue(clear(*place), "the map of all events stood at %s" % (place,))
            # The map draws its outline and the event without network.
            self.assertTrue(wait_for(lambda: windows.colours(shown) > 8, 60),
                            "the map of all events stays blank")
            shot = ARTIFACTS / "tremoria-auto-without-network.xwd"
            screenshot(shot, windows.env)


if __name__ == "__main__":
    unittest.main()
