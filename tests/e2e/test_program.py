#!/usr/bin/env python3
"""End-to-end runs of the real tremoria program against a canned FDSN service on loopback."""
import datetime
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BIN = os.environ["TREMORIA_BIN"]
SOURCE = pathlib.Path(os.environ["TREMORIA_SOURCE"])
SERVER = SOURCE / "tests/support/fdsn_server.py"
REPLY = SOURCE / "tests/data/reply-40.txt"


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = pathlib.Path(self.tmp.name)
        self.log = root / "requests.log"
        port_file = root / "port"
        self.server = subprocess.Popen(
            [sys.executable, str(SERVER), "--port-file", str(port_file), "--log", str(self.log),
             str(REPLY)])
        self.assertTrue(wait_for(lambda: port_file.exists() and port_file.read_text(), 10))
        config = root / "config/Tremoria"
        config.mkdir(parents=True)
        (config / "Tremoria.ini").write_text(
            "[Settaggio]\nServizioFDSN=http://127.0.0.1:%s\nSoglia=2.5\n" % port_file.read_text())
        runtime = root / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = dict(os.environ, XDG_CONFIG_HOME=str(root / "config"),
                        XDG_RUNTIME_DIR=str(runtime), ProgramFiles=str(root / "programs"),
                        QT_QPA_PLATFORM="offscreen", TZ="Europe/Rome")
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            if program.poll() is None:
                program.kill()
                program.wait()
        self.server.kill()
        self.server.wait()
        self.tmp.cleanup()

    def start(self):
        program = subprocess.Popen([BIN], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        self.programs.append(program)
        return program

    def requests(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def test_first_tick_queries_the_service(self):
        self.start()
        self.assertTrue(wait_for(lambda: self.requests(), 20), "no request reached the service")
        start = (datetime.date.today() - datetime.timedelta(days=20)).isoformat()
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

    def test_run_script_without_display_says_why(self):
        env = {k: v for k, v in self.env.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        result = subprocess.run([str(SOURCE / "scripts/run")], env=env, capture_output=True,
                                text=True, timeout=30)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("DISPLAY", result.stderr)


if __name__ == "__main__":
    unittest.main()
