#!/usr/bin/env python3
"""Load run of `unisock-demo listen`, the echo server of the UniSock library, on 127.0.0.1.

In turn:
  - many clients connect at once; each sends a line and must get its echo;
  - peers reset their connection (SO_LINGER 0) in the middle of a conversation, some with a
    line half sent, some with echoes still on their way to them;
  - half-closing peers send their lines, end their side (shutdown SHUT_WR) and must still get
    every echo before the server closes;
  - one peer sends lines and never reads: the server must stop reading from it and keep its
    memory (RSS, from /proc) bounded;
  - at the end the server holds as many descriptors (/proc/PID/fd) as it did at the start.

The server's figures are printed: connections served, RSS at the start, its peak and at the end,
descriptors at the start and at the end. The default sizes keep the run short; --full runs the
sizes of a real load (1,000 clients at once, 600 resetting peers, a 200 MB non-reading peer).
Every wait has a deadline: the run ends by itself, passed or failed (exit status 1, with the
reasons). Standard library and tests/support only; traffic goes to 127.0.0.1 only.
"""
import argparse
import os
import resource
import selectors
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import wait_for  # noqa: E402

HOST = "127.0.0.1"
MB = 1 << 20

SIZES = {
    "normal": {
        "clients": 200,
        "resetting": 120,
        "half_closing": 20,
        "half_closing_bytes": 256 * 1024,
        "non_reading_bytes": 96 * MB,
    },
    "full": {
        "clients": 1000,
        "resetting": 600,
        "half_closing": 100,
        "half_closing_bytes": 1 * MB,
        "non_reading_bytes": 200 * MB,
    },
}

# How long each part may take before it counts as failed.
PHASE_SECONDS = 90
# A non-reading peer whose sends have not moved for this long is held back by the server.
STALL_SECONDS = 3
# What the server may grow by while a peer sends to it without reading. Without a limit on its
# send queue it grows by what the peer sends; with one, by that limit and a read or two.
RSS_GROWTH_BOUND = 64 * MB


def rss_bytes(pid):
    with open("/proc/%d/status" % pid) as status:
        for row in status:
            if row.startswith("VmRSS:"):
                return int(row.split()[1]) * 1024
    return 0


def descriptor_count(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def megabytes(count):
    return "%.1f MB" % (count / MB)


def shortened(text, limit=300):
    return text if len(text) <= limit else text[:limit] + " ... (%d characters)" % len(text)


class Server:
    """The echo server under load: its standard output is read and dropped as it comes (it
    prints every line), its standard error kept, its RSS sampled until it ends."""

    def __init__(self, demo):
        # As many descriptors as this run needs; the server inherits the limit.
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        wanted = 8192 if hard == resource.RLIM_INFINITY else min(hard, 8192)
        if soft != resource.RLIM_INFINITY and soft < wanted:
            resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
        self.process = subprocess.Popen([demo, "listen", "--until-stdin-closes", "0"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.pid = self.process.pid
        self.errors = []
        first = self.process.stdout.readline().decode("utf-8", "replace").strip()
        if not first.startswith("listening %s:" % HOST):
            self.process.kill()
            raise SystemExit("unisock-demo did not start listening: %r %s"
                             % (first, self.process.stderr.read().decode("utf-8", "replace")))
        self.port = int(first.rsplit(":", 1)[1])
        self.rss_start = rss_bytes(self.pid)
        self.rss_peak = self.rss_start
        # The peak since the last start_phase().
        self.phase_peak = self.rss_start
        self.descriptors_start = descriptor_count(self.pid)
        # AddressSanitizer keeps freed memory aside for a while (its quarantine): the RSS of such
        # a build grows with what is freed too, and says nothing about what the server holds.
        with open("/proc/%d/maps" % self.pid) as maps:
            self.sanitized = "libasan" in maps.read()
        self._sampling = True
        self._threads = [threading.Thread(target=target, daemon=True)
                         for target in (self._drain_output, self._collect_errors, self._sample)]
        for thread in self._threads:
            thread.start()

    def _drain_output(self):
        while self.process.stdout.read1(1 << 20):
            pass

    def _collect_errors(self):
        for raw in self.process.stderr:
            self.errors.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def _sample(self):
        while self._sampling and self.process.poll() is None:
            try:
                rss = rss_bytes(self.pid)
            except OSError:
                break
            self.rss_peak = max(self.rss_peak, rss)
            self.phase_peak = max(self.phase_peak, rss)
            time.sleep(0.02)

    def alive(self):
        return self.process.poll() is None

    def rss(self):
        return rss_bytes(self.pid)

    def start_phase(self):
        """Starts a new peak of RSS from now on; the RSS now."""
        rss = self.rss()
        self.phase_peak = rss
        return rss

    def descriptors(self):
        return descriptor_count(self.pid)

    def stop(self):
        """Ends the server at the end of its input; its exit status."""
        self._sampling = False
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for thread in self._threads:
            thread.join(10)
        return self.process.returncode


class Peer:
    """One non-blocking client connection driven by a selector: it sends `out`, optionally
    ends its side, and reads what comes back."""

    def __init__(self, name, out, expect, shut_write=False):
        self.name = name
        self.data = out
        self.out = memoryview(out)
        self.expect = expect
        self.shut_write = shut_write
        self.received = bytearray()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setblocking(False)
        self.connected = False
        self.ended = False
        self.failure = None

    def start(self, selector, port):
        code = self.sock.connect_ex((HOST, port))
        if code not in (0, 115):  # EINPROGRESS
            self.failure = os.strerror(code)
            return
        selector.register(self.sock, selectors.EVENT_WRITE | selectors.EVENT_READ, self)

    def done(self):
        if self.failure is not None or self.ended:
            return True
        # A half-closing peer is done at the server's end of the connection, after every echo.
        return not self.shut_write and len(self.received) >= self.expect

    def handle(self, selector, mask):
        if not self.connected and mask & selectors.EVENT_WRITE:
            error = self.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
            if error:
                self.fail(selector, os.strerror(error))
                return
            self.connected = True
        if mask & selectors.EVENT_WRITE and self.out:
            try:
                sent = self.sock.send(self.out)
            except BlockingIOError:
                sent = 0
            except OSError as e:
                self.fail(selector, str(e))
                return
            self.out = self.out[sent:]
            if not self.out:
                if self.shut_write:
                    self.sock.shutdown(socket.SHUT_WR)
                selector.modify(self.sock, selectors.EVENT_READ, self)
        if mask & selectors.EVENT_READ:
            try:
                chunk = self.sock.recv(1 << 16)
            except BlockingIOError:
                return
            except OSError as e:
                self.fail(selector, str(e))
                return
            if not chunk:
                self.ended = True
                selector.unregister(self.sock)
                return
            self.received += chunk
            if len(self.received) >= self.expect and not self.shut_write:
                selector.unregister(self.sock)

    def fail(self, selector, reason):
        self.failure = reason
        try:
            selector.unregister(self.sock)
        except (KeyError, ValueError):
            pass

    def close(self, reset=False):
        if reset:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.close()


def run_peers(peers, port, seconds):
    """Starts every peer at once and drives them until each is done or `seconds` have
    passed."""
    selector = selectors.DefaultSelector()
    for peer in peers:
        peer.start(selector, port)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not all(peer.done() for peer in peers):
        for key, mask in selector.select(timeout=0.5):
            key.data.handle(selector, mask)
    selector.close()


def lines(name, count, width=40):
    return b"".join(("%s line %06d" % (name, i)).ljust(width).encode() + b"\r\n"
                    for i in range(count))


class LoadRun:
    def __init__(self, server, sizes):
        self.server = server
        self.sizes = sizes
        self.failures = []
        self.figures = []

    def check(self, ok, message):
        if not ok:
            self.failures.append(message)

    def clients_at_once(self):
        count = self.sizes["clients"]
        peers = [Peer("client %d" % i, b"client %d says hello\r\n" % i,
                      len(b"client %d says hello\r\n" % i)) for i in range(count)]
        start = time.monotonic()
        run_peers(peers, self.server.port, PHASE_SECONDS)
        took = time.monotonic() - start
        served = sum(1 for p in peers
                     if p.failure is None and bytes(p.received) == p.data)
        for peer in peers:
            peer.close()
        self.figures.append("clients connecting at once: %d of %d served in %.1f s"
                            % (served, count, took))
        self.check(served == count, "only %d of %d clients at once got their echo"
                   % (served, count))

    def resetting_peers(self):
        # Each peer has one line echoed; then half of them send half a line and the other half
        # a burst of lines they do not wait for, and all reset the connection.
        count = self.sizes["resetting"]
        peers = [Peer("reset %d" % i, b"reset peer %d, first line\r\n" % i,
                      len(b"reset peer %d, first line\r\n" % i)) for i in range(count)]
        run_peers(peers, self.server.port, PHASE_SECONDS)
        talked = sum(1 for p in peers if p.failure is None and len(p.received) >= p.expect)
        burst = lines("burst", 2000)
        for i, peer in enumerate(peers):
            try:
                peer.sock.send(b"half a li" if i % 2 else burst)
            except OSError:
                pass
        for peer in peers:
            peer.close(reset=True)
        self.figures.append("peers resetting mid-conversation: %d (%d had an echo first)"
                            % (count, talked))
        self.check(talked == count, "only %d of %d resetting peers had their first echo"
                   % (talked, count))
        self.check(self.server.alive(), "the server ended after the resets")
        probe = Peer("probe", b"still there?\r\n", len(b"still there?\r\n"))
        run_peers([probe], self.server.port, PHASE_SECONDS)
        probe.close()
        self.check(bytes(probe.received) == b"still there?\r\n",
                   "no echo after the resets: %s" % (probe.failure or bytes(probe.received)))

    def half_closing_peers(self):
        count = self.sizes["half_closing"]
        per_peer = self.sizes["half_closing_bytes"]
        data = [lines("half %d" % i, per_peer // 42) for i in range(count)]
        peers = [Peer("half %d" % i, data[i], len(data[i]), shut_write=True)
                 for i in range(count)]
        run_peers(peers, self.server.port, PHASE_SECONDS)
        whole = sum(1 for p, sent in zip(peers, data)
                    if p.failure is None and p.ended and bytes(p.received) == sent)
        for peer in peers:
            peer.close()
        self.figures.append("half-closing peers: %d of %d got every echo (%s each)"
                            % (whole, count, megabytes(len(data[0]))))
        self.check(whole == count, "only %d of %d half-closing peers got every echo"
                   % (whole, count))

    def non_reading_peer(self):
        target = self.sizes["non_reading_bytes"]
        rss_before = self.server.start_phase()
        peer = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # A small window: what the kernel holds for this peer stays small too.
        peer.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
        peer.settimeout(PHASE_SECONDS)
        peer.connect((HOST, self.server.port))
        peer.setblocking(False)
        block = lines("unread", 25000)  # about 1 MB
        sent = 0
        moved = time.monotonic()
        deadline = time.monotonic() + PHASE_SECONDS
        selector = selectors.DefaultSelector()
        selector.register(peer, selectors.EVENT_WRITE)
        while sent < target and time.monotonic() < deadline:
            if not selector.select(timeout=0.2):
                if time.monotonic() - moved > STALL_SECONDS:
                    break
                continue
            offset = sent % len(block)
            try:
                n = peer.send(block[offset:offset + min(len(block) - offset, target - sent)])
            except BlockingIOError:
                continue
            sent += n
            moved = time.monotonic()
        selector.close()
        held_back = sent < target
        time.sleep(0.5)  # the server's last reads and echoes come to rest
        grown = self.server.phase_peak - rss_before
        peer.close()  # with echoes unread, the close resets the connection
        self.figures.append("non-reading peer: sent %s of %s before the server stopped reading; "
                            "server RSS grew by %s" % (megabytes(sent), megabytes(target),
                                                       megabytes(grown)))
        self.check(held_back, "the server read all %s of a peer that never reads"
                   % megabytes(target))
        if self.server.sanitized:
            self.figures.append("(AddressSanitizer build: its RSS is not held to %s)"
                                % megabytes(RSS_GROWTH_BOUND))
        else:
            self.check(grown <= RSS_GROWTH_BOUND,
                       "the server grew by %s for a peer that never reads (bound %s)"
                       % (megabytes(grown), megabytes(RSS_GROWTH_BOUND)))

    def descriptors_back(self):
        start = self.server.descriptors_start
        wait_for(lambda: self.server.descriptors() == start, PHASE_SECONDS, interval=0.05)
        end = self.server.descriptors()
        self.figures.append("server descriptors: start %d, end %d" % (start, end))
        self.check(end == start, "the server holds %d descriptors, %d at the start"
                   % (end, start))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--full", action="store_true",
                        help="the full sizes: 1,000 clients at once, 600 resetting peers, "
                             "a 200 MB non-reading peer")
    parser.add_argument("--demo", default=os.environ.get("UNISOCK_DEMO"),
                        help="the unisock-demo program (default: $UNISOCK_DEMO)")
    args = parser.parse_args()
    if not args.demo or not os.access(args.demo, os.X_OK):
        parser.error("no unisock-demo program: give --demo PATH or set UNISOCK_DEMO")
    sizes = SIZES["full" if args.full else "normal"]

    signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    server = Server(args.demo)
    run = LoadRun(server, sizes)
    try:
        for part in (run.clients_at_once, run.resetting_peers, run.half_closing_peers,
                     run.non_reading_peer, run.descriptors_back):
            if not server.alive():
                run.failures.append("the server ended (status %s) before %s"
                                    % (server.process.returncode, part.__name__))
                break
            part()
        rss_end = server.rss() if server.alive() else 0
    finally:
        status = server.stop()
    run.figures.append("server RSS: start %s, peak %s, end %s"
                       % (megabytes(server.rss_start), megabytes(server.rss_peak),
                          megabytes(rss_end)))
    run.check(status == 0, "the server ended with status %s" % status)
    reports = [line for line in server.errors if "Sanitizer" in line or "runtime error" in line]
    run.check(not reports, "sanitizer reports:\n  " + "\n  ".join(reports[:20]))

    for figure in run.figures:
        print(figure)
    if run.failures:
        print("FAILED:\n  " + "\n  ".join(run.failures))
        # A message may join thousands of reports of the same failure: its start tells enough.
        tail = [shortened(line) for line in server.errors if line not in reports][-10:]
        if tail:
            print("the server's last messages:\n  " + "\n  ".join(tail))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
