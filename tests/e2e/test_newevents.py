#!/usr/bin/env python3
"""A reply that brings two new events, end to end: the real tremoria under Xvfb with a session
bus of its own, a recording notification service on it and a stand-in speech program. Each new
event is spoken and notified once, oldest first; a picture of the window with the new rows
marked is left in the build folder."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ["TREMORIA_BIN"]
SOURCE = pathlib.Path(os.environ["TREMORIA_SOURCE"])
RECORDER = os.environ["NOTIFICATION_RECORDER"]
ARTIFACTS = pathlib.Path(os.environ.get("TREMORIA_ARTIFACTS", tempfile.gettempdir()))

sys.path.insert(0, str(SOURCE / "tests/support"))
from e2e import (FDSN_HEADER, start_fdsn_server, start_private_bus, start_xvfb, stop,  # noqa: E402
                 wait_for)

OLD = "1|2016-05-24T06:00:00.0|42.9|13.1|8.0|A||||ML|3.1|A|Visso (MC)\n"
FIRST = "2|2016-05-24T08:40:17.15|42.6775|13.2575|9.2|A||||ML|2.3|A|3 km NE Norcia (PG)\n"
SECOND = ("3|2016-05-24T09:15:02.00|38.20|15.60|12.0|A||||Mw|4.1|A|"
          "Costa Calabra sud-occidentale (Reggio di Calabria)\n")


class NewEventsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.tmp.name)
        self.processes = []
        (self.root / "r1.txt").write_text(FDSN_HEADER + OLD)
        (self.root / "r2.txt").write_text(FDSN_HEADER + SECOND + FIRST + OLD)
        self.requests = self.root / "requests.log"
        server, self.port = start_fdsn_server(
            self.root, self.requests,
            [self.root / "r1.txt", self.root / "r1.txt", self.root / "r2.txt"])
        self.processes.append(server)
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

    def tearDown(self):
        for process in reversed(self.processes):
            stop(process)
        self.tmp.cleanup()

    def lines(self, path):
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() \
            else []

    def test_two_new_events_are_spoken_and_notified_once(self):
        programs = self.root / "programs/OrvaneUtility"
        programs.mkdir(parents=True)
        shutil.copy(SOURCE / "tests/data/stand-ins/record-args.py", programs / "Parlon5.exe")
        config = self.root / "config/Tremoria"
        config.mkdir(parents=True)
        (config / "Tremoria.ini").write_text(
            "[Settaggio]\nServizioFDSN=http://127.0.0.1:%d\nCdow=2\nAuto=0\nAttVoc5=True\n"
            "google=False\n" % self.port)
        runtime = self.root / "runtime"
        runtime.mkdir(mode=0o700)
        spoken = self.root / "args.log"
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                   DBUS_SESSION_BUS_ADDRESS=self.bus, XDG_CONFIG_HOME=str(self.root / "config"),
                   XDG_RUNTIME_DIR=str(runtime), ProgramFiles=str(self.root / "programs"),
                   TZ="Europe/Rome", TREMORIA_ARGS_LOG=str(spoken), LANG="it_IT.UTF-8",
                   QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu")
        program = subprocess.Popen([BIN], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(program)

        self.assertTrue(wait_for(lambda: len(self.lines(self.notifications)) >= 2, 40),
                        self.lines(self.notifications))
        self.assertTrue(wait_for(lambda: len(self.lines(spoken)) >= 2, 10))
        # Started one after the other, oldest first, but detached: either may write first.
        self.assertEqual(sorted(call["args"] for call in self.lines(spoken)), [
            ["Rilevato alle 10 e 40 un evento sismico di magnitudo ML 2.3 nella zona di "
             "3 km NE Norcia (PG)"],
            ["Rilevato alle 11 e 15 un evento sismico di magnitudo 4.1 nella zona di "
             "Costa Calabra sud-occidentale (Reggio di Calabria)"]])
        shown = self.lines(self.notifications)
        self.assertEqual([n["summary"] for n in shown], [
            "M 2.3 \u00b7 3 km NE Norcia (PG)",
            "M 4.1 \u00b7 Costa Calabra sud-occidentale (Reggio di Calabria)"])
        self.assertEqual([n["urgency"] for n in shown], [1, 2])
        # The desktop groups them under the program's entry.
        self.assertEqual({n["desktop-entry"] for n in shown}, {"it.dalbren.Tremoria"})
        self.assertEqual(shown[0]["actions"], ["mappa", "Mappa", "dettagli", "Dettagli"])
        self.assertEqual(shown[0]["body"],
                         "24/05/2016 10.40.17 (ora locale), profondit\u00e0 9.2 km")

        # A picture of the window, the new rows marked, for whoever wants to look.
        shot = ARTIFACTS / "tremoria-new-events.xwd"
        subprocess.run(["xwd", "-root", "-silent", "-out", str(shot)], env=env, check=True)
        self.assertGreater(shot.stat().st_size, 0)

        # Later refreshes bring the same reply: nothing is announced again.
        requests = len(self.requests.read_text().splitlines())
        self.assertTrue(wait_for(lambda: len(self.requests.read_text().splitlines())
                                 >= requests + 2, 20))
        self.assertEqual(len(self.lines(self.notifications)), 2)
        self.assertEqual(len(self.lines(spoken)), 2)


if __name__ == "__main__":
    unittest.main()
