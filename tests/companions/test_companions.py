#!/usr/bin/env python3
"""The real companion programs, started as the monitor starts them: one argument, no shell."""
import datetime
import http.server
import os
import pathlib
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import unittest
import wave

FOLDER = pathlib.Path(os.environ["COMPANIONS_DIR"])
SENTENCE = ("Rilevato alle 10 e 40 un evento sismico di magnitudo ML 2.3 "
            "nella zona di 3 km NE Norcia")
MESSAGE = "Evento ML 2.3 | 24/05/2016 10:40:17 | 3 km NE Città di Castello (PG) | prof. 9 km"
WATCHDOG = 60  # seconds a program may take before the test gives up on it


class CompanionCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.tmp.name)
        # No session bus: the notification is skipped, as on a machine without a desktop.
        self.env = dict(os.environ, XDG_CONFIG_HOME=str(self.root / "config"),
                        XDG_DATA_HOME=str(self.root / "data"),
                        DBUS_SESSION_BUS_ADDRESS="unix:path=%s" % (self.root / "no-bus"),
                        QT_QPA_PLATFORM="offscreen")
        for proxy in ("http_proxy", "https_proxy", "all_proxy", "no_proxy"):
            self.env.pop(proxy, None)
            self.env.pop(proxy.upper(), None)

    def tearDown(self):
        self.tmp.cleanup()

    def write_settings(self, program, **values):
        folder = self.root / "config/Tremoria"
        folder.mkdir(parents=True, exist_ok=True)
        lines = ["[General]"] + ["%s=%s" % item for item in values.items()]
        (folder / ("%s.ini" % program)).write_text("\n".join(lines) + "\n", encoding="utf-8")

    def run_program(self, name, argument, **env):
        return subprocess.run([str(FOLDER / name), argument], env=dict(self.env, **env),
                              capture_output=True, timeout=WATCHDOG)


class PlacementTest(unittest.TestCase):
    def test_programs_carry_the_names_the_monitor_looks_for(self):
        present = {entry.name for entry in FOLDER.iterdir()}
        for name in ("Parlon5.exe", "Parlon4.exe", "Textel.exe"):
            self.assertIn(name, present)
            self.assertTrue(os.access(FOLDER / name, os.X_OK), name)


class ParlonTest(CompanionCase):
    def sound_setup(self, alsa_default):
        """Sound goes nowhere else than to `alsa_default`: no sound server, a private ALSA
        configuration."""
        alsa = self.root / "alsa.conf"
        alsa.write_text("pcm.!default { %s }\n" % alsa_default)
        pulse = self.root / "pulse-client.conf"
        pulse.write_text("autospawn = no\n")
        return {"ALSA_CONFIG_PATH": str(alsa), "PULSE_CLIENTCONFIG": str(pulse),
                "PULSE_SERVER": "unix:%s" % (self.root / "no-pulse")}

    def check_wav(self, path):
        data = path.read_bytes()
        self.assertEqual(data[0:4], b"RIFF")
        self.assertEqual(int.from_bytes(data[4:8], "little"), len(data) - 8)
        self.assertEqual(data[8:16], b"WAVEfmt ")
        self.assertEqual(data[36:40], b"data")
        self.assertEqual(int.from_bytes(data[40:44], "little"), len(data) - 44)
        with wave.open(str(path)) as speech:
            self.assertEqual(speech.getnchannels(), 1)
            self.assertEqual(speech.getsampwidth(), 2)
            self.assertEqual(speech.getcomptype(), "NONE")
            self.assertGreaterEqual(speech.getframerate(), 8000)
            seconds = speech.getnframes() / speech.getframerate()
            samples = speech.readframes(speech.getnframes())
        self.assertTrue(1.0 <= seconds <= 15.0, seconds)
        self.assertGreater(max(abs(int.from_bytes(samples[i:i + 2], "little", signed=True))
                               for i in range(0, len(samples), 2)), 3000)
        soxi = shutil.which("soxi")
        if soxi:
            reported = float(subprocess.run([soxi, "-D", str(path)], capture_output=True,
                                            text=True, check=True).stdout)
            self.assertAlmostEqual(reported, seconds, places=2)

    def test_each_program_speaks_into_its_own_wav_file(self):
        for program in ("Parlon5", "Parlon4"):
            with self.subTest(program=program):
                files = {name: self.root / ("%s-%s.wav" % (program, name))
                         for name in ("Parlon5", "Parlon4")}
                for name, path in files.items():
                    self.write_settings(name, wavFile=path, rate=160)

                result = self.run_program(program + ".exe", SENTENCE)

                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.check_wav(files[program])
                other = "Parlon4" if program == "Parlon5" else "Parlon5"
                self.assertFalse(files[other].exists())

    def test_wav_file_that_cannot_be_written(self):
        target = self.root / "missing-folder/avviso.wav"
        self.write_settings("Parlon5", wavFile=target)

        result = self.run_program("Parlon5.exe", SENTENCE)

        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Parlon5: ", result.stderr.decode())
        self.assertIn(str(target), result.stderr.decode())
        self.assertFalse(target.exists())

    def test_sound_card(self):
        cases = (("no sound card", "type hw card 99", False),
                 ("a sound card that plays", "type null", True))
        for name, alsa_default, plays in cases:
            with self.subTest(name):
                result = self.run_program("Parlon4.exe", SENTENCE, **self.sound_setup(alsa_default))
                errors = result.stderr.decode()
                if plays:
                    self.assertEqual(result.returncode, 0, errors)
                    self.assertNotIn("Parlon4: ", errors)
                else:
                    self.assertEqual(result.returncode, 1, errors)
                    self.assertRegex(errors, r"Parlon4: no audio output could be opened")


class GatewayHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.server.requests.append((self.command, self.path, dict(self.headers), body))
        self.send_response(self.server.status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


class TextelTest(CompanionCase):
    def setUp(self):
        super().setUp()
        self.gateway = http.server.ThreadingHTTPServer(("127.0.0.1", 0), GatewayHandler)
        self.gateway.requests = []
        self.gateway.status = 200
        self.gateway_thread = threading.Thread(target=self.gateway.serve_forever)
        self.gateway_thread.start()
        self.default_outbox = self.root / "data/Tremoria/Textel/outbox.txt"

    def tearDown(self):
        self.gateway.shutdown()
        self.gateway.server_close()
        self.gateway_thread.join()
        super().tearDown()

    def gateway_url(self, path="/sms/invia"):
        return "http://127.0.0.1:%d%s" % (self.gateway.server_address[1], path)

    def send(self, text=MESSAGE):
        before = datetime.datetime.now().replace(microsecond=0)
        result = self.run_program("Textel.exe", text)
        after = datetime.datetime.now()
        return result, before, after

    def check_outbox(self, path, texts, before, after):
        lines = path.read_text(encoding="utf-8").split("\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual(len(lines) - 1, len(texts))
        for line, text in zip(lines, texts):
            stamp, _, rest = line.partition("\t")
            self.assertRegex(stamp, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
            self.assertTrue(before <= datetime.datetime.fromisoformat(stamp) <= after, stamp)
            self.assertEqual(rest, text)

    def test_posts_the_message_verbatim_and_keeps_it_in_the_outbox(self):
        self.write_settings("Textel", gateway=self.gateway_url())

        result, before, after = self.send()

        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(len(self.gateway.requests), 1)
        method, path, headers, body = self.gateway.requests[0]
        self.assertEqual((method, path), ("POST", "/sms/invia"))
        self.assertEqual(headers["Content-Type"], "text/plain; charset=utf-8")
        self.assertEqual(body, MESSAGE.encode("utf-8"))
        self.check_outbox(self.default_outbox, [MESSAGE], before, after)

    def test_gateway_answer(self):
        for status, delivered in ((200, True), (202, True), (204, True), (302, False),
                                  (404, False), (500, False)):
            with self.subTest(status=status):
                self.gateway.status = status
                self.write_settings("Textel", gateway=self.gateway_url())

                result, _, _ = self.send()

                errors = result.stderr.decode()
                if delivered:
                    self.assertEqual(result.returncode, 0, errors)
                else:
                    self.assertEqual(result.returncode, 1, errors)
                    self.assertIn("HTTP %d" % status, errors)
        self.assertEqual(len(self.gateway.requests), 6)
        self.assertEqual(len(self.default_outbox.read_text(encoding="utf-8").splitlines()), 6)

    def test_refused_gateway_still_fills_the_outbox(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            closed_port = probe.getsockname()[1]
        address = "http://127.0.0.1:%d/sms" % closed_port
        self.write_settings("Textel", gateway=address)

        result, before, after = self.send()

        self.assertEqual(result.returncode, 1)
        self.assertIn("Textel: the gateway %s could not be reached" % address,
                      result.stderr.decode())
        self.check_outbox(self.default_outbox, [MESSAGE], before, after)

    def test_gateway_address_that_is_not_http(self):
        self.write_settings("Textel", gateway="ftp://127.0.0.1/sms")

        result, before, after = self.send()

        self.assertEqual(result.returncode, 1)
        self.assertIn("ftp://127.0.0.1/sms", result.stderr.decode())
        self.check_outbox(self.default_outbox, [MESSAGE], before, after)
        self.assertEqual(self.gateway.requests, [])

    def test_outbox_only(self):
        outbox = self.root / "altrove/messaggi/inviati.txt"
        self.write_settings("Textel", outbox=outbox)
        texts = [MESSAGE, "", "  secondo | messaggio  "]

        before = datetime.datetime.now().replace(microsecond=0)
        for text in texts:
            result, _, after = self.send(text)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            self.assertIn("Textel: no desktop notification", result.stderr.decode())

        self.check_outbox(outbox, texts, before, after)
        self.assertFalse(self.default_outbox.exists())
        self.assertEqual(self.gateway.requests, [])

    def test_outbox_that_cannot_be_written(self):
        blocker = self.root / "occupato"
        blocker.write_text("un file, non una cartella")
        self.write_settings("Textel", outbox=blocker / "inviati.txt",
                            gateway=self.gateway_url())

        result, _, _ = self.send()

        self.assertEqual(result.returncode, 1)
        self.assertIn("outbox", result.stderr.decode())
        self.assertEqual([request[3] for request in self.gateway.requests],
                         [MESSAGE.encode("utf-8")])


if __name__ == "__main__":
    unittest.main()
