#!/usr/bin/env python3
"""End-to-end map displays of the real tremoria program under Xvfb.

A canned FDSN service brings a new newest event on the third refresh; with "Auto" checked
the program shows it on the map ten seconds later: in Google Earth through posizione.kml,
opened by the desktop (a stand-in xdg-open records the request), or in the map viewer, whose
page asks the canned service for its map in place of Google.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
from datetime import timedelta

BIN = os.environ["TREMORIA_BIN"]
SOURCE = pathlib.Path(os.environ["TREMORIA_SOURCE"])

sys.path.insert(0, str(SOURCE / "tests/support"))
from e2e import (FDSN_HEADER as HEADER, Event, scaled, screenshot, settings_ini,  # noqa: E402
                 start_fdsn_server, start_xvfb, stop, wait_for)
ARTIFACTS = pathlib.Path(os.environ.get("TREMORIA_ARTIFACTS", tempfile.gettempdir()))
OLD = Event(1, timedelta(hours=3), "3.1", "Visso (MC)", ("42.9", "13.1"), "8.0").line
# A place name that would break XML, the balloon's CDATA section or the page if written raw.
NEW = Event(2, timedelta(minutes=30), "2.3", "Fonte & <Norcia> ]]> (PG)").line




class MapDisplayTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.tmp.name)
        (self.root / "r1.txt").write_text(HEADER + OLD)
        (self.root / "r2.txt").write_text(HEADER + NEW + OLD)
        self.requests = self.root / "requests.log"
        self.server, self.port = start_fdsn_server(
            self.root, self.requests,
            [self.root / "r1.txt", self.root / "r1.txt", self.root / "r2.txt"])
        self.runtime = self.root / "runtime"
        self.runtime.mkdir(mode=0o700)
        self.opened = self.root / "opened.log"
        self.xvfb = None
        self.program = None

    def tearDown(self):
        for process in (self.program, self.xvfb, self.server):
            stop(process)
        self.tmp.cleanup()

    def start(self, map_program, more_settings="", program=BIN):
        config = self.root / "config/Tremoria"
        config.mkdir(parents=True)
        (config / "Tremoria.ini").write_text(settings_ini(
            self.port, "Cdow=2\nAuto=1\ngoogle=False\nGt=%s\n%s" % (map_program, more_settings)))
        self.xvfb, display = start_xvfb()
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=str(self.root / "config"), XDG_RUNTIME_DIR=str(self.runtime),
                   ProgramFiles=str(self.root / "programs"), TZ="Europe/Rome",
                   TREMORIA_OPENED_LOG=str(self.opened),
                   PATH=str(SOURCE / "tests/data/stand-ins") + os.pathsep + os.environ["PATH"],
                   QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu",
                   TREMORIA_TILES="", TREMORIA_PLUGINS=str(pathlib.Path(BIN).with_name("plugins")))
        self.env = env
        self.program = subprocess.Popen([str(program)], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def program_with_map_from(self, address):
        """The program in a folder of the test's own, whose map page asks for its map at
        `address` in place of Google's."""
        folder = self.root / "program"
        folder.mkdir()
        for name in ("tremoria", "Aiuto.txt", "sisma.wav"):
            shutil.copy2(pathlib.Path(BIN).with_name(name), folder / name)
        template = (SOURCE / "data/template.txt").read_text(encoding="utf-8")
        self.assertIn("'https://maps.google.com/maps?", template)
        (folder / "template.txt").write_text(
            template.replace("'https://maps.google.com/maps?", "'%s?" % address),
            encoding="utf-8")
        return folder / "tremoria"

    def test_google_earth_opens_the_new_event(self):
        self.start("Google Earth")
        kml = self.runtime / "Tremoria/posizione.kml"
        self.assertTrue(wait_for(lambda: self.opened.exists(), 40), "nothing was opened")
        self.assertEqual(self.opened.read_text().split(), [kml.as_uri()])

        text = kml.read_bytes().decode("utf-8")
        self.assertEqual(text.count("<Placemark"), 1)
        self.assertIn("Fonte &amp; &lt;Norcia&gt; ]]&gt;", text)
        self.assertIn("\r\n", text)
        subprocess.run(["xmllint", "--noout", str(kml)], check=True)
        ogr = subprocess.run(["ogrinfo", "-ro", "-al", str(kml)], check=True, capture_output=True,
                             text=True)
        self.assertIn("Feature Count: 1", ogr.stdout)
        self.assertIn("POINT (13.2575 42.6775", ogr.stdout)
        self.assertIn("Fonte & <Norcia> ]]>", ogr.stdout)
        # The icon the placemark names, relative to the file, lies beside it.
        self.assertIn("<href>img/circle.png</href>", text)
        self.assertEqual((kml.parent / "img/circle.png").read_bytes(),
                         (SOURCE / "data/img/circle.png").read_bytes())

    def test_google_maps_shows_the_viewer(self):
        self.start("Google Maps",
                   program=self.program_with_map_from("http://127.0.0.1:%d/maps" % self.port))
        page = self.runtime / "Tremoria/gmaps.htm"
        self.assertTrue(wait_for(page.exists, 40), "no page was written")
        html = page.read_text(encoding="utf-8")
        self.assertIn("<b>Fonte &amp; &lt;Norcia&gt; ]]&gt;</b>", html)

        def viewer_shown():
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env,
                                  capture_output=True, text=True).stdout
            return "Visualizzatore Google Maps" in tree
        self.assertTrue(wait_for(viewer_shown, 40), "the viewer did not appear")
        self.assertFalse((self.runtime / "Tremoria/posizione.kml").exists())
        # The page asked for its map, with the event's place.
        self.assertTrue(any(line.startswith("/maps?q=42.6775%2C13.2575%20(Fonte")
                            for line in self.requests.read_text().splitlines()))
        # A picture of the screen, for whoever wants to look.
        shot = ARTIFACTS / "tremoria-map-viewer.xwd"
        screenshot(shot, self.env)
        self.assertGreater(shot.stat().st_size, 0)

    def window_shown(self, title):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env,
                              capture_output=True, text=True).stdout
        return title in tree

    def test_event_map_opens_on_the_new_event(self):
        # Home and rules as the preferences dialog writes them, and one value it never would.
        self.start("Mappa eventi", "CasaNome=Roma\nCasaLat=41.9028\nCasaLon=12.4964\n"
                                   "SilenzioDa=23:00\nSilenzioA=07:00\nAvvisoRaggioKm=cento\n")
        self.assertTrue(wait_for(lambda: self.window_shown("Mappa eventi - Tremoria"), 60),
                        "the map of all events did not appear")
        shot = ARTIFACTS / "tremoria-event-map.xwd"
        screenshot(shot, self.env, "-name", "Mappa eventi - Tremoria")

        # Closed as at log-out: the preferences are kept, the unreadable one back to its default.
        self.program.terminate()
        self.assertEqual(self.program.wait(timeout=scaled(30)), 0)
        ini = (self.root / "config/Tremoria/Tremoria.ini").read_text()
        for line in ("CasaNome=Roma", "CasaLat=41.9028", "CasaLon=12.4964", "SilenzioDa=23:00",
                     "SilenzioA=07:00", "AvvisoRaggioKm=\n", "Gt=Mappa eventi"):
            self.assertIn(line, ini)
        self.assertNotIn("cento", ini)


if __name__ == "__main__":
    unittest.main()
