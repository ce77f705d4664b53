#!/usr/bin/env python3
"""Soak run of the real tremoria program: hours of refreshes pressed into minutes.

The monitor runs headless (offscreen platform) with a refresh every second against an FDSN
service on 127.0.0.1 whose replies change as a real one's do: now and then a new newest event
(sometimes two), and now and then a bad reply (status 500, garbage, an empty body, a body cut
short). "Auto" and Google Earth are on, the speech and message switches too, so new events are
spoken and sent through stand-in companion programs, notified on a session bus of the run's own
and, ten seconds later, written to posizione.kml and handed to a stand-in xdg-open.

Every few seconds the program's resident memory (VmRSS), open descriptors and threads are
sampled from /proc. The run fails (exit status 1, with the reasons) when the program dies, when
no request reaches the service for STALL_SECONDS, when the new events were not announced, when
it does not close in order at the end, or when it is not flat: the first sample after the
warm-up is compared with the last one (descriptors within FD_SLACK, memory within the growth
bound below). A table of the samples and a summary are printed, with what the program logged.

Usage: soak.py [SECONDS]   (default 60). The program is $TREMORIA_BIN, else build/bin/tremoria
of this tree; the notification service is $NOTIFICATION_RECORDER, else the one beside it.
Standard library only; every wait has a deadline and all traffic stays on 127.0.0.1.
"""
import argparse
import collections
import datetime
import http.server
import json
import os
import pathlib
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree

SOURCE = pathlib.Path(os.environ.get("TREMORIA_SOURCE")
                      or pathlib.Path(__file__).resolve().parents[2])
sys.path.insert(0, str(SOURCE / "tests/support"))
from e2e import (FDSN_HEADER, scaled, settings_ini, start_private_bus, stop,  # noqa: E402
                 wait_for)

BIN = pathlib.Path(os.environ.get("TREMORIA_BIN") or SOURCE / "build/bin/tremoria")
RECORDER = pathlib.Path(os.environ.get("NOTIFICATION_RECORDER")
                        or BIN.with_name("notification-recorder"))
STAND_INS = SOURCE / "tests/data/stand-ins"

MB = 1 << 20
# The replies come in cycles of this many requests: a new event at NEW_AT, a bad reply at each
# of BAD_AT. A cycle is longer than the ten seconds "Auto" waits before it shows the newest
# event, which each new event starts again: shorter, and the map would never be shown.
CYCLE = 20
NEW_AT = 5
BAD_AT = (10, 15)
BAD_KINDS = ("500", "garbage", "empty", "cut")
# The service answers at once, so each second brings a refresh; a program that has not asked
# for this long has stopped refreshing.
STALL_SECONDS = 30
# Descriptors may differ by a connection being opened or closed and a companion being started
# at the moment of the sample.
FD_SLACK = 4
# Memory may grow by whichever is larger. What the program keeps by design grows slowly: the
# message history until it holds its 500 entries (two a refresh: full after some 250 s), and
# some kilobytes per new event (the KML placemarks shown so far, the EventIDs seen), well under
# a megabyte in ten minutes here; the heap's free lists and the malloc arenas of the reading
# threads take a few megabytes before they settle. The bound catches a leak of some 150 KB a
# refresh in the minute of the CTest run, of some 17 KB a refresh in ten minutes (480 refreshes
# after the warm-up); the slope printed shows smaller ones.
RSS_GROWTH_FLOOR = 8 * MB
RSS_GROWTH_SHARE = 0.10
WARM_UP_SHARE = 0.20

PLACES = ("3 km NE Norcia (PG)", "Costa Calabra sud-occidentale (Reggio di Calabria)",
          "Forl\u00ec (FC)", "Campi Flegrei", "Isole Eolie (Messina)",
          "C\u00e0 Nova di Visso (MC)", "Mar Tirreno Meridionale (MARE)", "Amatrice (RI)")
MAGNITUDES = ("2.3", "3.1", "4.2", "2.8", "3.6", "2.0", "2.5")


class Catalog:
    """The events of the last twenty days, newest first: new ones come at the top, the oldest
    drop out at the bottom, as in the replies of a real service."""

    def __init__(self, size=150):
        self.size = size
        self.next_id = 45000000
        now = datetime.datetime.now(datetime.timezone.utc)
        self.lines = [self._line(now - datetime.timedelta(hours=3 * (i + 1)), i)
                      for i in range(size)]

    def _line(self, when, n):
        self.next_id += 1
        place = PLACES[n % len(PLACES)]
        return "%d|%s|%.4f|%.4f|%.1f|SURVEY-INGV||||ML|%s|--|%s\n" % (
            self.next_id, when.strftime("%Y-%m-%dT%H:%M:%S.%f"), 37.5 + (n * 0.37) % 8,
            8.5 + (n * 0.53) % 10, 2 + (n * 1.7) % 30, MAGNITUDES[n % len(MAGNITUDES)], place)

    def add(self, count):
        now = datetime.datetime.now(datetime.timezone.utc)
        fresh = [self._line(now - datetime.timedelta(seconds=30 + 40 * i), self.next_id + i)
                 for i in range(count)]
        self.lines = fresh + self.lines[:self.size - count]

    def body(self):
        return (FDSN_HEADER + "".join(self.lines)).encode("utf-8")


class SoakService:
    """The FDSN service of the run, in a thread of this process: what each request gets is
    decided by its number, and every request is counted by kind."""

    def __init__(self):
        self.lock = threading.Lock()
        self.catalog = Catalog()
        self.served = 0
        self.kinds = collections.Counter()
        self.new_events = 0
        self.unexpected = []
        self.last_request = None
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                service.answer(self)

            def log_message(self, *unused):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=scaled(10))

    def _plan(self, n):
        """The kind of reply request `n` (from 0) gets. The first one is what the program only
        remembers: it always lists the catalog."""
        at = n % CYCLE
        if n > 0 and at == NEW_AT:
            return "new"
        if at in BAD_AT:
            return BAD_KINDS[(n // CYCLE * len(BAD_AT) + BAD_AT.index(at)) % len(BAD_KINDS)]
        return "same"

    def answer(self, handler):
        with self.lock:
            n = self.served
            self.served += 1
            self.last_request = time.monotonic()
            if not handler.path.startswith("/fdsnws/event/1/query?"):
                self.unexpected.append(handler.path)
                kind = "404"
            else:
                kind = self._plan(n)
            if kind == "new":
                # Every third new step brings two events at once.
                count = 2 if self.kinds["new"] % 3 == 2 else 1
                self.catalog.add(count)
                self.new_events += count
            self.kinds[kind] += 1
            body = self.catalog.body()

        if kind in ("404", "500"):
            text = b"Error %s\n" % kind.encode()
            handler.send_response(int(kind))
            handler.send_header("Content-Type", "text/plain")
            handler.send_header("Content-Length", str(len(text)))
            handler.end_headers()
            handler.wfile.write(text)
            return
        if kind == "garbage":
            body = (b"<html><body><h1>Bad Gateway</h1></body></html>\n"
                    + b"\xff\xfe\x00\x80|||||\x81\x82|\n" * 64)
        elif kind == "empty":
            body = b""
        handler.send_response(200)
        handler.send_header("Content-Type", "text/plain; charset=utf-8")
        if kind == "cut":
            # More announced than sent: the connection closes in the middle of the body.
            handler.send_header("Content-Length", str(len(body)))
            handler.end_headers()
            handler.wfile.write(body[:len(body) // 2])
            handler.close_connection = True
            return
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)


def json_lines(path):
    if not path.exists():
        return []
    lines = []
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        try:
            lines.append(json.loads(line))
        except ValueError:
            pass  # a line being written at this moment
    return lines


def proc_status(pid):
    """VmRSS in bytes and the thread count of `pid`, from /proc; nothing when it has gone."""
    try:
        text = pathlib.Path("/proc/%d/status" % pid).read_text()
    except OSError:
        return None
    fields = dict(line.split(":", 1) for line in text.splitlines() if ":" in line)
    if "VmRSS" not in fields:
        return None  # ended, not yet reaped
    return int(fields["VmRSS"].split()[0]) * 1024, int(fields["Threads"])


def open_descriptors(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return None


def wait_for_binary(seconds=120):
    """Waits for the program to be there and to stay the same for a few seconds: someone may be
    building it at this moment."""
    def steady():
        try:
            first = BIN.stat()
            time.sleep(3)
            second = BIN.stat()
        except OSError:
            return False
        return (first.st_size, first.st_mtime_ns) == (second.st_size, second.st_mtime_ns) and \
            os.access(BIN, os.X_OK)
    return wait_for(steady, seconds, interval=2)


class Soak:
    def __init__(self, root, seconds):
        self.root = root
        self.seconds = seconds
        self.processes = []
        self.failures = []
        self.notes = []
        self.samples = []
        self.runtime = root / "runtime"
        self.args_log = root / "args.log"
        self.opened_log = root / "opened.log"
        self.notifications = root / "notifications.log"
        self.program_log = root / "program.log"
        self.kml = self.runtime / "Tremoria/posizione.kml"
        self.sanitized = False

    def prepare(self):
        programs = self.root / "programs/OrvaneUtility"
        programs.mkdir(parents=True)
        for name in ("Parlon5.exe", "Parlon4.exe", "Textel.exe"):
            shutil.copy(STAND_INS / "record-args.py", programs / name)
        self.runtime.mkdir(mode=0o700)
        config = self.root / "config/Tremoria"
        config.mkdir(parents=True)
        (config / "Tremoria.ini").write_text(settings_ini(
            self.service.port, "Cdow=1\nAuto=1\nSingolo=0\nGt=Google Earth\nAttVoc5=True\n"
            "AttSms=True\ngoogle=False\nNotifiche=True\n"))

    def start_bus(self):
        """A session bus of the run's own with the recording notification service, so that
        nothing reaches the desktop this runs on. Without the recorder the program finds no
        notification service and falls back as on a bare desktop."""
        bus, address = start_private_bus(self.root)
        self.processes.append(bus)
        if not RECORDER.exists():
            self.notes.append("no %s: notifications go unanswered" % RECORDER)
            return address
        recorder = subprocess.Popen([str(RECORDER), str(self.notifications)], text=True,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address))
        self.processes.append(recorder)
        ready, _, _ = select.select([recorder.stdout], [], [], 10)
        if not ready or recorder.stdout.readline().strip() != "ready":
            raise RuntimeError("the notification recorder did not start")
        return address

    def start_program(self, bus):
        env = {k: v for k, v in os.environ.items()
               if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")
               and k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(QT_QPA_PLATFORM="offscreen", DBUS_SESSION_BUS_ADDRESS=bus,
                   XDG_CONFIG_HOME=str(self.root / "config"), XDG_RUNTIME_DIR=str(self.runtime),
                   ProgramFiles=str(self.root / "programs"), TZ="Europe/Rome",
                   TREMORIA_ARGS_LOG=str(self.args_log), TREMORIA_OPENED_LOG=str(self.opened_log),
                   PATH=str(STAND_INS) + os.pathsep + os.environ.get("PATH", ""),
                   TREMORIA_TILES="", QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu",
                   QT_LOGGING_RULES="tremoria.*.debug=true;qt.qpa.*=false",
                   QT_MESSAGE_PATTERN="%{category} %{type}: %{message}")
        with open(self.program_log, "wb") as log:
            self.program = subprocess.Popen([str(BIN)], env=env, cwd=self.root,
                                            stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT)
        self.processes.append(self.program)

    def sample(self, started):
        pid = self.program.pid
        status = proc_status(pid)
        fds = open_descriptors(pid)
        if status is None or fds is None or self.program.poll() is not None:
            return None
        calls = collections.Counter(call.get("program") for call in json_lines(self.args_log))
        placemarks = 0
        try:
            placemarks = self.kml.read_text(encoding="utf-8").count("<Placemark")
        except (OSError, UnicodeDecodeError):
            pass
        with self.service.lock:
            served = self.service.served
        opened = len(self.opened_log.read_text().split()) if self.opened_log.exists() else 0
        return {"t": time.monotonic() - started, "rss": status[0], "fds": fds,
                "threads": status[1], "served": served, "spoken": calls["Parlon5.exe"],
                "sent": calls["Textel.exe"], "notified": len(json_lines(self.notifications)),
                "opened": opened, "placemarks": placemarks}

    def run(self):
        self.service = SoakService()
        try:
            self.prepare()
            self.start_program(self.start_bus())
            self.watch()
            if self.program.poll() is None:
                self.check_map_file()
                self.close_program()
        finally:
            self.stop_all()
        self.report()

    def watch(self):
        started = time.monotonic()
        every = min(5.0, max(1.0, self.seconds / 20))
        deadline = started + self.seconds
        checked_asan = False
        # The first sample waits for the program to be under way, past its start.
        time.sleep(min(every, self.seconds))
        while True:
            now = time.monotonic()
            current = self.sample(started)
            if current is None:
                self.failures.append("the program ended after %.0f s with status %s"
                                     % (now - started, self.program.wait(timeout=scaled(10))))
                return
            self.samples.append(current)
            if not checked_asan:
                checked_asan = True
                try:
                    maps = pathlib.Path("/proc/%d/maps" % self.program.pid).read_text()
                    self.sanitized = "libasan" in maps
                except OSError:
                    pass
            with self.service.lock:
                last = self.service.last_request or started
            if now - last > STALL_SECONDS:
                self.failures.append("no request reached the service for %.0f s (at %.0f s)"
                                     % (now - last, now - started))
                return
            if now >= deadline:
                return
            time.sleep(min(every, deadline - now))

    def check_map_file(self):
        """The map file as the run leaves it: written whole (it is replaced, never rewritten in
        place), so it must read as XML whenever it is looked at."""
        if not self.kml.exists():
            if self.service.kinds["new"]:
                self.notes.append("no map file was written during the run")
            return
        try:
            ElementTree.parse(self.kml)
        except ElementTree.ParseError as error:
            self.failures.append("posizione.kml does not read as XML: %s" % error)

    def close_program(self):
        """Closes the program as at log-out: it must end by itself and take the map with it."""
        self.program.send_signal(signal.SIGTERM)
        try:
            status = self.program.wait(timeout=scaled(30))
        except subprocess.TimeoutExpired:
            self.failures.append("the program did not end within 30 s of SIGTERM")
            return
        if status != 0:
            self.failures.append("the program ended with status %d after SIGTERM" % status)
        if self.kml.exists():
            self.notes.append("posizione.kml was left behind at close")

    def stop_all(self):
        for process in reversed(self.processes):
            # A recorder ends at the end of its standard input; anything else is stopped.
            if process.poll() is None and process.stdin:
                process.stdin.close()
                try:
                    process.wait(timeout=scaled(10))
                except subprocess.TimeoutExpired:
                    pass
            stop(process)
            if process.stdout:
                process.stdout.close()
        self.service.stop()

    def check_flat(self, first, last):
        if last["fds"] > first["fds"] + FD_SLACK:
            self.failures.append("descriptors grew from %d to %d (more than %d)"
                                 % (first["fds"], last["fds"], FD_SLACK))
        bound = max(RSS_GROWTH_FLOOR, RSS_GROWTH_SHARE * first["rss"])
        growth = last["rss"] - first["rss"]
        if self.sanitized:
            self.notes.append("AddressSanitizer build: its quarantine holds freed memory, "
                              "memory growth printed, not checked")
        elif growth > bound:
            self.failures.append("memory grew by %.1f MB (from %.1f to %.1f MB), more than %.1f MB"
                                 % (growth / MB, first["rss"] / MB, last["rss"] / MB, bound / MB))
        return bound

    def report(self):
        print("%7s %9s %5s %7s %7s %6s %5s %8s %6s %6s" % (
            "t/s", "RSS/MB", "fds", "threads", "served", "spoken", "sent", "notified",
            "opened", "placem"))
        for s in self.samples:
            print("%7.1f %9.2f %5d %7d %7d %6d %5d %8d %6d %6d" % (
                s["t"], s["rss"] / MB, s["fds"], s["threads"], s["served"], s["spoken"],
                s["sent"], s["notified"], s["opened"], s["placemarks"]))
        kinds = self.service.kinds
        if self.service.unexpected:
            self.failures.append("unexpected request targets: %s" % self.service.unexpected[:3])
        if kinds["new"] and self.samples and not self.samples[-1]["spoken"]:
            self.failures.append("%d new events were served and none was announced"
                                 % self.service.new_events)

        warm = [s for s in self.samples if s["t"] >= WARM_UP_SHARE * self.seconds]
        if len(warm) >= 2:
            first, last = warm[0], warm[-1]
            bound = self.check_flat(first, last)
            peak = max(s["rss"] for s in self.samples)
            print("soak: %d s, refreshes served %d (new-event replies %d with %d events; bad: %s), "
                  "announcements %d (Parlon5), messages %d (Textel), notifications %d, "
                  "maps opened %d, KML placemarks %d; RSS first %.1f MB last %.1f MB peak %.1f MB "
                  "(growth %+.2f MB, bound %.1f MB, slope %+.1f KB/min); fds first %d last %d; "
                  "threads first %d last %d" % (
                      self.seconds, self.service.served, kinds["new"], self.service.new_events,
                      ", ".join("%s %d" % (k, kinds[k]) for k in BAD_KINDS),
                      last["spoken"], last["sent"], last["notified"], last["opened"],
                      last["placemarks"], first["rss"] / MB, last["rss"] / MB, peak / MB,
                      (last["rss"] - first["rss"]) / MB, bound / MB, slope(warm) / 1024,
                      first["fds"], last["fds"], first["threads"], last["threads"]))
        elif not self.failures:
            self.failures.append("too few samples after the warm-up to compare")
        self.report_log()
        for note in self.notes:
            print("note: %s" % note)

    def report_log(self):
        """What the program logged, each message once with its count; numbers, times and
        addresses are folded so that repeats group together."""
        if not self.program_log.exists():
            return
        text = self.program_log.read_text(encoding="utf-8", errors="replace")
        counts = collections.Counter(
            re.sub(r"\d+", "N", line) for line in text.splitlines() if line.strip())
        print("program log (%d lines, %d distinct):" % (sum(counts.values()), len(counts)))
        for line, count in counts.most_common(25):
            print("  %6d  %s" % (count, line[:160]))
        if self.failures:
            print("program log, last lines:")
            for line in text.splitlines()[-20:]:
                print("  " + line[:200])


def slope(samples):
    """Least-squares growth of RSS in bytes per minute over `samples`."""
    n = len(samples)
    mean_t = sum(s["t"] for s in samples) / n
    mean_r = sum(s["rss"] for s in samples) / n
    var = sum((s["t"] - mean_t) ** 2 for s in samples)
    if var == 0:
        return 0.0
    return 60 * sum((s["t"] - mean_t) * (s["rss"] - mean_r) for s in samples) / var


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("seconds", nargs="?", type=int, default=60,
                        help="how long the program runs (default 60, at least 10)")
    args = parser.parse_args()
    if args.seconds < 10:
        parser.error("the run needs at least 10 seconds")
    if not wait_for_binary():
        print("soak: FAILED: %s is missing or still being built" % BIN, file=sys.stderr)
        return 1
    built = datetime.datetime.fromtimestamp(BIN.stat().st_mtime).strftime("%Y-%m-%d %H:%M:%S")
    print("soak: %s (built %s), %d s" % (BIN, built, args.seconds))
    with tempfile.TemporaryDirectory(prefix="tremoria-soak-") as folder:
        soak = Soak(pathlib.Path(folder), args.seconds)
        try:
            soak.run()
        except (OSError, RuntimeError) as error:
            soak.failures.append("the run could not be set up: %s" % error)
    if soak.failures:
        for failure in soak.failures:
            print("soak: FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("soak: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
