#!/usr/bin/env python3
"""The main window of the real tremoria under a window manager: openbox on an X server of the
test's own. Wherever the window opens (the first start, a stored size of one pixel, a place
stored on a larger screen) its frame, title bar included, lies wholly on the screen from the
moment it is mapped, and "Aggiorna" takes a click."""
import contextlib
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ["TREMORIA_BIN"]
SOURCE = pathlib.Path(os.environ["TREMORIA_SOURCE"])
ARTIFACTS = pathlib.Path(os.environ.get("TREMORIA_ARTIFACTS", tempfile.gettempdir()))

sys.path.insert(0, str(SOURCE / "tests/support"))
from e2e import FDSN_HEADER, start_fdsn_server, start_xvfb, stop, wait_for  # noqa: E402
from x11windows import TopLevels, start_openbox  # noqa: E402

TITLE = "Tremoria in Italia"
EVENT = "1|2016-05-24T06:00:00.0|42.9|13.1|8.0|A||||ML|3.1|A|Visso (MC)\n"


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

    def start(self, stack, screen, stored=""):
        """Starts the program on a fresh X server of `screen` pixels with openbox managing it,
        with `stored` (INI lines) in its settings. Returns the watcher of the screen's windows
        and the program's main window, once openbox has framed and mapped it."""
        xvfb, display = start_xvfb(screen="%dx%dx24" % screen)
        stack.callback(stop, xvfb)
        stack.callback(stop, start_openbox(display))
        windows = TopLevels(display)
        stack.callback(windows.close)

        config = self.root / "config/Tremoria"
        config.mkdir(parents=True, exist_ok=True)
        (config / "Tremoria.ini").write_text(
            "[Settaggio]\nServizioFDSN=http://127.0.0.1:%d\nCdow=3600\nAuto=0\ngoogle=False\n%s"
            % (self.port, stored))
        runtime = self.root / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=str(self.root / "config"), XDG_RUNTIME_DIR=str(runtime),
                   ProgramFiles=str(self.root / "programs"), TZ="Europe/Rome")
        program = subprocess.Popen([BIN], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        stack.callback(stop, program)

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
        for x, y, w, h in windows.configured.get(windows.frame_window(window), []):
            self.assertTrue(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
                            "the frame stood at %d,%d %dx%d" % (x, y, w, h))

    def assertAggiornaTakesAClick(self, windows, window):
        """A click where "Aggiorna" stands asks the service again."""
        x, y, width, height = windows.client(window)
        strip_left = x + (width - px(14505)) // 2
        strip_top = y + height - px(375)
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
                        subprocess.run(["xwd", "-root", "-silent", "-out", str(shot)],
                                       env=windows.env, check=True)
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


if __name__ == "__main__":
    unittest.main()
