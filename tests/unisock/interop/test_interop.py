#!/usr/bin/env python3
"""unisock-demo, the UniSock library's example program, talking to other programs on loopback:
netcat and socat sending lines to its echo server, a Python line server answering its client,
and 100 MiB files going both ways between it and socat."""
import hashlib
import os
import pathlib
import resource
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest

DEMO = os.environ["UNISOCK_DEMO"]
SOURCE = pathlib.Path(os.environ["TREMORIA_SOURCE"])

sys.path.insert(0, str(SOURCE / "tests/support"))
from e2e import wait_for  # noqa: E402

# The watchdog of every wait: far longer than any step takes on loopback.
TIMEOUT = 60
UTF8_LINE = "città àèìòù €"


def free_port():
    """A loopback port that nothing uses right now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def is_listening(port):
    """Whether some socket listens on `port`, read from the kernel's table without connecting
    (a connection would use up a listener that takes only one)."""
    with open("/proc/net/tcp") as table:
        for row in table.readlines()[1:]:
            fields = row.split()
            if int(fields[1].split(":")[1], 16) == port and fields[3] == "0A":
                return True
    return False


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def run(args, data=b""):
    """Runs a program to its end with `data` on its standard input."""
    return subprocess.run(args, input=data, capture_output=True, timeout=TIMEOUT)


class Demo:
    """A running unisock-demo whose standard output and error are collected as they come. With
    `descriptors` it may have at most that many open."""

    def __init__(self, *args, descriptors=None):
        def limit_descriptors():
            hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
            resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, hard))

        self.process = subprocess.Popen([DEMO, *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=limit_descriptors if descriptors else None)
        self.lines = []
        self.errors = []
        self._readers = [threading.Thread(target=self._collect, args=(stream, store), daemon=True)
                         for stream, store in ((self.process.stdout, self.lines),
                                               (self.process.stderr, self.errors))]
        for reader in self._readers:
            reader.start()

    @staticmethod
    def _collect(stream, store):
        for raw in stream:
            store.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def has_lines(self, *expected):
        return wait_for(lambda: all(line in self.lines for line in expected), TIMEOUT)

    def port(self):
        """The port of the "listening 127.0.0.1:PORT" line it prints first."""
        if not wait_for(lambda: self.lines or self.process.poll() is not None, TIMEOUT):
            raise AssertionError("unisock-demo printed nothing")
        if not self.lines or not self.lines[0].startswith("listening 127.0.0.1:"):
            raise AssertionError("not listening: %s" % (self.lines + self.errors))
        return int(self.lines[0].rsplit(":", 1)[1])

    def wait(self):
        code = self.process.wait(timeout=TIMEOUT)
        for reader in self._readers:
            reader.join(TIMEOUT)
        return code

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.wait()
        self.process.stdin.close()
        self.process.stdout.close()
        self.process.stderr.close()


class DemoTestCase(unittest.TestCase):
    def setUp(self):
        self.demos = []

    def tearDown(self):
        for demo in self.demos:
            demo.stop()

    def start(self, *args, descriptors=None):
        demo = Demo(*args, descriptors=descriptors)
        self.demos.append(demo)
        return demo


def read_line(connection):
    """Reads up to and including the next line feed (or to the end of the connection)."""
    data = b""
    while not data.endswith(b"\n"):
        chunk = connection.recv(1)
        if not chunk:
            break
        data += chunk
    return data


class EchoServerTest(DemoTestCase):
    """`unisock-demo listen`: text lines in, the same lines back."""

    def test_echoes_lines_from_netcat_and_socat(self):
        server = self.start("listen", "--until-stdin-closes", "0")
        port = server.port()
        nc = ["nc", "-N", "127.0.0.1", str(port)]
        # -t: after its input ends socat waits this long for the echo; the server's close
        # ends it sooner.
        socat = ["socat", "-t", str(TIMEOUT), "STDIO", "TCP:127.0.0.1:%d" % port]
        cases = [
            ("nc, CR LF", nc, b"first\r\nsecond\r\n", ["first", "second"]),
            ("socat, LF", socat, b"third\nfourth\n", ["third", "fourth"]),
            ("nc, UTF-8", nc, (UTF8_LINE + "\r\n").encode(), [UTF8_LINE]),
            ("socat, UTF-8 and LF", socat, (UTF8_LINE + " 1\n" + UTF8_LINE + " 2\n").encode(),
             [UTF8_LINE + " 1", UTF8_LINE + " 2"]),
            # Not UTF-8 (Windows-1252 "café € 5"): the same single bytes come back.
            ("nc, not UTF-8", nc, b"caf\xe9 \x80 5\r\n", []),
        ]
        for name, peer, data, lines in cases:
            with self.subTest(name):
                result = run(peer, data)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, data)
                self.assertTrue(server.has_lines(*("line: " + line for line in lines)),
                                server.lines)
        self.assertEqual(sum(line.startswith("connect 127.0.0.1:") for line in server.lines),
                         len(cases))
        self.assertTrue(wait_for(
            lambda: sum(line.startswith("closing 127.0.0.1:") for line in server.lines)
            == len(cases), TIMEOUT), server.lines)
        server.process.stdin.close()
        self.assertEqual(server.wait(), 0, server.errors)

    def test_serves_connections_at_once(self):
        server = self.start("listen", "--until-stdin-closes", "0")
        port = server.port()
        with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as a, \
                socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as b:
            a.sendall(b"a one\r\n")
            b.sendall(b"b one\n")
            self.assertEqual(read_line(b), b"b one\n")
            self.assertEqual(read_line(a), b"a one\r\n")
            b.sendall(b"b two\n")
            a.sendall((UTF8_LINE + "\r\n").encode())
            self.assertEqual(read_line(a), (UTF8_LINE + "\r\n").encode())
            self.assertEqual(read_line(b), b"b two\n")
        self.assertTrue(server.has_lines("line: a one", "line: b one", "line: b two",
                                         "line: " + UTF8_LINE), server.lines)
        self.assertTrue(wait_for(
            lambda: sum(line.startswith("closing ") for line in server.lines) == 2, TIMEOUT),
            server.lines)

    def test_half_closing_peer_gets_every_echo(self):
        # A peer that sends eight megabytes of lines, ends its side and reads only a moment
        # later: the server has read everything and met the end while half the echoes still
        # wait in its queue (the kernel holds about 4 MB for a peer with a small window). They
        # come back before the close.
        server = self.start("listen", "--until-stdin-closes", "0")
        port = server.port()
        data = b"".join(b"line %06d of the half-closing peer\r\n" % i for i in range(200000))
        with socket.socket() as peer:
            peer.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
            peer.settimeout(TIMEOUT)
            peer.connect(("127.0.0.1", port))
            peer.sendall(data)
            peer.shutdown(socket.SHUT_WR)
            self.assertTrue(wait_for(lambda: any(line.startswith("closing ")
                                                 for line in server.lines), TIMEOUT),
                            server.lines)
            echoed = b""
            while True:
                chunk = peer.recv(1 << 16)
                if not chunk:
                    break
                echoed += chunk
        self.assertEqual(len(echoed), len(data))
        self.assertEqual(echoed, data)

    def test_keeps_serving_when_out_of_descriptors(self):
        # The server may hold 32 descriptors and 48 clients connect: those it cannot accept wait
        # in its queue. It says so once, goes on echoing for the clients it took, and takes the
        # waiting ones as descriptors come free.
        server = self.start("listen", "--until-stdin-closes", "0", descriptors=32)
        port = server.port()
        clients = []
        try:
            for i in range(48):
                client = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
                clients.append(client)
                client.sendall(b"client %d\r\n" % i)
            refused = "cannot accept a connection"
            self.assertTrue(wait_for(lambda: any(refused in line for line in server.errors),
                                     TIMEOUT), server.errors)
            # Once this line is printed, so is every connection taken before the report.
            clients[0].sendall(b"still served\r\n")
            self.assertTrue(server.has_lines("line: still served"), server.lines + server.errors)
            served = sum(line.startswith("connect 127.0.0.1:") for line in server.lines)
            self.assertGreater(served, 0)
            self.assertLess(served, len(clients))
            self.assertEqual(read_line(clients[0]), b"client 0\r\n")
            self.assertEqual(read_line(clients[0]), b"still served\r\n")
            for i in range(1, served):
                self.assertEqual(read_line(clients[i]), b"client %d\r\n" % i)
            # Trying again all the while, quietly. (A sanitizer's own checks need descriptors too
            # and may print at that moment: the server's report is found by its text.)
            time.sleep(1)
            self.assertIsNone(server.process.poll(), server.errors)
            reports = [line for line in server.errors if refused in line]
            self.assertEqual(len(reports), 1, server.errors)
            self.assertIn("Too many open files.", reports[0])

            # Each close makes room for the next client waiting.
            for i in range(served):
                clients[i].close()
            for i in range(served, len(clients)):
                self.assertEqual(read_line(clients[i]), b"client %d\r\n" % i)
                clients[i].close()
        finally:
            for client in clients:
                client.close()
        server.process.stdin.close()
        self.assertEqual(server.wait(), 0, server.errors)

    def test_ends_on_sigterm_and_at_end_of_input(self):
        by_signal = self.start("listen", "0")
        by_signal.port()
        by_signal.process.send_signal(signal.SIGTERM)
        self.assertEqual(by_signal.wait(), 0, by_signal.errors)

        by_input = self.start("listen", "--until-stdin-closes", "0")
        by_input.port()
        by_input.process.stdin.close()
        self.assertEqual(by_input.wait(), 0, by_input.errors)


class LineServer(socketserver.ThreadingTCPServer):
    """Answers every CR LF or LF line with its upper-case form and CR LF, and closes the
    connection after the line "bye". Keeps the raw lines it received."""
    daemon_threads = True

    def __init__(self):
        self.received = []
        super().__init__(("127.0.0.1", 0), LineHandler)


class LineHandler(socketserver.StreamRequestHandler):
    def handle(self):
        for raw in self.rfile:
            self.server.received.append(raw)
            line = raw.decode("utf-8").rstrip("\r\n")
            self.wfile.write((line.upper() + "\r\n").encode("utf-8"))
            if line == "bye":
                return


class LineClientTest(DemoTestCase):
    """`unisock-demo connect`: standard input out as lines, the answers printed."""

    def setUp(self):
        super().setUp()
        self.server = LineServer()
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.port = self.server.server_address[1]

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        super().tearDown()

    def test_talks_to_a_python_line_server(self):
        cases = [
            ("by address, until the echo", ["--expect-echo", "127.0.0.1"],
             "hello\n%s\n" % UTF8_LINE, ["HELLO", UTF8_LINE.upper()]),
            ("by name, until the echo", ["--expect-echo", "localhost"],
             "by name\n", ["BY NAME"]),
            ("until the peer closes", ["127.0.0.1"], "one\r\nbye\n", ["ONE", "BYE"]),
        ]
        for name, args, data, answers in cases:
            with self.subTest(name):
                self.server.received.clear()
                result = run([DEMO, "connect", *args, str(self.port)], data.encode())
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode().splitlines(), answers)
                # UTF-8 lines ending in CR LF went out, whatever ended them on the input.
                self.assertEqual(self.server.received,
                                 [line.encode() + b"\r\n" for line in data.splitlines()])


class FailureTest(unittest.TestCase):
    """Failures end the program with a reason on standard error and a non-zero status."""

    def test_failures_are_reported(self):
        nobody = str(free_port())
        cases = [
            ("connect, refused", ["connect", "127.0.0.1", nobody], 1, "Connection refused."),
            ("send, refused", ["send", "127.0.0.1", nobody, DEMO], 1, "Connection refused."),
            ("connect, unknown host", ["connect", "no-such-host.invalid", "80"], 1,
             "host not found."),
            ("send, missing file", ["send", "127.0.0.1", nobody, "/no/such/file"], 1,
             "/no/such/file"),
            ("no command", [], 2, "Usage:"),
            ("unknown command", ["fly"], 2, "Usage:"),
            ("missing argument", ["receive", "0"], 2, "Usage:"),
            ("port out of range", ["connect", "127.0.0.1", "65536"], 2, "Usage:"),
        ]
        for name, args, code, reason in cases:
            with self.subTest(name):
                result = run([DEMO, *args])
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(reason.lower(), result.stderr.decode().lower())


class FileTransferTest(DemoTestCase):
    """Raw bytes: a 100 MiB file sent and received, compared by SHA-256."""

    SIZE = 100 << 20

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.source = pathlib.Path(cls.tmp.name) / "source.bin"
        with open(cls.source, "wb") as f:
            for _ in range(cls.SIZE >> 20):
                f.write(os.urandom(1 << 20))
        cls.digest = sha256(cls.source)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        super().setUp()
        self.target = pathlib.Path(self.tmp.name) / "target.bin"
        self.target.unlink(missing_ok=True)

    def tearDown(self):
        self.target.unlink(missing_ok=True)
        super().tearDown()

    def test_send_to_socat(self):
        port = free_port()
        receiver = subprocess.Popen(
            ["socat", "-u", "TCP-LISTEN:%d,reuseaddr,bind=127.0.0.1" % port,
             "OPEN:%s,creat,trunc" % self.target], stderr=subprocess.PIPE)
        try:
            self.assertTrue(wait_for(lambda: is_listening(port), TIMEOUT), "socat not listening")
            result = run([DEMO, "send", "127.0.0.1", str(port), str(self.source)])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("sent %d bytes" % self.SIZE, result.stderr.decode())
            self.assertEqual(receiver.wait(timeout=TIMEOUT), 0)
        finally:
            if receiver.poll() is None:
                receiver.kill()
            receiver.communicate()
        self.assertEqual(sha256(self.target), self.digest)

    def test_receive_from_socat(self):
        receiver = self.start("receive", "0", str(self.target))
        port = receiver.port()
        result = run(["socat", "-u", "OPEN:%s" % self.source, "TCP:127.0.0.1:%d" % port])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(receiver.wait(), 0, receiver.errors)
        self.assertIn("received %d bytes" % self.SIZE, receiver.errors)
        self.assertEqual(sha256(self.target), self.digest)


if __name__ == "__main__":
    for tool in ("nc", "socat"):
        if not shutil.which(tool):
            sys.exit("%s is missing: scripts/deps installs it" % tool)
    unittest.main()
