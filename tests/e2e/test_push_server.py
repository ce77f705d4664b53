#!/usr/bin/env python3
"""The loopback push service of the end-to-end and soak runs (tests/support/push_server.py),
seen from a WebSocket client written here on raw sockets: the opening handshake, frames of every
length form to several clients, pings and their pongs, what a client sends, the close
handshake, dropped and refused connections, the frames it builds, and the program with its
control endpoint."""
import base64
import json
import os
import pathlib
import socket
import struct
import subprocess
import sys
import tempfile
import unittest
import urllib.request
from datetime import datetime, timedelta, timezone

SOURCE = pathlib.Path(os.environ.get("TREMORIA_SOURCE")
                      or pathlib.Path(__file__).resolve().parents[2])
sys.path.insert(0, str(SOURCE / "tests/support"))
from e2e import scaled, stop, wait_for  # noqa: E402
from push_server import (BINARY, CLOSE, CONTINUATION, PING, PONG, TEXT,  # noqa: E402
                         PushServer, accept_key, emsc_frame, frame_bytes, read_frame)


class Client:
    """A WebSocket client on a raw socket: it sends the upgrade request and masked frames and
    reads the server's frames. Every read waits at most ten seconds (scaled)."""

    def __init__(self, port, path="/standing_order/websocket", upgrade=True):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=scaled(10))
        self.key = base64.b64encode(os.urandom(16)).decode("ascii")
        headers = ["GET %s HTTP/1.1" % path, "Host: 127.0.0.1:%d" % port]
        if upgrade:
            headers += ["Upgrade: websocket", "Connection: Upgrade",
                        "Sec-WebSocket-Key: " + self.key, "Sec-WebSocket-Version: 13"]
        self.sock.sendall(("\r\n".join(headers) + "\r\n\r\n").encode("ascii"))
        answer = b""
        # Byte by byte, so that no frame after the answer is taken with it.
        while not answer.endswith(b"\r\n\r\n") and len(answer) < 16384:
            byte = self.sock.recv(1)
            if not byte:
                break
            answer += byte
        lines = answer.decode("latin-1").split("\r\n")
        self.status = lines[0]
        self.headers = {name.strip().lower(): value.strip()
                        for name, _, value in (line.partition(":") for line in lines[1:] if line)}

    def send(self, opcode, payload, fin=True, masked=True):
        self.sock.sendall(frame_bytes(opcode, payload, fin, os.urandom(4) if masked else None))

    def read(self):
        """The next frame as (fin, opcode, payload); None at the end of the connection."""
        return read_frame(self.sock, masked=False, limit=1 << 24)

    def close(self):
        self.sock.close()


class PushServerTest(unittest.TestCase):
    def setUp(self):
        self.server = PushServer().start()
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()
        self.server.stop()

    def connect(self, **kwargs):
        client = Client(self.server.port, **kwargs)
        self.clients.append(client)
        return client

    def test_accept_key_of_the_protocol_example(self):
        self.assertEqual(accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=")

    def test_upgrade_is_answered_and_logged(self):
        self.assertTrue(self.server.url.startswith("ws://127.0.0.1:"))
        self.assertEqual(self.server.url, "ws://127.0.0.1:%d/" % self.server.port)
        client = self.connect()
        self.assertEqual(client.status, "HTTP/1.1 101 Switching Protocols")
        self.assertEqual(client.headers["upgrade"].lower(), "websocket")
        self.assertEqual(client.headers["sec-websocket-accept"], accept_key(client.key))
        self.assertTrue(self.server.wait_for_client())
        self.assertEqual(self.server.connections, 1)
        self.assertEqual([(e["what"], e["detail"]) for e in self.server.log],
                         [("connect", "/standing_order/websocket")])

    def test_frames_of_every_length_form_reach_every_client(self):
        # (what is pushed, its opcode, the 7-bit length the frame's second byte must carry)
        cases = [
            ("empty text", "", TEXT, 0),
            ("text of 125 bytes", "x" * 125, TEXT, 125),
            ("text of 126 bytes", "x" * 126, TEXT, 126),
            ("text of 65535 bytes", "x" * 65535, TEXT, 126),
            ("text of 65536 bytes", "x" * 65536, TEXT, 127),
            ("text over 64 KiB", "x" * 70000, TEXT, 127),
            ("text not ASCII", "M 3.4 \u00b7 12 km da Perugia (PG)", TEXT, 30),
            ("binary", bytes(range(256)) * 3, BINARY, 126),
        ]
        clients = [self.connect(), self.connect()]
        self.assertTrue(self.server.wait_for(lambda s: s.connections == 2))
        for name, what, opcode, length_code in cases:
            with self.subTest(name):
                if opcode == TEXT:
                    self.assertEqual(self.server.push(what), 2)
                    payload = what.encode("utf-8")
                else:
                    self.assertEqual(self.server.push_binary(what), 2)
                    payload = what
                for client in clients:
                    head = client.sock.recv(2, socket.MSG_WAITALL)
                    self.assertEqual(head[0], 0x80 | opcode)  # final, no reserved bits
                    self.assertEqual(head[1], length_code)  # unmasked, shortest form
                    extended = {126: 2, 127: 8}.get(length_code, 0)
                    rest = client.sock.recv(extended, socket.MSG_WAITALL) if extended else b""
                    size = struct.unpack("!H" if extended == 2 else "!Q", rest)[0] \
                        if extended else length_code
                    self.assertEqual(size, len(payload))
                    body = client.sock.recv(size, socket.MSG_WAITALL) if size else b""
                    self.assertEqual(body, payload)

    def test_each_ping_gets_its_payload_back_unless_silent(self):
        client = self.connect()
        client.send(PING, b"first")
        self.assertEqual(client.read(), (True, PONG, b"first"))
        # A ping while silent goes unanswered: the next frame is the answer to the ping after
        # it, sent once the server speaks again.
        self.server.set_silent(True)
        client.send(PING, b"unanswered")
        self.assertTrue(self.server.wait_for(lambda s: s.pings == 2))
        self.server.set_silent(False)
        client.send(PING, b"")
        self.assertEqual(client.read(), (True, PONG, b""))

    def test_what_clients_send_is_read_whole(self):
        client = self.connect()
        client.send(TEXT, "Segnalato ".encode("utf-8"), fin=False)
        client.send(PING, b"between fragments")
        client.send(CONTINUATION, "da EMSC \u00b7".encode("utf-8"))
        client.send(BINARY, b"\x00\xff")
        self.assertEqual(client.read(), (True, PONG, b"between fragments"))
        self.assertTrue(self.server.wait_for(lambda s: len(s.received) == 2))
        self.assertEqual([(kind, data) for _, kind, data in self.server.received],
                         [("text", "Segnalato da EMSC \u00b7".encode("utf-8")),
                          ("binary", b"\x00\xff")])

    def test_frames_against_the_protocol_close_the_connection(self):
        # (what the client sends, the close code the server answers with)
        cases = [
            ("a close frame", lambda c: c.send(CLOSE, struct.pack("!H", 1000)), 1000),
            ("an unmasked frame", lambda c: c.send(TEXT, b"hello", masked=False), 1002),
            ("a continuation first", lambda c: c.send(CONTINUATION, b"x"), 1002),
            ("a ping of 126 bytes", lambda c: c.send(PING, b"x" * 126), 1002),
            ("text not UTF-8", lambda c: c.send(TEXT, b"\xff\xfe"), 1007),
        ]
        for number, (name, send, code) in enumerate(cases, 1):
            with self.subTest(name):
                client = self.connect()
                self.assertTrue(self.server.wait_for_client(connects=number))
                send(client)
                frame = client.read()
                self.assertIsNotNone(frame)
                self.assertEqual(frame[1], CLOSE)
                self.assertEqual(struct.unpack("!H", frame[2][:2])[0], code)
                self.assertIsNone(client.read())
                self.assertTrue(self.server.wait_for(lambda s: s.connections == 0))
        self.assertEqual(self.server.received, [])

    def test_drop_ends_every_connection_without_a_close_frame(self):
        # (how the connections end, what a client's read sees)
        for reset, sees in ((False, "end"), (True, "reset")):
            with self.subTest(reset=reset):
                before = self.server.connects
                clients = [self.connect(), self.connect()]
                self.assertTrue(self.server.wait_for(lambda s: s.connections == 2))
                self.assertEqual(self.server.drop(reset=reset), 2)
                for client in clients:
                    try:
                        seen = "end" if client.sock.recv(1) == b"" else "a byte"
                    except ConnectionResetError:
                        seen = "reset"
                    self.assertEqual(seen, sees)
                self.assertEqual(self.server.connections, 0)
                self.assertEqual(self.server.push("after the drop"), 0)
                # The service is still there for the next connection.
                self.assertEqual(self.connect().status, "HTTP/1.1 101 Switching Protocols")
                self.assertTrue(self.server.wait_for_client(connects=before + 3))
                self.server.drop()
        whats = [e["what"] for e in self.server.log]
        self.assertEqual(whats.count("connect"), 6)
        self.assertTrue(self.server.wait_for(
            lambda s: [e["what"] for e in s.log].count("disconnect") == 6))

    def test_refused_or_not_an_upgrade(self):
        # (refusing, an upgrade request, the status line of the answer)
        cases = [
            (True, True, "HTTP/1.1 503 Service Unavailable"),
            (False, False, "HTTP/1.1 400 Bad Request"),
            (False, True, "HTTP/1.1 101 Switching Protocols"),
        ]
        for refusing, upgrade, status in cases:
            with self.subTest(refusing=refusing, upgrade=upgrade):
                self.server.refuse(refusing)
                client = self.connect(upgrade=upgrade)
                self.assertEqual(client.status, status)
                if status.split()[1] != "101":
                    self.assertIsNone(client.read())
        self.assertEqual(self.server.connects, 1)
        self.assertEqual([e["what"] for e in self.server.log], ["refused", "refused", "connect"])

    def test_refusing_a_count_of_upgrades(self):
        self.server.refuse(True, count=2)
        statuses = [self.connect().status.split()[1] for _ in range(4)]
        self.assertEqual(statuses, ["503", "503", "101", "101"])
        self.assertFalse(self.server.refusing)

    def test_stop_ends_the_connections_and_the_listener(self):
        client = self.connect()
        port = self.server.port
        self.assertTrue(self.server.wait_for_client())
        self.server.stop()
        self.assertIsNone(client.read())
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=scaled(10)).close()

    def test_listens_on_loopback_only(self):
        with self.assertRaises(ValueError):
            PushServer(host="0.0.0.0")


class EmscFrameTest(unittest.TestCase):
    def test_frame_in_the_shape_of_the_service(self):
        when = datetime(2026, 12, 14, 1, 58, 12, 345678, tzinfo=timezone.utc)
        rome = timezone(timedelta(hours=1))
        # (the time given, the time written)
        cases = [
            (when, "2026-12-14T01:58:12.345Z"),
            (when.replace(tzinfo=None), "2026-12-14T01:58:12.345Z"),
            (when.astimezone(rome), "2026-12-14T01:58:12.345Z"),
            (when.replace(microsecond=0), "2026-12-14T01:58:12.000Z"),
        ]
        for given, written in cases:
            with self.subTest(given=given.isoformat()):
                frame = json.loads(emsc_frame("update", "20261214_0000021", given, 43.11,
                                              12.39, 8.5, 3.4, "mb", "CENTRAL ITALY", "EMSC"))
                self.assertEqual(frame["action"], "update")
                feature = frame["data"]
                self.assertEqual(feature["type"], "Feature")
                self.assertEqual(feature["id"], "20261214_0000021")
                self.assertEqual(feature["geometry"],
                                 {"type": "Point", "coordinates": [12.39, 43.11, -8.5]})
                properties = feature["properties"]
                self.assertEqual(properties["time"], written)
                self.assertEqual(
                    {k: properties[k] for k in ("unid", "lat", "lon", "depth", "mag", "magtype",
                                                "flynn_region", "auth")},
                    {"unid": "20261214_0000021", "lat": 43.11, "lon": 12.39, "depth": 8.5,
                     "mag": 3.4, "magtype": "mb", "flynn_region": "CENTRAL ITALY",
                     "auth": "EMSC"})
                for name in ("lastupdate", "evtype"):
                    self.assertIsInstance(properties[name], str)

    def test_time_defaults_to_now(self):
        before = datetime.now(timezone.utc).replace(microsecond=0)
        written = json.loads(emsc_frame())["data"]["properties"]["time"]
        after = datetime.now(timezone.utc)
        moment = datetime.strptime(written, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=timezone.utc)
        self.assertTrue(before <= moment <= after, written)


class ProgramTest(unittest.TestCase):
    """push_server.py as a program, driven through its control endpoint."""

    def test_control_endpoint(self):
        with tempfile.TemporaryDirectory() as folder:
            port_file = pathlib.Path(folder) / "port"
            control_file = pathlib.Path(folder) / "control"
            program = subprocess.Popen(
                [sys.executable, str(SOURCE / "tests/support/push_server.py"),
                 "--port-file", str(port_file), "--control-port-file", str(control_file)],
                stdout=subprocess.DEVNULL)
            clients = []
            try:
                self.assertTrue(wait_for(lambda: port_file.exists() and control_file.exists(),
                                         10))
                port = int(port_file.read_text())
                control = "http://127.0.0.1:%d" % int(control_file.read_text())
                opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

                def call(path, body=None):
                    request = urllib.request.Request(control + path, data=body,
                                                     method="GET" if body is None else "POST")
                    with opener.open(request, timeout=scaled(10)) as answer:
                        return json.loads(answer.read())

                clients.append(Client(port))
                self.assertTrue(wait_for(lambda: call("/status")["connections"] == 1, 10))
                frame = emsc_frame(unid="20261214_0000021").encode("utf-8")
                self.assertEqual(call("/push", frame), {"clients": 1})
                self.assertEqual(clients[0].read(), (True, TEXT, frame))
                self.assertEqual(call("/push?binary=1", b"\x01\x02"), {"clients": 1})
                self.assertEqual(clients[0].read(), (True, BINARY, b"\x01\x02"))
                self.assertEqual(call("/refuse?on=1", b""), {"refusing": True})
                clients.append(Client(port))
                self.assertEqual(clients[-1].status, "HTTP/1.1 503 Service Unavailable")
                self.assertEqual(call("/drop", b""), {"dropped": 1})
                self.assertIsNone(clients[0].read())
                self.assertEqual(call("/refuse?on=0", b""), {"refusing": False})
                clients.append(Client(port))
                self.assertEqual(clients[-1].status, "HTTP/1.1 101 Switching Protocols")
                self.assertTrue(wait_for(lambda: call("/status")["connects"] == 2, 10))
                status = call("/status")
                self.assertEqual((status["port"], status["url"], status["disconnects"]),
                                 (port, "ws://127.0.0.1:%d/" % port, 1))
            finally:
                for client in clients:
                    client.close()
                stop(program)


if __name__ == "__main__":
    unittest.main()
