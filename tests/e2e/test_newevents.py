#!/usr/bin/env python3
"""Replies that bring new events, end to end: the real tremoria under Xvfb with a session bus of
its own, a recording notification service on it and a stand-in speech program. Each new event is
spoken and notified once, the strongest first; events first seen long after they happened are
not announced. The events happened minutes or hours before the run, as the program reads its
clock. A picture of the window with the new rows marked is left in the build folder."""
import json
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
RECORDER = os.environ["NOTIFICATION_RECORDER"]
ARTIFACTS = pathlib.Path(os.environ.get("TREMORIA_ARTIFACTS", tempfile.gettempdir()))

sys.path.insert(0, str(SOURCE / "tests/support"))
from e2e import (FDSN_HEADER, Event, screenshot, settings_ini, start_fdsn_server,  # noqa: E402
                 start_private_bus, start_xvfb, stop, wait_for)

# Rome, and two places 13 and 16 km from it.
HOME = "CasaNome=Roma\nCasaLat=41.9028\nCasaLon=12.4964\nAvvisoRaggioKm=20\n"
COMPATRI = ("41.9800", "12.6200")
COLONNA = ("41.9500", "12.6800")


def reply(*events):
    return FDSN_HEADER + "".join(e.line for e in events)


class NewEventsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.tmp.name)
        self.processes = []
        self.requests = self.root / "requests.log"
        bus, self.bus = start_private_bus(self.root)
        self.processes.append(bus)
        self.notifications = self.root / "notifications.log"
        recorder = subprocess.Popen([RECORDER, str(self.notifications)], text=True,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus))
        self.processes.append(recorder)
        self.assertEqual(recorder.stdout.readline().strip(), "ready")
        xvfb, self.display = start_xvfb()
        self.processes.append(xvfb)
        self.spoken = self.root / "args.log"

    def tearDown(self):
        for process in reversed(self.processes):
            stop(process)
        self.tmp.cleanup()

    def lines(self, path):
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() \
            else []

    def start(self, replies, settings=""):
        """Serves `replies` in turn (the last one repeats) and starts the program, the speech
        program present and chosen, a refresh every two seconds."""
        files = []
        for number, text in enumerate(replies):
            files.append(self.root / ("r%d.txt" % number))
            files[-1].write_text(text)
        server, port = start_fdsn_server(self.root, self.requests, files)
        self.processes.append(server)
        programs = self.root / "programs/OrvaneUtility"
        programs.mkdir(parents=True)
        shutil.copy(SOURCE / "tests/data/stand-ins/record-args.py", programs / "Parlon5.exe")
        config = self.root / "config/Tremoria"
        config.mkdir(parents=True)
        (config / "Tremoria.ini").write_text(settings_ini(
            port, "Cdow=2\nAuto=0\nAttVoc5=True\ngoogle=False\n%s" % settings))
        runtime = self.root / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                        DBUS_SESSION_BUS_ADDRESS=self.bus,
                        XDG_CONFIG_HOME=str(self.root / "config"), XDG_RUNTIME_DIR=str(runtime),
                        ProgramFiles=str(self.root / "programs"), TZ="Europe/Rome",
                        TREMORIA_ARGS_LOG=str(self.spoken), LANG="it_IT.UTF-8",
                        QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu")
        program = subprocess.Popen([BIN], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(program)

    def picture(self, name):
        """A picture of the screen, for whoever wants to look."""
        shot = ARTIFACTS / name
        screenshot(shot, self.env)
        self.assertGreater(shot.stat().st_size, 0)

    def assert_nothing_more(self, notified, spoken):
        """Later refreshes bring the same reply: nothing is announced again."""
        requests = len(self.requests.read_text().splitlines())
        self.assertTrue(wait_for(lambda: len(self.requests.read_text().splitlines())
                                 >= requests + 2, 20))
        self.assertEqual(len(self.lines(self.notifications)), notified)
        self.assertEqual(len(self.lines(self.spoken)), spoken)

    def test_two_new_events_are_spoken_and_notified_once(self):
        old = Event(1, timedelta(hours=3), "3.1", "Visso (MC)", ("42.9", "13.1"), "8.0")
        first = Event(2, timedelta(minutes=30), "2.3", "3 km NE Norcia (PG)")
        second = Event(3, timedelta(minutes=20), "4.1",
                       "Costa Calabra sud-occidentale (Reggio di Calabria)", ("38.20", "15.60"),
                       "12.0", "Mw")
        self.start([reply(old), reply(old), reply(second, first, old)])

        self.assertTrue(wait_for(lambda: len(self.lines(self.notifications)) >= 2, 40),
                        self.lines(self.notifications))
        self.assertTrue(wait_for(lambda: len(self.lines(self.spoken)) >= 2, 10))
        # Started one after the other, strongest first, but detached: either may write first.
        self.assertEqual(sorted(call["args"] for call in self.lines(self.spoken)),
                         sorted([[first.sentence()], [second.sentence()]]))
        shown = self.lines(self.notifications)
        self.assertEqual([n["summary"] for n in shown], [second.summary(), first.summary()])
        self.assertEqual([n["urgency"] for n in shown], [2, 1])
        # The desktop groups them under the program's entry.
        self.assertEqual({n["desktop-entry"] for n in shown}, {"it.dalbren.Tremoria"})
        self.assertEqual(shown[1]["actions"], ["mappa", "Mappa", "dettagli", "Dettagli"])
        self.assertEqual(shown[1]["body"],
                         "%s (ora locale), profondit\u00e0 9.2 km" % first.local())

        self.picture("tremoria-new-events.xwd")
        self.assert_nothing_more(2, 2)

    def test_the_strongest_is_named_first_and_old_ones_only_listed(self):
        # An Mw 4.8 16 km from Rome, three later and smaller events, two events of hours ago
        # the service lists only now.
        known = Event(1, timedelta(days=1), "2.0", "Amatrice (RI)")
        big = Event(2, timedelta(minutes=20), "4.8", "3 km E Colonna (RM)", COLONNA, "10.0", "Mw")
        later1 = Event(3, timedelta(minutes=15), "1.9", "Visso (MC)")
        later2 = Event(4, timedelta(minutes=10), "2.1", "Preci (PG)")
        later3 = Event(5, timedelta(minutes=5), "2.6", "2 km N Colonna (RM)", COMPATRI)
        old1 = Event(6, timedelta(hours=3), "2.4", "Norcia (PG)")
        old2 = Event(7, timedelta(hours=5), "3.0", "Cascia (PG)")
        self.start([reply(known), reply(known),
                    reply(later3, later2, later1, big, old1, old2, known)],
                   HOME + "Soglia=0.0\n")

        self.assertTrue(wait_for(lambda: len(self.lines(self.notifications)) >= 4, 40),
                        self.lines(self.notifications))
        self.assertTrue(wait_for(lambda: len(self.lines(self.spoken)) >= 4, 10))
        shown = self.lines(self.notifications)
        # Those near home first (the 4.8 before the 2.6), then the stronger; the fourth alone.
        self.assertEqual([n["summary"] for n in shown], [
            big.summary(), later3.summary(), later2.summary(),
            "Un altro nuovo evento: " + later1.summary()])
        self.assertEqual([n["urgency"] for n in shown], [2, 2, 1, 1])
        self.assertEqual(shown[0]["body"],
                         "%s (ora locale), profondit\u00e0 10.0 km, a 16 km da Roma" % big.local())
        self.assertEqual(shown[3]["body"], "%s, %s" % (later1.summary(), later1.local()))
        self.assertEqual(shown[3]["actions"], [])
        self.assertEqual(sorted(call["args"][0] for call in self.lines(self.spoken)), sorted([
            big.sentence(), later3.sentence(), later2.sentence(),
            "Un altro nuovo evento: magnitudo ML 1.9 nella zona di Visso (MC)"]))

        self.picture("tremoria-strongest-first.xwd")
        self.assert_nothing_more(4, 4)

    def test_an_event_revised_then_withdrawn(self):
        # Announced at 3.8, revised to Mw 4.1 by the next reply, then gone from the list and
        # from the provider.
        old = Event(1, timedelta(hours=3), "3.1", "Visso (MC)", ("42.9", "13.1"), "8.0")
        first = Event(2, timedelta(minutes=20), "3.8", "3 km NE Norcia (PG)")
        revised = Event(2, timedelta(minutes=20), "4.1", "3 km NE Norcia (PG)", mag_type="Mw")
        revised.time = first.time
        revised.line = first.line.replace("|ML|3.8|", "|Mw|4.1|")
        self.start([reply(old), reply(old), reply(first, old), reply(revised, old), reply(old)])

        self.assertTrue(wait_for(lambda: len(self.lines(self.notifications)) >= 3, 40),
                        self.lines(self.notifications))
        shown = self.lines(self.notifications)
        self.assertEqual(shown[0]["summary"], first.summary())
        # The revision takes the place of the first notification, and is heard once more.
        self.assertEqual(shown[1]["summary"],
                         "Magnitudo rivista: M 4.1 (era 3.8) \u00b7 3 km NE Norcia (PG)")
        self.assertEqual(shown[1]["replaces"], shown[0]["id"])
        self.assertTrue(wait_for(lambda: len(self.lines(self.spoken)) >= 2, 10))
        local = first.time.astimezone(Event.ROME)
        self.assertEqual([call["args"] for call in self.lines(self.spoken)], [
            [first.sentence()],
            ["Magnitudo rivista a 4.1 per l'evento delle %d e %d nella zona di 3 km NE Norcia (PG)"
             % (local.hour, local.minute)]])
        # Withdrawn: the provider was asked about it, and its notification closed.
        self.assertEqual(shown[2], {"closed": shown[0]["id"]})
        self.assertIn("/fdsnws/event/1/query?eventid=2&format=text",
                      self.requests.read_text().splitlines())
        self.assert_nothing_more(3, 2)


if __name__ == "__main__":
    unittest.main()
