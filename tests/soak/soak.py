#!/usr/bin/env python3
"""Soak run of the real tremoria program: hours of refreshes pressed into minutes.

The monitor runs headless (offscreen platform) with a refresh every second against an FDSN
service on 127.0.0.1 whose replies change as a real one's do: now and then a new newest event
(sometimes two), and now and then a bad reply (status 500, garbage, an empty body, a body cut
short). "Auto" and Google Earth are on, the speech and message switches too, so new events are
spoken and sent through stand-in companion programs, notified on a session bus of the run's own
and, ten seconds later, written to posizione.kml and handed to a stand-in xdg-open.

Beside the FDSN service runs a push service (tests/support/push_server.py), whose address the
run writes as TempoReale. Every few seconds it pushes: a create of the quake the service has
just listed, of a quake it never lists, an update, far-away, old and small quakes, and hostile
frames (not JSON, binary, a field missing or of the wrong kind, another action). Whenever the
program's connection has lasted longer than the program waits before its shortest retry again,
the connection is ended: dropped, dropped with the next opening refused, or closed by the
program itself over a frame over 64 KiB or a text frame that is not UTF-8. The program must
connect again after every end, and send nothing but pings.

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
from push_server import PushServer, emsc_frame  # noqa: E402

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

# One push every PUSH_EVERY seconds, the kinds of PUSH_STEPS in turn.
PUSH_EVERY = 2.0
PUSH_STEPS = ("listed", "far", "hostile", "unlisted", "update", "hostile", "old", "below",
              "hostile")
# Frames the program must skip without stopping: (name, payload, sent as binary).
HOSTILE = (
    ("not JSON", '{"action": "create", "data": {"type": "Feature"', False),
    ("JSON array", "[1, 2, 3]", False),
    ("binary", bytes(range(256)) * 4, True),
    ("another action", emsc_frame(action="delete", unid="20260101_0999999"), False),
    ("magnitude missing", emsc_frame(unid="20260101_0999998").replace('"mag":3.4,', ""), False),
    ("magnitude as text", emsc_frame(unid="20260101_0999997").replace('"mag":3.4', '"mag":"3.4"'),
     False),
    ("time unreadable", emsc_frame(unid="20260101_0999996").replace('"time":"', '"time":"x'),
     False),
    ("no properties", '{"action": "create", "data": {"type": "Feature", "id": "x"}}', False),
)
# The program's connection is ended now and then, the kinds of ENDINGS in turn; "oversize" and
# "not UTF-8" are frames its socket closes the connection over itself. The program waits 1 s
# before it tries again, doubled for each try since it last stayed connected STABLE_AFTER
# seconds, ±20 %. The pusher counts those tries too: it ends a connection QUICK_END_AFTER seconds
# old (time for a ping: the program pings every 15 s) while the wait that follows stays within
# QUICK_WAIT seconds, and otherwise one that has lasted past STABLE_AFTER, which brings the wait
# back to 1 s. So the program always has a prompt chance to come back, however many ends came
# before.
ENDINGS = ("drop", "oversize", "drop, next opening refused", "not UTF-8")
STABLE_AFTER = 30
QUICK_END_AFTER = 16
QUICK_WAIT = 4
# Seconds after an end within which the program must have connected again (the longest wait
# above, twice with a refused opening, and its jitter). No end is made closer than this to the
# end of the run.
RECONNECT_WITHIN = 20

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
        self.newest = None
        now = datetime.datetime.now(datetime.timezone.utc)
        self.lines = [self._line(now - datetime.timedelta(hours=3 * (i + 1)), i)
                      for i in range(size)]

    def _line(self, when, n):
        self.next_id += 1
        self.made = {"id": self.next_id, "time": when, "lat": round(37.5 + (n * 0.37) % 8, 4),
                     "lon": round(8.5 + (n * 0.53) % 10, 4), "depth": round(2 + (n * 1.7) % 30, 1),
                     "mag": float(MAGNITUDES[n % len(MAGNITUDES)])}
        return "%d|%s|%.4f|%.4f|%.1f|SURVEY-INGV||||ML|%s|--|%s\n" % (
            self.next_id, when.strftime("%Y-%m-%dT%H:%M:%S.%f"), self.made["lat"],
            self.made["lon"], self.made["depth"], MAGNITUDES[n % len(MAGNITUDES)],
            PLACES[n % len(PLACES)])

    def add(self, count):
        """Adds `count` new events at the top; the newest is kept as `newest` (its EventID,
        time, point, depth and magnitude)."""
        now = datetime.datetime.now(datetime.timezone.utc)
        fresh = []
        for i in range(count):
            fresh.append(self._line(now - datetime.timedelta(seconds=30 + 40 * i),
                                    self.next_id + i))
            if i == 0:
                self.newest = self.made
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


class Pusher:
    """Pushes to the program every PUSH_EVERY seconds, in a thread of its own, and ends its
    connection now and then (see PUSH_STEPS, HOSTILE, ENDINGS). Counts what reached it."""

    def __init__(self, server, service, ends_until):
        self.server = server
        self.service = service
        self.ends_until = ends_until
        self.lock = threading.Lock()
        self.reached = collections.Counter()  # kind -> frames that reached the program
        self.ends = []  # (time.monotonic(), kind) of each end of a connection
        self.tries = 0  # the program's tries to connect since it last stayed connected
        self.unlisted = 0
        self.last_unlisted = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, name="pusher", daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.stopping.set()
        self.thread.join(timeout=scaled(10))

    def frames(self):
        with self.lock:
            return sum(self.reached.values())

    def _run(self):
        step = hostile = 0
        while not self.stopping.wait(PUSH_EVERY):
            if self._end_due():
                self._end()
                continue
            kind = PUSH_STEPS[step % len(PUSH_STEPS)]
            step += 1
            if kind == "hostile":
                name, payload, binary = HOSTILE[hostile % len(HOSTILE)]
                hostile += 1
                sent = self.server.push_binary(payload) if binary else self.server.push(payload)
                kind = "hostile: " + name
            else:
                frame = self._frame(kind)
                if frame is None:
                    continue
                sent = self.server.push(frame)
            if sent:
                with self.lock:
                    self.reached[kind] += 1

    def _frame(self, kind):
        now = datetime.datetime.now(datetime.timezone.utc)
        if kind == "listed":
            with self.service.lock:
                event = self.service.catalog.newest
            if event is None:
                return None
            # The same quake as the service's newest event, as the push service reports it a
            # moment apart.
            return emsc_frame(unid="20260101_%07d" % (event["id"] % 10000000),
                              time=event["time"] + datetime.timedelta(seconds=1.5),
                              lat=event["lat"] + 0.02, lon=event["lon"] - 0.03,
                              depth_km=event["depth"], mag=event["mag"] + 0.1)
        if kind in ("unlisted", "update"):
            if kind == "unlisted" or self.last_unlisted is None:
                self.unlisted += 1
                self.last_unlisted = {"unid": "20260102_%07d" % self.unlisted, "time": now,
                                      "lat": 43.1 + 0.01 * (self.unlisted % 50),
                                      "lon": 12.4 + 0.01 * (self.unlisted % 70), "mag": 3.6}
                return emsc_frame(unid=self.last_unlisted["unid"], time=now,
                                  lat=self.last_unlisted["lat"], lon=self.last_unlisted["lon"],
                                  depth_km=10.0, mag=3.6)
            e = self.last_unlisted
            return emsc_frame("update", e["unid"], e["time"], e["lat"], e["lon"], 11.0,
                              e["mag"] + 0.2, lastupdate=now)
        if kind == "far":
            return emsc_frame(unid="20260103_%07d" % int(now.timestamp() % 1e7), time=now,
                              lat=-20.5, lon=-69.1, depth_km=95.0, mag=5.1, magtype="mww",
                              region="NORTHERN CHILE", auth="GFZ")
        if kind == "old":
            return emsc_frame(unid="20260104_%07d" % int(now.timestamp() % 1e7),
                              time=now - datetime.timedelta(hours=2), lat=44.2, lon=10.9,
                              mag=3.9, region="NORTHERN ITALY")
        # "below": under the list's threshold (2.0)
        return emsc_frame(unid="20260105_%07d" % int(now.timestamp() % 1e7), time=now,
                          lat=42.1, lon=13.5, mag=1.2)

    def _age(self):
        """Seconds the current connection has lasted; None without one."""
        connects = [e["at"] for e in self.server.log if e["what"] == "connect"]
        if not connects or not self.server.connections:
            return None
        return time.monotonic() - connects[-1]

    def _end_due(self):
        age = self._age()
        if time.monotonic() >= self.ends_until or age is None:
            return False
        return age > STABLE_AFTER + PUSH_EVERY or \
            (age >= QUICK_END_AFTER and 2 ** self.tries <= QUICK_WAIT)

    def _end(self):
        with self.lock:
            kind = ENDINGS[len(self.ends) % len(ENDINGS)]
        at = time.monotonic()
        if (self._age() or 0) > STABLE_AFTER:
            self.tries = 0
        if kind.startswith("drop"):
            if kind != "drop":
                self.server.refuse(True, count=1)
            done = self.server.drop()
        elif kind == "oversize":
            done = self.server.push(emsc_frame(unid="20260106_0000001",
                                               region="X" * (70 * 1024)))
        else:
            done = self.server.push(b'{"action": "create", "data": "\xff\xfe\xfd"}')
        if done:
            self.tries += 2 if kind.endswith("refused") else 1
            with self.lock:
                self.ends.append((at, kind))
        elif kind != "drop":
            self.server.refuse(False)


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
            "AttSms=True\ngoogle=False\nNotifiche=True\n", self.push_server.url))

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
                "opened": opened, "placemarks": placemarks, "pushed": self.pusher.frames(),
                "connects": self.push_server.connects}

    def run(self):
        self.service = SoakService()
        self.push_server = PushServer().start()
        self.pusher = Pusher(self.push_server, self.service,
                             time.monotonic() + self.seconds - RECONNECT_WITHIN)
        try:
            self.prepare()
            self.start_program(self.start_bus())
            self.pusher.start()
            self.watch()
            self.pusher.stop()
            if self.program.poll() is None:
                self.check_push()
                self.check_map_file()
                self.close_program()
        finally:
            self.pusher.stop()
            self.stop_all()
        self.report()

    def check_push(self):
        """The program connected to the push service, again after every end of its connection,
        and sent it nothing but pings and pongs."""
        server = self.push_server
        if not server.connects:
            self.failures.append("the program never connected to the push service at %s "
                                 "(TempoReale)" % server.url)
            return
        for at, kind in self.pusher.ends:
            if not server.wait_for(lambda s: any(e["what"] == "connect" and e["at"] > at
                                                 for e in s.log), RECONNECT_WITHIN):
                self.failures.append("the program did not connect to the push service again "
                                     "within %d s of the end at %.0f s (%s)"
                                     % (RECONNECT_WITHIN, at - self.started, kind))
        if server.received:
            self.failures.append("the program sent %d messages to the push service, the first: "
                                 "%r" % (len(server.received), server.received[0][2][:80]))

    def watch(self):
        started = self.started = time.monotonic()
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
        self.push_server.stop()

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
        print("%7s %9s %5s %7s %7s %6s %5s %8s %6s %6s %6s %5s" % (
            "t/s", "RSS/MB", "fds", "threads", "served", "spoken", "sent", "notified",
            "opened", "placem", "pushed", "conn"))
        for s in self.samples:
            print("%7.1f %9.2f %5d %7d %7d %6d %5d %8d %6d %6d %6d %5d" % (
                s["t"], s["rss"] / MB, s["fds"], s["threads"], s["served"], s["spoken"],
                s["sent"], s["notified"], s["opened"], s["placemarks"], s["pushed"],
                s["connects"]))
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
        self.report_push()
        self.report_log()
        for note in self.notes:
            print("note: %s" % note)

    def report_push(self):
        server, pusher = self.push_server, self.pusher
        whats = collections.Counter(e["what"] for e in server.log)
        closes = collections.Counter(e["detail"] for e in server.log if e["what"] == "close frame")
        print("push: frames that reached the program %d (%s); connection ends %d (%s); "
              "connects %d, refused %d, close frames from the program %s, pings %d"
              % (pusher.frames(), ", ".join("%s %d" % kv for kv in sorted(pusher.reached.items())),
                 len(pusher.ends),
                 ", ".join("%s %d" % kv for kv in
                           sorted(collections.Counter(k for _, k in pusher.ends).items())),
                 whats["connect"], whats["refused"],
                 dict(closes) or "none", server.pings))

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
