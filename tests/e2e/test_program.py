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
from e2e import (FDSN_HEADER, Event, StartupMessages, scaled, settings_ini,  # noqa: E402
                 start_fdsn_server, start_xvfb, stop, wait_for)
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
        (root / "config/Tremoria/Tremoria.ini").write_text(settings_ini(port, "Soglia=2.5\n"))

    def tearDown(self):
        for program in self.programs:
            if program.poll() is None:
                program.kill()
                program.wait()
            if program.stdout:
                program.stdout.close()
        self.server.kill()
        self.server.wait()
        self.tmp.cleanup()

    def start(self, *args, cwd=None, output=subprocess.PIPE, env=None):
        """Starts the program with `args`; its output goes to `output` (by default a pipe),
        `env` is added to the test's environment."""
        program = subprocess.Popen([BIN, *args], env=dict(self.env, **(env or {})), cwd=cwd,
                                   stdout=output, stderr=subprocess.STDOUT)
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
        self.assertEqual(second.wait(timeout=scaled(20)), 0)
        self.assertEqual(second.stdout.read(), b"")
        self.assertIsNone(first.poll(), "the first monitor must keep running")
        self.assertEqual(ini.read_text(), before)

    def test_aggiorna_reaches_the_running_monitor(self):
        # With no monitor running, --aggiorna starts one, with its status lines logged.
        log = pathlib.Path(self.tmp.name) / "first.log"
        with open(log, "wb") as output:
            first = self.start("--aggiorna", output=output,
                               env={"QT_LOGGING_RULES": "tremoria.app.debug=true"})
        # A refresh asked for while one still runs is skipped: wait for the first to end.
        self.assertTrue(wait_for(lambda: "Dati ricevuti" in log.read_text(errors="replace"), 20),
                        log.read_text(errors="replace"))
        before = len(self.requests())
        # The second start needs no display: it only hands the command over (a script, a
        # terminal without the desktop's variables).
        no_display = {k: v for k, v in self.env.items()
                      if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        no_display["DESKTOP_STARTUP_ID"] = "left-from-a-desktop_TIME1"
        second = subprocess.run([BIN, "--aggiorna"], env=no_display, capture_output=True,
                                timeout=scaled(20))
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(second.stdout + second.stderr, b"")
        self.assertTrue(wait_for(lambda: len(self.requests()) > before, 20),
                        "the running monitor did not refresh")
        self.assertEqual(len(self.requests()), before + 1)
        self.assertIsNone(first.poll(), "the first monitor must keep running")

    def test_every_start_ends_its_launch_feedback(self):
        # A desktop that launches from its menu names the launch in DESKTOP_STARTUP_ID and shows
        # a busy cursor until a "remove" message for it comes.
        xvfb, display = start_xvfb()
        self.addCleanup(stop, xvfb)
        messages = StartupMessages(display)
        self.addCleanup(messages.close)
        on_x = {"DISPLAY": display, "QT_QPA_PLATFORM": "xcb"}
        # The first start's window ends its launch as it maps.
        self.start(env=dict(on_x, DESKTOP_STARTUP_ID="menu-1_TIME100"))
        self.assertEqual(messages.next(20), "remove: ID=menu-1_TIME100")
        # A second start maps no window: it ends its launch itself, the menu's "Aggiorna" too.
        for args, startup_id, message in (
                ([], "menu-2_TIME200", "remove: ID=menu-2_TIME200"),
                (["--aggiorna"], 'a "b"\\c_TIME300', 'remove: ID=a\\ \\"b\\"\\\\c_TIME300')):
            second = subprocess.run([BIN, *args], capture_output=True, timeout=scaled(20),
                                    env=dict(self.env, **on_x, DESKTOP_STARTUP_ID=startup_id))
            self.assertEqual(second.returncode, 0, second.stderr)
            self.assertEqual(messages.next(20), message, args)

    def test_command_line(self):
        ini = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "Tremoria/Tremoria.ini"
        settings = ini.read_text()
        no_display = {k: v for k, v in self.env.items()
                      if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        no_display["DESKTOP_STARTUP_ID"] = "left-from-a-desktop_TIME1"
        cases = [
            # --help and --version answer without a display.
            (["--help"], no_display, 0, "Aggiorna subito il monitor già avviato"),
            (["--version"], no_display, 0, "Tremoria "),
            (["--aggiornare"], self.env, 1, "aggiornare"),
            (["--aggiorna", "adesso"], self.env, 1, "adesso"),
        ]
        for args, env, code, said in cases:
            with self.subTest(args=args):
                result = subprocess.run([BIN, *args], env=env, capture_output=True, text=True,
                                        timeout=scaled(30))
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                self.assertIn(said, result.stdout + result.stderr)
        self.assertEqual(ini.read_text(), settings)
        self.assertEqual(self.requests(), [])

    def test_one_monitor_even_without_private_folder(self):
        # A file where the private folder goes: the folder is refused, the lock still holds.
        (pathlib.Path(self.env["XDG_RUNTIME_DIR"]) / "Tremoria").write_text("not a folder")
        first = self.start()
        self.assertTrue(wait_for(lambda: self.requests(), 20))
        second = self.start()
        self.assertEqual(second.wait(timeout=scaled(20)), 0)
        self.assertEqual(second.stdout.read(), b"")
        self.assertIsNone(first.poll(), "the first monitor must keep running")

    def test_runtime_folder_others_can_write_is_not_used(self):
        # Others could plant a lock and a socket there that take our commands: the lock and
        # the socket go to the settings' folder, and a second start still reaches the monitor.
        runtime = pathlib.Path(self.env["XDG_RUNTIME_DIR"])
        runtime.chmod(0o1777)
        first = self.start()
        self.assertTrue(wait_for(lambda: self.requests(), 20))
        settings = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "Tremoria"
        self.assertTrue((settings / "tremoria.socket").exists())
        self.assertFalse((runtime / "tremoria.socket").exists())
        before = len(self.requests())
        second = subprocess.run([BIN, "--aggiorna"], env=self.env, capture_output=True,
                                timeout=scaled(20))
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn(b"$XDG_RUNTIME_DIR not used", second.stderr)
        self.assertTrue(wait_for(lambda: len(self.requests()) > before, 20))
        self.assertIsNone(first.poll(), "the first monitor must keep running")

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
                self.assertEqual(program.wait(timeout=scaled(20)), 0)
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

    def announce_new_event(self, place):
        """Runs the program until a new event at `place` (bytes) has reached the stand-ins for
        Parlon5 and Textel; returns their calls, sorted by program."""
        root = pathlib.Path(self.tmp.name)
        old = Event(1, datetime.timedelta(hours=3), "3.1", "Visso (MC)", ("42.9", "13.1"), "8.0")
        self.new = Event(2, datetime.timedelta(minutes=30), "2.3", place.decode("utf-8"))
        (root / "r1.txt").write_bytes((FDSN_HEADER + old.line).encode())
        (root / "r2.txt").write_bytes((FDSN_HEADER + self.new.line + old.line).encode())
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

        self.workdir = root / "cwd"
        self.workdir.mkdir()
        self.start(cwd=self.workdir)
        self.assertTrue(wait_for(lambda: len(self.requests()) >= 4, 30), self.requests())
        self.assertTrue(wait_for(lambda: args_log.exists() and
                                 len(args_log.read_text().splitlines()) >= 2, 10))
        # Both start detached: either may write first.
        return sorted((json.loads(line) for line in args_log.read_text().splitlines()),
                      key=lambda call: call["program"])

    def test_new_event_reaches_the_companions(self):
        calls = self.announce_new_event(
            "Ca' \"Nova\"; touch pwned && $(touch pwned) `touch pwned` > x (PG)".encode())
        # The apostrophe reaches them as the accent the program reads it as.
        self.new.place = self.new.place.replace("Ca'", "C\u00e0")
        self.assertEqual(calls, [
            {"program": "Parlon5.exe", "args": [self.new.sentence()]},
            {"program": "Textel.exe", "args": [self.new.message()]},
        ])
        self.assertEqual(list(self.workdir.iterdir()), [])
        self.assertFalse((pathlib.Path(self.tmp.name) / "programs/OrvaneUtility/pwned").exists())

    def test_long_place_with_control_characters_reaches_the_companions_clean(self):
        # A NUL would cut the argument, ESC and \x01 would reach the programs as they came, and
        # 200 KiB would be more than one argument may hold.
        place = b"Norcia\x00 \x1b[2J\x01" + b"x" * (200 * 1024) + b" (PG)"
        calls = self.announce_new_event(place)
        self.assertEqual([call["program"] for call in calls], ["Parlon5.exe", "Textel.exe"])
        speech, message = (call["args"] for call in calls)
        self.assertEqual(len(speech), 1)
        self.assertEqual(len(message), 1)
        self.assertTrue(message[0].startswith("Zona: Norcia [2Jxxx"), message[0][:40])
        for argument in (speech[0], message[0]):
            self.assertEqual(len(argument), 4096)
            self.assertFalse(any(ord(c) < 0x20 or 0x7f <= ord(c) < 0xa0 for c in argument))

    def test_run_script_without_display_says_why(self):
        env = {k: v for k, v in self.env.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        result = subprocess.run([str(SOURCE / "scripts/run")], env=env, capture_output=True,
                                text=True, timeout=scaled(30))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("DISPLAY", result.stderr)


if __name__ == "__main__":
    unittest.main()
