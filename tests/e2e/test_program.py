#!/usr/bin/env python3
"""End-to-end runs of the real tremoria program against a canned FDSN service on loopback."""
import datetime
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import zoneinfo

BIN = os.environ["TREMORIA_BIN"]
SOURCE = pathlib.Path(os.environ["TREMORIA_SOURCE"])

sys.path.insert(0, str(SOURCE / "tests/support"))
from e2e import FDSN_HEADER, start_fdsn_server, wait_for  # noqa: E402
REPLY = SOURCE / "tests/data/reply-40.txt"


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = pathlib.Path(self.tmp.name)
        self.log = root / "requests.log"
        self.server = None
        (root / "config/Tremoria").mkdir(parents=True)
        self.restart_server(REPLY)
        runtime = root / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = dict(os.environ, XDG_CONFIG_HOME=str(root / "config"),
                        XDG_RUNTIME_DIR=str(runtime), ProgramFiles=str(root / "programs"),
                        QT_QPA_PLATFORM="offscreen", TZ="Europe/Rome")
        self.programs = []

    def restart_server(self, *replies):
        """Serves `replies` in turn (the last one repeats) and points the settings at it."""
        root = pathlib.Path(self.tmp.name)
        if self.server:
            self.server.kill()
            self.server.wait()
        self.server, port = start_fdsn_server(root, self.log, replies)
        (root / "config/Tremoria/Tremoria.ini").write_text(
            "[Settaggio]\nServizioFDSN=http://127.0.0.1:%d\nSoglia=2.5\n" % port)

    def tearDown(self):
        for program in self.programs:
            if program.poll() is None:
                program.kill()
                program.wait()
            program.stdout.close()
        self.server.kill()
        self.server.wait()
        self.tmp.cleanup()

    def start(self, cwd=None):
        program = subprocess.Popen([BIN], env=self.env, cwd=cwd, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        self.programs.append(program)
        return program

    def requests(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def test_first_tick_queries_the_service(self):
        self.start()
        self.assertTrue(wait_for(lambda: self.requests(), 20), "no request reached the service")
        # The program runs in Italian time: its "today" may differ from this machine's.
        today = datetime.datetime.now(zoneinfo.ZoneInfo("Europe/Rome")).date()
        start = (today - datetime.timedelta(days=20)).isoformat()
        self.assertEqual(self.requests()[0],
                         "/fdsnws/event/1/query?starttime=%sT00:00:00&format=text&minmag=2.5"
                         % start)

    def test_second_instance_ends_at_once(self):
        first = self.start()
        self.assertTrue(wait_for(lambda: self.requests(), 20))
        ini = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "Tremoria/Tremoria.ini"
        before = ini.read_text()
        second = self.start()
        self.assertEqual(second.wait(timeout=20), 0)
        self.assertEqual(second.stdout.read(), b"")
        self.assertIsNone(first.poll(), "the first monitor must keep running")
        self.assertEqual(ini.read_text(), before)

    def test_termination_closes_in_order(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                program = self.start()
                self.assertTrue(wait_for(lambda: self.requests(), 20))
                folder = pathlib.Path(self.env["XDG_RUNTIME_DIR"]) / "Tremoria"
                for name in ("gmaps.htm", "test.mp3", "keep.txt"):
                    (folder / name).write_text("x")
                # A name that cannot be removed does not keep the others.
                (folder / "posizione.kml").mkdir()
                (folder / "posizione.kml/inside").write_text("x")

                program.send_signal(sig)
                self.assertEqual(program.wait(timeout=20), 0)
                self.assertFalse((folder / "gmaps.htm").exists())
                self.assertFalse((folder / "test.mp3").exists())
                self.assertTrue((folder / "keep.txt").exists())
                self.assertTrue((folder / "posizione.kml/inside").exists())

                ini = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "Tremoria/Tremoria.ini"
                keys = [line.split("=", 1)[0] for line in ini.read_text().splitlines()
                        if "=" in line]
                for key in ("Singolo", "Auto", "Soglia", "Cdow", "AttVoc5", "AttVoc4",
                            "AttSms", "google", "Gt", "ServizioFDSN"):
                    self.assertIn(key, keys)
                self.assertIn("Soglia=2.5", ini.read_text())
                shutil.rmtree(folder / "posizione.kml")
                self.log.unlink()

    def test_new_event_reaches_the_companions(self):
        root = pathlib.Path(self.tmp.name)
        header = FDSN_HEADER
        old = "1|2016-05-24T06:00:00.0|42.9|13.1|8.0|A||||ML|3.1|A|Visso (MC)\n"
        hostile = ("2|2016-05-24T08:40:17.15|42.6775|13.2575|9.2|A||||ML|2.3|A|"
                   "Ca' \"Nova\"; touch pwned && $(touch pwned) `touch pwned` > x (PG)\n")
        (root / "r1.txt").write_text(header + old)
        (root / "r2.txt").write_text(header + hostile + old)
        self.restart_server(root / "r1.txt", root / "r1.txt", root / "r2.txt")

        programs = root / "programs/OrvaneUtility"
        programs.mkdir(parents=True)
        for name in ("Parlon5.exe", "Textel.exe"):
            shutil.copy(SOURCE / "tests/data/stand-ins/record-args.py", programs / name)
        args_log = root / "args.log"
        self.env["TREMORIA_ARGS_LOG"] = str(args_log)
        ini = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "Tremoria/Tremoria.ini"
        # The canned service sends what it has whatever the threshold: one that its events reach.
        ini.write_text(ini.read_text().replace("Soglia=2.5", "Soglia=2.0") +
                       "Cdow=2\nAttVoc5=True\nAttSms=True\nAuto=0\n")

        workdir = root / "cwd"
        workdir.mkdir()
        self.start(cwd=workdir)
        self.assertTrue(wait_for(lambda: len(self.requests()) >= 4, 30), self.requests())
        self.assertTrue(wait_for(lambda: args_log.exists() and
                                 len(args_log.read_text().splitlines()) >= 2, 10))
        # Both start detached: either may write first.
        calls = sorted((json.loads(line) for line in args_log.read_text().splitlines()),
                       key=lambda call: call["program"])
        self.assertEqual(calls, [
            {"program": "Parlon5.exe",
             "args": ["Rilevato alle 10 e 40 un evento sismico di magnitudo ML 2.3 nella zona di "
                      "C\u00e0 \"Nova\"; touch pwned && $(touch pwned) `touch pwned` > x (PG)"]},
            {"program": "Textel.exe",
             "args": ["Zona: C\u00e0 \"Nova\"; touch pwned && $(touch pwned) `touch pwned` > x "
                      "(PG)|Data: 24/05/2016-10.40.17|Ml: ML 2.3|Prof: 9.2km|"
                      "Coor: 42.6775-13.2575|"]},
        ])
        self.assertEqual(list(workdir.iterdir()), [])
        self.assertFalse((programs / "pwned").exists())

    def test_run_script_without_display_says_why(self):
        env = {k: v for k, v in self.env.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        result = subprocess.run([str(SOURCE / "scripts/run")], env=env, capture_output=True,
                                text=True, timeout=30)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("DISPLAY", result.stderr)


if __name__ == "__main__":
    unittest.main()
