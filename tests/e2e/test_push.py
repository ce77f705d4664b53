#!/usr/bin/env python3
"""The live push channel end to end: the real tremoria under Xvfb with a session bus of its own
and a recording notification service on it, a loopback FDSN service and a loopback push service
(TempoReale). A quake pushed while the list has it is announced once in the list's words; one
pushed before the list has it is notified at once and announced once when the list brings it, its
notification replacing the early one; a dropped connection comes back by itself. Everything stays
on 127.0.0.1. A picture of the window is left in the build folder."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
from datetime import datetime, timedelta, timezone

BIN = os.environ["TREMORIA_BIN"]
SOURCE = pathlib.Path(os.environ["TREMORIA_SOURCE"])
RECORDER = os.environ["NOTIFICATION_RECORDER"]
ARTIFACTS = pathlib.Path(os.environ.get("TREMORIA_ARTIFACTS", tempfile.gettempdir()))

sys.path.insert(0, str(SOURCE / "tests/support"))
from e2e import (FDSN_HEADER, Event, screenshot, settings_ini,  # noqa: E402
                 start_fdsn_server, start_private_bus, start_xvfb, stop, wait_for)
from push_server import PushServer, emsc_frame  # noqa: E402


def reply(*events):
    return FDSN_HEADER + "".join(e.line for e in events)


class PushTest(unittest.TestCase):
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
        self.push = PushServer()
        self.push.start()
        # The old event every reply lists, and the quake, near Norcia.
        self.old = Event(1, timedelta(hours=5), "2.1", "Visso (MC)", ("42.93", "13.09"))
        self.quake = Event(2, timedelta(seconds=40), "3.5", "3 km NE Norcia (PG)")

    def tearDown(self):
        for process in reversed(self.processes):
            stop(process)
        self.push.stop()
        self.tmp.cleanup()

    def lines(self, path):
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() \
            else []

    def request_count(self):
        return len(self.requests.read_text().splitlines()) if self.requests.exists() else 0

    def start(self, replies):
        """Serves `replies` in turn (the last one repeats) and starts the program listening to the
        push service, the speech program present and chosen, a refresh every six minutes: the
        refreshes after the first are the ones the pushes start."""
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
            port, "Cdow=360\nAuto=0\nAttVoc5=True\ngoogle=False\n", self.push.url))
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
        # Listening, and its first refresh done: what comes next is new.
        self.assertTrue(self.push.wait_for_client(timeout=30), self.push.log)
        self.assertTrue(wait_for(lambda: self.request_count() >= 1, 30))

    def push_quake(self, unid, ago=timedelta(seconds=40), mag=3.4, action="create",
                   where=(42.70, 13.25)):
        self.push.push(emsc_frame(action=action, unid=unid,
                                  time=datetime.now(timezone.utc) - ago, lat=where[0],
                                  lon=where[1], mag=mag))

    def test_push_while_the_list_has_it_then_a_drop(self):
        self.start([reply(self.old), reply(self.quake, self.old)])
        self.push_quake("20261214_0000001")
        # Asked at once; announced once, in the list's words.
        self.assertTrue(wait_for(lambda: len(self.lines(self.notifications)) >= 1, 30))
        self.assertTrue(wait_for(lambda: len(self.lines(self.spoken)) >= 1, 10))
        self.assertEqual(self.request_count(), 2)
        first = self.lines(self.notifications)[0]
        self.assertEqual(first["summary"], self.quake.summary())
        self.assertEqual(first["replaces"], 0)
        self.assertEqual([call["args"] for call in self.lines(self.spoken)],
                         [[self.quake.sentence()]])

        # An update of it changes nothing. The connection drops and comes back by itself, and the
        # next quake, which the list lacks, is notified at once from the push: frames are read in
        # order, so its notification comes after the update was read.
        self.push_quake("20261214_0000001", action="update", mag=3.6)
        self.push.drop()
        self.assertTrue(self.push.wait_for_client(timeout=30, connects=2), self.push.log)
        self.push_quake("20261214_0000002", ago=timedelta(seconds=20), where=(38.20, 15.60))
        self.assertTrue(wait_for(lambda: len(self.lines(self.notifications)) >= 2, 30))
        shown = self.lines(self.notifications)
        self.assertEqual(len(shown), 2)
        self.assertTrue(shown[1]["summary"].startswith("M 3.4 \u00b7 "), shown[1])
        self.assertEqual(shown[1]["body"], "Segnalato da 127.0.0.1, in attesa di 127.0.0.1")
        self.assertEqual(len(self.lines(self.spoken)), 1)
        # The client only reads: nothing but pings reached the push service.
        self.assertEqual(self.push.received, [])
        shot = ARTIFACTS / "tremoria-push.xwd"
        screenshot(shot, self.env)
        self.assertGreater(shot.stat().st_size, 0)

    def test_push_forty_seconds_before_the_list(self):
        # The list brings the quake from the fifth request on: the start, then the pushed quake's
        # asks at once, after 15 and after 30 seconds lack it; the ask after 60 seconds has it.
        self.start([reply(self.old)] * 4 + [reply(self.quake, self.old)])
        self.push_quake("20261214_0000003")
        self.assertTrue(wait_for(lambda: len(self.lines(self.notifications)) >= 1, 30))
        early = self.lines(self.notifications)[0]
        self.assertTrue(early["summary"].startswith("M 3.4 \u00b7 "), early)
        self.assertEqual(early["body"], "Segnalato da 127.0.0.1, in attesa di 127.0.0.1")
        self.assertEqual(self.lines(self.spoken), [])

        self.assertTrue(wait_for(lambda: len(self.lines(self.notifications)) >= 2, 120),
                        self.requests.read_text())
        self.assertTrue(wait_for(lambda: len(self.lines(self.spoken)) >= 1, 10))
        self.assertEqual(self.request_count(), 5)
        shown = self.lines(self.notifications)
        # One notification on the desktop: the list's announcement in place of the early one.
        self.assertEqual(shown[1]["summary"], self.quake.summary())
        self.assertEqual(shown[1]["replaces"], early["id"])
        self.assertEqual(shown[1]["id"], early["id"])
        self.assertEqual([call["args"] for call in self.lines(self.spoken)],
                         [[self.quake.sentence()]])


if __name__ == "__main__":
    unittest.main()
